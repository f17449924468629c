// One conversion as the run file describes it, carried out in a private
// folder made for it: the temporary project and the result file of the
// export step live there and nowhere else, and go with the folder at every
// end of the conversion.
#pragma once

#include <memory>
#include <string>

class MadeFiles;
class TranslatedProject;

struct Translation {
  int inCode = 0;
  int outCode = 0;
  std::string inFile;
  std::string outFile;
  int genotypicData = 0;       // GenePop input: diploid genotypes when non-zero
  std::string matrixFile;      // Quelvar input: the distance-matrix file
  std::string popFilePrefix;   // Quelvar input: put before each key to name its file
};

// Creates `path` as a new empty file of mode 0600; false when anything is
// already there (a file, a link) or it cannot be made.
bool create_private_file(const std::string& path);

// A folder of mode 0700 with a fresh name after `prefix`, made in `parent` (the current
// directory when empty), and the files made in it. The destructor removes
// exactly those files and the folder; so does a stop signal before it.
class TranslationFolder {
public:
  explicit TranslationFolder(const std::string& parent, const char* prefix = "velmora_translation_");
  ~TranslationFolder();
  TranslationFolder(const TranslationFolder&) = delete;
  TranslationFolder& operator=(const TranslationFolder&) = delete;

  // False when the folder could not be made.
  bool made() const { return !path_.empty(); }
  // The folder, ending in '/'.
  const std::string& path() const { return path_; }
  // Creates the file `name` in the folder (create_private_file) and
  // remembers it; its path, or empty when it could not be made.
  std::string create(const std::string& name);

private:
  std::string path_;
  std::unique_ptr<MadeFiles> files_;
  int slot_ = -1;
};

// Converts job.inFile into job.outFile through a temporary project, with
// the program folder `programDir`. The output file is written only when
// both steps succeed and every line of the log so far has been written
// (an open log of E), and is left as it was otherwise; an output that is the
// input, or not a regular file (a link is replaced itself), is refused. 1 on success (also
// when both formats are the same, which converts nothing), else 0 after the
// logged reason.
int translate(const Translation& job, const std::string& programDir, TranslatedProject& project);
