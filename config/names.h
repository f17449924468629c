// Run-wide names (run file, result page, log) and the text skeleton of the
// project files that the program generates itself (phase sets estimated by
// the Gibbs sampler).
#pragma once

#include <iosfwd>

#include "config/datatype.h"
#include "core/cstring.h"

// "vel_run_<process id>.txt", in the current directory.
my_string getVelRunString();

// <folder><base>.res/<base>_main.htm, where <base> is the project's file name
// without its extension: the names of the result folder that create_log_dir
// makes.
my_string buildVelmoraResultFileName(const my_string& project);
// <folder><base>.res/Velmora_log.txt, same rules.
my_string buildVelmoraLogFileName(const my_string& project);

// [Profile] head of a generated project of unknown phase, up to "[[Samples]]".
void write_Velmora_header(const int& nSamples, const TDataType& type, std::ostream& out);
// Same head with the given title and a known phase.
void write_Velmora_header_gibbs(const my_string& title, const int& nSamples, const TDataType& type,
                                std::ostream& out);
// Opens the sample block "Sample <index>".
void write_Velmora_sample_header(const int& index, const int& size, std::ostream& out);
// Opens a sample block with the given name.
void write_Velmora_sample_header_gibbs(const my_string& name, const int& size, std::ostream& out);
// Closes a sample block (and flushes).
void write_Velmora_sample_footer(std::ostream& out);
void write_Velmora_sample_footer_gibbs(std::ostream& out);
