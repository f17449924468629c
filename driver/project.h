// The one project of the process: the settings of its run and everything
// read from and derived from the project file while it is analysed. The
// project loop creates it once and reuses it for every project it runs.
#pragma once

#include <string>

#include "config/settings.h"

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

  // 1 when a project may be run.
  int isOpen = 0;
  // The settings of the run, read from the settings file before each run.
  settings runSettings;
};
