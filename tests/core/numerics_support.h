// Test support for the numeric core: a recorder of numbered reports and log
// text, and writers of little-endian binary matrix files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/cstring.h"
#include "core/report.h"
#include "support/tempdir.h"

namespace numtest {

// Records every numbered report and the log text while it lives.
class RecordedReports final : public Reporter {
public:
  struct Entry {
    ErrorType severity;
    std::string where;
    int msgNo;
  };

  RecordedReports() : oldReporter_(current_reporter()), oldLog_(_AOS_) {
    set_reporter(this);
    _AOS_ = &log;
  }
  ~RecordedReports() {
    set_reporter(oldReporter_);
    _AOS_ = oldLog_;
  }
  RecordedReports(const RecordedReports&) = delete;
  RecordedReports& operator=(const RecordedReports&) = delete;

  void error(ErrorType severity, const my_string& where, int msgNo) override {
    entries.push_back({severity, where.str(), msgNo});
  }
  bool logging() const override { return logs; }

  // True when exactly one report was made, with these contents.
  bool only(ErrorType severity, const std::string& where, int msgNo) const {
    return entries.size() == 1 && entries[0].severity == severity && entries[0].where == where &&
           entries[0].msgNo == msgNo;
  }

  std::vector<Entry> entries;
  std::ostringstream log;
  bool logs = true;  // whether reports reach the log now

private:
  Reporter* oldReporter_;
  std::ostream* oldLog_;
};

// Hands a failed stream to a matrix reader: true when it made exactly the
// one report ERROR msgNo from where.
template <class Matrix>
bool refuses_failed_stream(Matrix& m, const std::string& where, int msgNo) {
  RecordedReports r;
  std::ifstream failed;
  failed.setstate(std::ios::failbit);
  failed >> m;
  return r.only(ERROR, where, msgNo);
}

using ::TempDir;

// Bytes of a binary matrix file, built field by field.
class MatrixBytes {
public:
  MatrixBytes& count(std::int32_t v) {
    put(static_cast<std::uint32_t>(v));
    return *this;
  }
  MatrixBytes& values(std::initializer_list<double> vs) {
    for (double v : vs) put(std::bit_cast<std::uint64_t>(v));
    return *this;
  }
  void write(const std::filesystem::path& p) const {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  }

private:
  template <class U>
  void put(U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string bytes_;
};

// Reads matrix m from a pipe at fifo that carries bytes: a stream that
// cannot tell its size. True when the reader left the stream good.
template <class Matrix>
bool read_through_pipe(const std::filesystem::path& fifo, const MatrixBytes& bytes, Matrix& m) {
  if (::mkfifo(fifo.c_str(), 0600) != 0) return false;
  std::thread writer([&] { bytes.write(fifo); });
  std::ifstream in(fifo, std::ios::binary);
  in >> m;
  writer.join();
  return !in.fail();
}

}  // namespace numtest
