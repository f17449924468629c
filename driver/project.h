// The one project of the process: the settings of its run and everything
// read from and derived from the project file while it is analysed. The
// project loop creates it once and reuses it for every project it runs.
#pragma once

#include <memory>
#include <string>

#include "config/settings.h"
#include "distances/mantel.h"
#include "input/alldb.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "input/profile.h"
#include "population/samples.h"
#include "population/structure.h"

class Project {
public:
  Project();
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Analyses the project named by settings::input_file with runSettings;
  // 1 after a complete run, 0 when it cannot be opened, read or fitted.
  int run();
  // Lists the project's samples and groups for a calling program; 1 on success.
  int explore(const std::string& programDirectory);

  // From settings::input_file: the result file (the path without its
  // extension, ".htm"), the backup file (".bac") and the project folder.
  void build_res_bac_names();
  // Writes "error" to vel_pro.txt in the program folder, the marker that
  // tells a calling program the project was not usable.
  void print_error_message();

  // Reads the project file named by settings::input_file (in a run, its
  // cleaned copy) into the profile, the haplotype list, the user distance
  // matrix, the samples, the structure and the Mantel data. The caller has
  // reset the profile and pointed its settings link at runSettings, whose
  // project_dir resolves relative EXTERN names and whose cleaned_copies,
  // when set, stand in for the EXTERN files. 1 when the file was read and
  // nothing mandatory is missing; 0 after the log lines and the numbered
  // message (the project is then abandoned with whatever was read).
  int newOpen();
  // Reads a project file in the older token form the same way (the format
  // translator's reader, driver/project_open.cpp); 1 or 0.
  int open();
  // Creates the named file empty, or empties it.
  void create_vlp_example(const char* path);

  // Enters the contents of the haplotype definitions into `db`, one allele
  // per locus, in list order.
  void build_all_vectors(TAlleleDB& db);

  ProfileSettings profile;
  Haplo_DB haplotypeList;
  DistMat userDistMat;
  std::unique_ptr<Samples> samples;
  std::unique_ptr<Structure> structure;
  Mantel mantel;
  TAlleleDB alleleDB;
  // 1 when a project may be run.
  int isOpen = 0;
  // The settings of the run, read from the settings file before each run.
  settings runSettings;
  // 1 once a distance matrix between the haplotype definitions has been
  // computed for the project read.
  int distMatComputed = 0;
};
