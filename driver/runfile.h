// The run file through which the entry point hands its project to the
// project loop: "vel_run_<process id>.txt" in the current directory.
#pragma once

#include <string>

// The current working directory, empty when it cannot be had.
std::string current_directory();

// Creates the run file for one project, analysed with the settings of the
// current directory: the directory ('\' written as '/'),
// "use_interf_settings", the project path, "0", "0" and "end", one per line.
// The file is created afresh only (never through a link or over an existing
// file) and readable by its owner alone. False when it could not be created
// and written whole; nothing is left behind then.
bool make_vel_run_txt(const std::string& projectPath);
