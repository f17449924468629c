// Test support: a private temporary folder with an open project log, and
// small helpers to feed text through real file streams.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/errors.h"
#include "support/tempdir.h"

namespace vs_test {

namespace fs = std::filesystem;

class LogFixture : public ::testing::Test {
protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    dir_ = tmp_->path();
    log_ = dir_ / "Velmora_log.txt";
    E.init_log_file(my_string(log_.string().c_str()), false);
    E.error(ERROR, "reset", -1);
  }
  void TearDown() override {
    E.resultEcho = nullptr;
    E.CloseLog_file();
    tmp_.reset();
  }

  // Everything logged so far.
  std::string log_text() const {
    if (_AOS_) _AOS_->flush();
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Whether the log holds the numbered message `msgNo` reported from `where`.
  bool logged(const std::string& where, int msgNo) const {
    std::string entry = "from function \"" + where + "\" : " + E.message_text(msgNo).str() + "\n";
    return log_text().find(entry) != std::string::npos;
  }

  bool log_has(const std::string& text) const { return log_text().find(text) != std::string::npos; }

  // Writes `text` into a file of the temporary folder and returns its path.
  fs::path write_file(const std::string& name, const std::string& text) const {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    return p;
  }

  // A file stream over `text`, as the readers get the project file.
  std::ifstream stream_of(const std::string& text) {
    fs::path p = write_file("stream_" + std::to_string(streams_++) + ".txt", text);
    return std::ifstream(p, std::ios::binary);
  }

  std::unique_ptr<TempDir> tmp_;
  fs::path dir_;
  fs::path log_;
  int streams_ = 0;
};

}  // namespace vs_test
