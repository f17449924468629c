// The result folder of a project: "<project without extension>.res/", next
// to the project file; it receives the log, the cleaned copy of the project
// and the result document.
#pragma once

#include "core/cstring.h"

// The project's file name without its folder and without its extension. Only
// the file name loses an extension: a dot in a folder name ("v1.2/proj",
// "./proj") is none. A name that is all extension (".proj") stays whole.
my_string project_base_name(const my_string& projectPath);

// The result folder of a project: its folder part, its base name and
// ".res/" ("data/run1.vlp" gives "data/run1.res/"). Every name of the result
// folder is built from this.
my_string project_result_folder(const my_string& projectPath);

// Makes the result folder of `projectPath` and puts its path in
// `resultDirectory`; 1 when it is ready (an existing folder is fine), 0
// otherwise. A project that cannot be opened leaves `resultDirectory` alone
// and is reported to a calling program by the marker file
// `programDirectory` + "vel_pro.txt" holding "error".
int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory);
