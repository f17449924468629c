// Test support of the per-sample drivers: batch summary streams switched on
// for one test, and the texts the result document is searched for.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "config/glbobj.h"
#include "support/tempdir.h"

namespace vs_test {

inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// `text` right-aligned in `width` columns.
inline std::string right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The banner of a task section of sample "s", with its bar of `bar` '='.
inline std::string banner(const std::string& title, int bar) {
  return "\n" + std::string(static_cast<std::size_t>(bar), '=') + "\n== " + title + " : (s)\n" +
         std::string(static_cast<std::size_t>(bar), '=') + "\n\n";
}

// A batch stream switched on for the life of the object, written to a file.
class BatchFile {
public:
  BatchFile(int& flag, BatchStream& stream, std::string path) : flag_(flag), stream_(stream), path_(std::move(path)) {
    flag_ = 1;
    stream_ = std::make_unique<std::ofstream>(path_);
  }
  ~BatchFile() {
    flag_ = 0;
    stream_.reset();
  }
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  std::string text() const {
    stream_->flush();
    return read_text(path_);
  }

private:
  int& flag_;
  BatchStream& stream_;
  std::string path_;
};

}  // namespace vs_test
