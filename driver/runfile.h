// The run file through which the entry point hands its project to the
// project loop: "vel_run_<process id>.txt" in the current directory.
#pragma once

#include <string>

// The current working directory, empty when it cannot be had.
std::string current_directory();

// Creates the run file for one project, analysed with the settings of the
// current directory: the directory ('\' written as '/'),
// "use_interf_settings", the project path, "0", "0" and "end", one per line.
// The file is readable by its owner alone, created afresh only and never
// through a link, and this process holds a lock on it until
// remove_vel_run_txt. A file of that name that no live run holds was left by
// a run that was killed (a process id comes back, in a container at every
// start): it is removed and made anew. False when the file could not be
// created and written whole; nothing is left behind then.
bool make_vel_run_txt(const std::string& projectPath);

// Makes the run file as make_vel_run_txt does, holding `text`.
bool make_run_file(const std::string& text);

// Removes the run file that this process made, if any, and lets go of it.
void remove_vel_run_txt();

// From now on a stop signal (SIGTERM, SIGINT or SIGHUP: `timeout`, Ctrl-C,
// a terminal closed) ends the log with the stop, removes the run file this
// process made and the temporary files of a conversion (stop_removal_run),
// and the process then ends by that signal; once the run has written its
// results (defer_stops), it only marks the stop. A signal that the process
// was started to ignore (nohup) stays ignored.
void remove_run_file_on_stop_signals();
