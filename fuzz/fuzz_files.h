// Files of one fuzz input: a private work folder emptied for every input,
// and the input cut into the files it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The folder of this process's inputs, created at first use and emptied
// by every call (in memory when the machine has a RAM-backed folder).
std::string fresh_work_folder();

// Sends the log of every input nowhere (opened at the first call), so that
// the reporting code runs without filling a disk.
void discard_log();

// Writes `text` to `path`, replacing what was there.
void write_file(const std::string& path, const std::string& text);

// One file of an input: its name in the work folder and its text.
struct InputFile {
  std::string name;
  std::string text;
};

// The input cut at every line "@@ <name>": the text before the first such
// line is the project; each marker starts an EXTERN file of that name (only
// letters, digits, '.', '_' and '-' are kept, the rest become '_'; at most
// 8 files).
std::vector<InputFile> split_input(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
