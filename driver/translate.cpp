#include "driver/translate.h"

#include <fstream>

#include "driver/paths.h"
#include "driver/project.h"
#include "driver/velstart.h"

ProjectTranslation::ProjectTranslation(Project& project, std::string dataFolder)
    : project_(project), dataFolder_(std::move(dataFolder)) {}

ProjectTranslation::~ProjectTranslation() { clean(); }

int ProjectTranslation::open(const std::string& resultFile) {
  settings& s = project_.runSettings;
  result_ = std::make_unique<std::fstream>(resultFile, std::ios::out | std::ios::trunc);
  s.result_file_name = my_string(std::string_view(resultFile));
  s.result_stream = result_.get();
  s.result_dir = my_string(std::string_view(dataFolder_));
  s.project_dir = s.result_dir;
  s.cleaned_copies = nullptr;
  project_.profile.initialize();
  project_.profile.runSettings = &s;
  return project_.open();
}

void ProjectTranslation::prepare() {
  Project& p = project_;
  settings& s = p.runSettings;
  if (p.profile.GenotypicData == 0) {
    p.make_run_possible();
    p.build_all_vectors(p.alleleDB);
    return;
  }
  // No analysis runs: every sample only rebuilds its allele vectors.
  struct Kept {
    settings& s;
    long task = s.TaskNumber;
    int starts = s.InitialConditionsEM;
    int replicates = s.NumBootstrapReplicatesEM;
    ~Kept() {
      s.TaskNumber = task;
      s.InitialConditionsEM = starts;
      s.NumBootstrapReplicatesEM = replicates;
    }
  } kept{s};
  p.profile.GameticPhase = 0;
  s.TaskNumber = settings::TASK_PREPARE_AMOVA_PERMUTATIONS;
  s.InitialConditionsEM = 0;
  s.NumBootstrapReplicatesEM = 0;
  s.genotypic_data = p.profile.GenotypicData;
  s.gametic_phase = 0;
  p.make_run_possible();
  p.samples->compute_stuff(&p, s);
}

void ProjectTranslation::clean() {
  if (!result_) return;
  project_.runSettings.result_stream = nullptr;
  result_.reset();
  project_.clean();
}

const ProfileSettings& ProjectTranslation::profile() const { return project_.profile; }
Samples& ProjectTranslation::samples() { return *project_.samples; }
TAlleleDB& ProjectTranslation::alleleDB() { return project_.alleleDB; }
Haplo_DB& ProjectTranslation::haplotypeList() { return project_.haplotypeList; }
DistMat& ProjectTranslation::distMat() { return project_.userDistMat; }
Structure& ProjectTranslation::structure() { return *project_.structure; }

int translate_data(const Translation& job) {
  if (!PPP) PPP = std::make_unique<Project>();
  ProjectTranslation project(*PPP, folder_of(job.inFile));
  return translate(job, VelmoraExeDirectory, project);
}
