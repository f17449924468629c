// The result folder of a project: "<project without extension>.res/", next
// to the project file; it receives the log, the cleaned copy of the project
// and the result document.
#pragma once

#include "core/cstring.h"

// Makes the result folder of `projectPath` and puts its path in
// `resultDirectory`; 1 when it is ready (an existing folder is fine), 0
// otherwise. A project that cannot be opened leaves `resultDirectory` alone
// and is reported to a calling program by the marker file
// `programDirectory` + "vel_pro.txt" holding "error".
int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory);
