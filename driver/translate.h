// The format translator run on the run-wide project: the run file's
// "translate" mode converts one data file through a temporary project.
#pragma once

#include <memory>
#include <string>

#include "convert/imp_exp.h"
#include "convert/translation.h"

class Project;

// The run-wide project as the export step of a conversion reads it. Names
// of data files that the project gives without a folder are looked up in
// `dataFolder` (the folder of the converted input).
class ProjectTranslation final : public TranslatedProject {
public:
  ProjectTranslation(Project& project, std::string dataFolder);
  ~ProjectTranslation() override;

  int open(const std::string& resultFile) override;
  int prepare() override;
  void clean() override;

  const ProfileSettings& profile() const override;
  Samples& samples() override;
  TAlleleDB& alleleDB() override;
  Haplo_DB& haplotypeList() override;
  DistMat& distMat() override;
  Structure& structure() override;

private:
  Project& project_;
  std::string dataFolder_;
  std::unique_ptr<std::fstream> result_;
};

// Converts job.inFile into job.outFile with the run-wide project PPP and the
// program folder VelmoraExeDirectory. 1 on success, 0 after the logged reason.
int translate_data(const Translation& job);
