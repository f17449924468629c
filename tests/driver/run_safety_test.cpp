// A run of a project among other runs and against a hostile or failing file
// system: concurrent runs of one project, runs ended by a signal, stale run
// files, a full disk, links in the result folder, and failures that must not
// pass for success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;


// Per sample north, south, east: K 3, 2, 1; H 5/6, 2/3, 0; Pi 6/6, 2/3, 0
// (worked out by hand beside the full line in project_run_test.cpp).
const std::string kLine = "3\t2\t1\t0.833333\t0.666667\t0\t1\t0.666667\t0\t\n";
const std::string kStats = "POP_LEVEL\nALL_K\nALL_H\nALL_PI\n";

using vs_test::has;

std::string run_file_of(pid_t pid) { return "vel_run_" + std::to_string(pid) + ".txt"; }

bool any_run_file(const fs::path& dir) {
  for (const std::string& name : entries(dir))
    if (name.rfind("vel_run_", 0) == 0) return true;
  return false;
}

// Polls for `path` for up to 20 s.
bool appears(const fs::path& path) {
  for (int i = 0; i < 2000; ++i) {
    if (fs::exists(fs::symlink_status(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A lock held on a file, as a run that is under way holds it.
class HeldLock {
public:
  explicit HeldLock(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// A child started but waiting until the test has prepared its folder: its
// process id is known before it runs.
class PausedRun {
public:
  PausedRun(const fs::path& cwd, const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    ChildSetup setup;
    setup.waitFd = fds[0];
    setup.gateFd = fds[1];
    started_ = start_velsumstat(cwd, args, setup);
    close(fds[0]);
    gate_ = fds[1];
  }
  pid_t pid() const { return started_.pid; }
  Outcome finish() {
    close(gate_);
    return finish_velsumstat(started_);
  }

private:
  Started started_;
  int gate_ = -1;
};

class RunSafety : public ::testing::Test {
protected:
  void SetUp() override { prepare(dir_.path()); }
  // A folder with the three-cove project, its settings and kStats.
  static void prepare(const fs::path& dir, const std::string& settings = "") {
    fs::copy_file(kRuns / "coves.vlp", dir / "coves.vlp");
    write_text((dir / "vel_run.vls").string(), settings + read_text((kRuns / "vel_run.vls").string()));
    write_text((dir / "ssdefs.txt").string(), kStats);
  }
  Outcome run(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    return run_velsumstat(dir_.path(), args, setup);
  }
  std::string file(const std::string& name) const { return read_text(dir_.file(name)); }
  fs::path res() const { return dir_ / "coves.res"; }

  TempDir dir_;
};

std::string repeated(const std::string& line, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line;
  return text;
}

TEST_F(RunSafety, ConcurrentRunsOfOneProjectTakeTurns) {
  std::vector<Started> runs;
  for (int i = 0; i < 20; ++i) runs.push_back(start_velsumstat(dir_.path(), {"coves.vlp", "out.txt"}));
  for (const Started& s : runs) {
    const Outcome o = finish_velsumstat(s);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
  }
  EXPECT_EQ(file("out.txt"), repeated(kLine, 20));
  // The log is one whole run, and nothing of the runs is left but its files.
  const std::string log = file("coves.res/Velmora_log.txt");
  EXPECT_EQ(log.rfind("Log file path: coves.res/Velmora_log.txt\n", 0), 0u);
  EXPECT_TRUE(log.ends_with("Successful run of coves.vlp\n"));
  EXPECT_EQ(entries(res()), (std::vector<std::string>{"VelmoraStyleSheet.xsl", "Velmora_log.txt", "coves.js",
                                                      "coves.xml", "coves_main.htm", "coves_tree.htm",
                                                      "ftie4style.css", "ftiens4.js", "ua.js"}));
  EXPECT_FALSE(any_run_file(dir_.path()));
}

TEST_F(RunSafety, RunsFromTwoFoldersNamingOneProjectTakeTurns) {
  fs::create_directories(dir_ / "data");
  fs::rename(dir_ / "coves.vlp", dir_ / "data" / "coves.vlp");
  std::vector<Started> runs;
  for (const char* folder : {"a", "b"}) {
    fs::create_directories(dir_ / folder);
    write_text(dir_.file(std::string(folder) + "/ssdefs.txt"), kStats);
    // One folder asks for the XML document, the other for HTML.
    write_text(dir_.file(std::string(folder) + "/vel_run.vls"),
               std::string(folder[0] == 'a' ? "XMLOutput=1\n" : "XMLOutput=0\n") +
                   read_text((kRuns / "vel_run.vls").string()));
  }
  for (int i = 0; i < 8; ++i)
    for (const char* folder : {"a", "b"}) runs.push_back(start_velsumstat(dir_ / folder, {"../data/coves.vlp", "out.txt"}));
  for (const Started& s : runs) EXPECT_EQ(finish_velsumstat(s).status, 0);
  EXPECT_EQ(file("a/out.txt"), repeated(kLine, 8));
  EXPECT_EQ(file("b/out.txt"), repeated(kLine, 8));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "coves.res" / "coves.vlp"));
}

// A run stopped while it waits for the result folder, by each signal that
// `timeout`, Ctrl-C, a closed terminal and the kernel send, leaves nothing
// that stops the next run, also one that gets the same process id (as in a
// container).
TEST_F(RunSafety, RunEndedBySignalLeavesNothingThatStopsTheNext) {
  fs::create_directories(res());
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    HeldLock other(res() / "Velmora_run.lock");
    const Started s = start_velsumstat(dir_.path(), {"coves.vlp", "out.txt"});
    ASSERT_TRUE(appears(dir_ / run_file_of(s.pid))) << sig;
    kill(s.pid, sig);
    int ended = 0;
    finish_velsumstat(s, &ended);
    EXPECT_EQ(ended, sig);
    other.release();
    // Only SIGKILL cannot be caught: its run file stays, with no run holding it.
    EXPECT_EQ(fs::exists(dir_ / run_file_of(s.pid)), sig == SIGKILL) << sig;
    // The lock of the run it waited for is that run's to remove.
    EXPECT_TRUE(fs::exists(res() / "Velmora_run.lock")) << sig;

    write_text(dir_.file("out.txt"), "");
    PausedRun next(dir_.path(), {"coves.vlp", "out.txt"});
    if (sig == SIGKILL) fs::rename(dir_ / run_file_of(s.pid), dir_ / run_file_of(next.pid()));
    const Outcome o = next.finish();
    EXPECT_EQ(o.status, 0) << sig << o.err;
    EXPECT_EQ(file("out.txt"), kLine) << sig;
    EXPECT_FALSE(any_run_file(dir_.path())) << sig;
  }
}

// A run stopped by SIGTERM, SIGINT or SIGHUP in the middle of its analyses
// (here permutations without end) takes its cleaned copy of the project and
// its lock out of the result folder, as it does its run file, and its log
// ends with the stop. SIGHUP ended the run as SIGKILL does, and the log
// said neither success nor failure.
TEST_F(RunSafety, RunStoppedBySignalRemovesItsCopyAndLock) {
  write_text(dir_.file("vel_run.vls"), "TaskNumber=1027\nComputePairwiseFST=1\nTestSignificancePairewiseFST=1\n"
                                       "NumPermutationsFST=1000000000\nFSTSignifLevel=0.05\n" +
                                           file("vel_run.vls"));
  const std::map<int, std::string> names = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [sig, name] : names) {
    fs::remove_all(res());
    const Started s = start_velsumstat(dir_.path(), {"coves.vlp", "out.txt"});
    ASSERT_TRUE(appears(res() / "coves.vlp")) << sig;
    ASSERT_TRUE(fs::exists(res() / "Velmora_run.lock")) << sig;
    kill(s.pid, sig);
    int ended = 0;
    finish_velsumstat(s, &ended);
    EXPECT_EQ(ended, sig);
    for (const std::string& left : entries(res()))
      EXPECT_TRUE(left != "coves.vlp" && left != "Velmora_run.lock") << name << " left " << left;
    EXPECT_FALSE(any_run_file(dir_.path())) << name;
    const std::string log = file("coves.res/Velmora_log.txt");
    EXPECT_TRUE(log.ends_with("\nRun stopped by " + name + ": no summary line and no batch block are written\n"))
        << log.substr(log.size() > 300 ? log.size() - 300 : 0);
  }
}

// The files directly in `dir` with their text, but for the seed and the
// marker of a project that could not be opened.
std::map<std::string, std::string> texts_in(const fs::path& dir) {
  std::map<std::string, std::string> texts;
  for (const std::string& name : entries(dir))
    if (fs::is_regular_file(fs::symlink_status(dir / name)) && name != "randseed.txt" && name != "vel_pro.txt")
      texts[name] = read_text((dir / name).string());
  return texts;
}

// A run that ends with status 1, whether its project is missing or a batch
// table or its output line reaches a file-size limit (as on a full disk)
// once the tables before it have taken their blocks, adds nothing to any
// batch table, makes none, and leaves the output file as it was, whether it
// would have appended to it or replaced it.
TEST_F(RunSafety, FailedRunAddsNothingToTheBatchTablesNorTheOutputFile) {
  write_text(dir_.file("glbstreams.txt"), "batch switches\n_GENE_DIVERSITY_ _PAIRWISE_DIST_\n");
  // Larger than any file of the run, so that the limit meets this file alone.
  const std::string big = repeated(std::string(99, 'e') + "\n", 2000);
  struct Case {
    const char* project;
    const char* append;
    const char* bigFile;  // holds `big`, the limit a few bytes above it
  };
  const Case cases[] = {
      {"absent.vlp", "0", nullptr},
      {"absent.vlp", "1", nullptr},
      // gen_div.sum comes before it.
      {"coves.vlp", "0", "pairdist.sum"},
      {"coves.vlp", "1", "pairdist.sum"},
      // A line replacing the earlier ones fits in their room: appended only.
      {"coves.vlp", "1", "out.txt"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.project) + " append " + c.append + " " + (c.bigFile ? c.bigFile : "");
    for (const char* name : {"gen_div.sum", "pairdist.sum", "out.txt"})
      write_text(dir_.file(name), c.bigFile && c.bigFile == std::string_view(name) ? big : std::string("earlier\n"));
    const std::map<std::string, std::string> before = texts_in(dir_.path());
    ChildSetup setup;
    if (c.bigFile) setup.fileSizeLimit = static_cast<long>(big.size()) + 3;
    const Outcome o = run({c.project, "out.txt", c.append}, setup);
    EXPECT_EQ(o.status, 1) << what;
    // Not even an empty table is made.
    EXPECT_EQ(texts_in(dir_.path()), before) << what << "\n" << o.err;
  }
  // The tables are taken and let go: the next run adds its blocks and line.
  write_text(dir_.file("out.txt"), "earlier\n");
  EXPECT_EQ(run({"coves.vlp", "out.txt", "0"}).status, 0);
  EXPECT_EQ(file("out.txt"), kLine);
  EXPECT_TRUE(file("gen_div.sum").starts_with("earlier\n\n\n---"));
}

// A run that fails for any reason, settings that select no analysis among
// them, ends with status 1 and changes no file it was given: the output
// file, to be appended to or replaced, and the batch tables keep every
// byte, and none is made. Refused settings emptied the output file with
// append 0 and gave every table a header block.
TEST_F(RunSafety, RunThatFailsChangesNoFileItWasGiven) {
  write_text(dir_.file("glbstreams.txt"), "batch switches\n_GENE_DIVERSITY_ _TAJIMA_\n");
  const std::string good = file("vel_run.vls");
  struct Case {
    const char* settings;  // nullptr: the run's own
    const char* project;
    const char* output;
  };
  const Case cases[] = {
      {"TaskNumber=0\n", "coves.vlp", "out.txt"},
      {"TaskNumber=-1\n", "coves.vlp", "out.txt"},
      {"TaskNumber=1e5\n", "coves.vlp", "out.txt"},
      {"TaskNumber=6144\n", "coves.vlp", "out.txt"},
      {"XMLOutput=1\nDistanceMethod=0\n", "coves.vlp", "out.txt"},
      {"", "coves.vlp", "out.txt"},
      {nullptr, "absent.vlp", "out.txt"},
      {nullptr, "coves.vlp", "folder"},
  };
  fs::create_directories(dir_ / "folder");
  write_text(dir_.file("gen_div.sum"), "earlier table\n");
  for (const Case& c : cases) {
    write_text(dir_.file("vel_run.vls"), c.settings ? c.settings : good);
    for (const char* append : {"0", "1"}) {
      for (const bool old : {true, false}) {
        const std::string what = std::string(c.settings ? c.settings : c.project) + " to " + c.output + " append " +
                                 append + (old ? " over earlier lines" : " with no file");
        if (std::string(c.output) == "out.txt") {
          if (old)
            write_text(dir_.file("out.txt"), "earlier\n");
          else
            fs::remove(dir_ / "out.txt");
        }
        const std::map<std::string, std::string> before = texts_in(dir_.path());
        const Outcome o = run({c.project, c.output, append, "1"});
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_EQ(texts_in(dir_.path()), before) << what << "\n" << o.err;
        EXPECT_TRUE(fs::is_directory(dir_ / "folder")) << what;
      }
    }
  }
}

// Distinct DNA sequences of 60 sites, `count` of them in two samples: with
// haplotypes defined by distance, the report of the classes goes well past
// what a run keeps of it in memory before setting it aside.
std::string distinct_sequences_project(int count) {
  std::string text = "[Profile]\n Title=\"many\"\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
                     " MissingData='?'\n[Data]\n [[Samples]]\n";
  unsigned long x = 777;
  for (int sample = 0; sample < 2; ++sample) {
    text += " SampleName=\"s" + std::to_string(sample) + "\"\n SampleSize=" + std::to_string(count / 2) +
            "\n SampleData={\n";
    for (int k = sample; k < count; k += 2) {
      text += "  h" + std::to_string(k) + " 1 ";
      // The first eight sites spell the sequence's number: no two alike.
      for (int site = 0; site < 8; ++site) text += "ACGT"[(k >> (2 * site)) & 3];
      for (int site = 8; site < 60; ++site) {
        x = (x * 1103515245UL + 12345UL) % 2147483648UL;
        text += "ACGT"[(x >> 16) & 3];
      }
      text += "\n";
    }
    text += " }\n";
  }
  return text;
}

// The report of the classes, set aside in a file of the result folder,
// reaches a file-size limit there: the log names the result document with
// the reason, as any file of the run, and ends with the failure.
TEST_F(RunSafety, DocumentThatCannotBeWrittenIsNamedInTheLog) {
  write_text(dir_.file("many.vlp"), distinct_sequences_project(9000));
  write_text(dir_.file("vel_run.vls"), "InferHaplotypeDefinitionFromDistanceMatrix=1\n" + file("vel_run.vls"));
  // Above the cleaned copy of the project, below the report.
  ASSERT_LT(fs::file_size(dir_ / "many.vlp"), 800000u);
  write_text(dir_.file("out.txt"), "earlier\n");
  ChildSetup setup;
  setup.fileSizeLimit = 1000000;
  const Outcome o = run({"many.vlp", "out.txt"}, setup);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the result document \"many.res/many.xml\" (see "
                   "many.res/Velmora_log.txt)\n");
  const std::string log = file("many.res/Velmora_log.txt");
  EXPECT_TRUE(has(log, "\tThe file \"many.res/many.xml\" could not be written whole (File too large): it is "
                       "incomplete\n   1 #[WARNING # 1] from function \"PlainOFStream::write()\" : invalid stream\n"))
      << log;
  EXPECT_FALSE(has(log, "Successful run")) << log;
  EXPECT_TRUE(log.ends_with("Error during run of many.vlp: files of the run could not be written whole (see "
                            "above)\n"))
      << log;
  // What was written before the report stays.
  EXPECT_TRUE(has(file("many.res/many.xml"), "RUN NUMBER 1 (")) << file("many.res/many.xml").size();
  EXPECT_EQ(file("out.txt"), "earlier\n");
}

TEST_F(RunSafety, RunFileOfTheSameProcessIdThatNoRunHoldsIsReplaced) {
  write_text(dir_.file("keep.txt"), "keep\n");
  for (const bool link : {false, true}) {
    write_text(dir_.file("out.txt"), "");
    PausedRun r(dir_.path(), {"coves.vlp", "out.txt"});
    const fs::path name = dir_ / run_file_of(r.pid());
    if (link)
      fs::create_symlink(dir_ / "keep.txt", name);
    else
      write_text(name.string(), "/elsewhere\nuse_interf_settings\nother.vlp\n0\n0\nend\n");
    const Outcome o = r.finish();
    EXPECT_EQ(o.status, 0) << link << o.err;
    EXPECT_EQ(file("out.txt"), kLine) << link;
    EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << link;
  }
  EXPECT_EQ(file("keep.txt"), "keep\n");

  // A run file that a live run holds is never taken over.
  PausedRun r(dir_.path(), {"coves.vlp", "out.txt"});
  const fs::path name = dir_ / run_file_of(r.pid());
  write_text(name.string(), "held\n");
  HeldLock live(name);
  const Outcome o = r.finish();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot create the run file " + run_file_of(r.pid()) + " in the current directory\n");
  EXPECT_EQ(read_text(name.string()), "held\n");
}

// Past a file-size limit, as on a full disk.
TEST_F(RunSafety, OutputLineThatCannotBeWrittenWholeIsCutBack) {
  // Earlier rows larger than any file of the run, so that only the output
  // file reaches the limit.
  const std::string earlier = repeated(std::string(99, 'e') + "\n", 3000);
  write_text(dir_.file("out.txt"), earlier);
  ChildSetup setup;
  setup.fileSizeLimit = static_cast<long>(earlier.size()) + 5;
  Outcome o = run({"coves.vlp", "out.txt"}, setup);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the output file \"out.txt\" (see coves.res/Velmora_log.txt)\n");
  EXPECT_EQ(file("out.txt"), earlier);
  // The next row starts on a line of its own.
  o = run({"coves.vlp", "out.txt"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(file("out.txt"), earlier + kLine);
}

TEST_F(RunSafety, LogOrDocumentCutShortIsAFailure) {
  write_text(dir_.file("out.txt"), "earlier\n");
  ChildSetup setup;
  setup.fileSizeLimit = 600;
  const Outcome o = run({"coves.vlp", "out.txt"}, setup);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(has(o.err, "velsumstat: cannot write the result document \"coves.res/coves.xml\" (see "
                         "coves.res/Velmora_log.txt)\n"))
      << o.err;
  EXPECT_TRUE(has(o.err, "velsumstat: cannot write the log \"coves.res/Velmora_log.txt\" whole\n")) << o.err;
  EXPECT_EQ(file("out.txt"), "earlier\n");
}

TEST_F(RunSafety, LinksInTheResultFolderAreReplacedNeverWrittenThrough) {
  fs::create_directories(dir_ / "outside");
  fs::create_directories(res());
  const std::vector<std::string> names = {"Velmora_log.txt", "coves.xml", "coves.js",        "coves_main.htm",
                                          "coves_tree.htm",  "coves.vlp", "Velmora_run.lock"};
  for (const std::string& name : names) {
    write_text(dir_.file("outside/" + name), "keep\n");
    fs::create_symlink(dir_ / "outside" / name, res() / name);
  }
  // A second hard link shares the bytes of a file outside.
  write_text(dir_.file("outside/hard.txt"), "keep\n");
  fs::remove(res() / "coves_tree.htm");
  fs::create_hard_link(dir_ / "outside" / "hard.txt", res() / "coves_tree.htm");

  const Outcome o = run({"coves.vlp", "out.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(file("out.txt"), kLine);
  for (const std::string& name : names) EXPECT_EQ(file("outside/" + name), "keep\n") << name;
  EXPECT_EQ(file("outside/hard.txt"), "keep\n");
  for (const char* name : {"Velmora_log.txt", "coves.xml", "coves.js", "coves_tree.htm"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(res() / name))) << name;
  EXPECT_TRUE(has(file("coves.res/Velmora_log.txt"), "Successful run of coves.vlp\n"));
}

TEST_F(RunSafety, ResultFolderThatIsNoFolderOfItsOwnIsRefused) {
  fs::create_directories(dir_ / "elsewhere");
  write_text(dir_.file("elsewhere/coves.vlp"), "someone's project\n");
  write_text(dir_.file("out.txt"), "earlier\n");
  for (const bool link : {true, false}) {
    if (link)
      fs::create_directory_symlink(dir_ / "elsewhere", res());
    else
      write_text(res().string(), "a file\n");
    const Outcome o = run({"coves.vlp", "out.txt"});
    EXPECT_EQ(o.status, 1) << link;
    EXPECT_EQ(o.err, "velsumstat: the result folder \"coves.res/\" is a link or a file, not a folder; refused\n");
    EXPECT_EQ(file("out.txt"), "earlier\n");
    fs::remove(res());
  }
  EXPECT_EQ(entries(dir_ / "elsewhere"), std::vector<std::string>{"coves.vlp"});
  EXPECT_EQ(file("elsewhere/coves.vlp"), "someone's project\n");
}

TEST_F(RunSafety, ResultFolderOrLogThatCannotBeWrittenIsAFailure) {
  write_text(dir_.file("out.txt"), "earlier\n");
  // A folder that this user may not write in (as root: run as another user).
  fs::create_directories(res());
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(dir_.path().c_str(), 65534, 65534), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
  }
  fs::permissions(res(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  ChildSetup nobody;
  nobody.asNobody = true;
  Outcome o = run({"coves.vlp", "out.txt"}, nobody);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write in the result folder \"coves.res/\"\n");
  EXPECT_EQ(file("out.txt"), "earlier\n");
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"coves.res", "coves.vlp", "out.txt", "ssdefs.txt",
                                                           "vel_run.vls"}));

  // A log name taken by a folder.
  fs::permissions(res(), fs::perms::owner_all);
  fs::create_directories(res() / "Velmora_log.txt");
  o = run({"coves.vlp", "out.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the log \"coves.res/Velmora_log.txt\"\n");
  EXPECT_EQ(file("out.txt"), "earlier\n");
}

TEST_F(RunSafety, StatisticsFileThatAsksForNothingIsAFailure) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* err;
  };
  const std::string none = "velsumstat: \"ssdefs.txt\" names neither POP_LEVEL nor GROUP_LEVEL, so nothing would be "
                           "computed\n";
  const Case cases[] = {
      {nullptr, "velsumstat: cannot read \"ssdefs.txt\" in the current directory\n"},
      {"", none.c_str()},
      {"ALL_K\nMEAN_H\n", none.c_str()},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "ssdefs.txt");
    if (c.text) write_text(dir_.file("ssdefs.txt"), c.text);
    write_text(dir_.file("out.txt"), "earlier\n");
    const Outcome o = run({"coves.vlp", "out.txt", "0", "1"});
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(file("out.txt"), "earlier\n");
    EXPECT_FALSE(fs::exists(res()));
    EXPECT_FALSE(any_run_file(dir_.path()));
  }
}

// A folder or a FIFO named as the settings file would read as empty, every
// column nan: refused as a missing file is.
TEST_F(RunSafety, SettingsFileThatIsNoRegularFileIsRefused) {
  const fs::path settings = dir_ / "vel_run.vls";
  for (const bool folder : {true, false}) {
    fs::remove(settings);
    if (folder)
      fs::create_directories(settings);
    else
      ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    write_text(dir_.file("out.txt"), "earlier\n");
    const Outcome o = run({"coves.vlp", "out.txt", "1", "1"});
    EXPECT_EQ(o.status, 1) << folder;
    EXPECT_EQ(o.err, "velsumstat: settings file \"" + settings.string() +
                         "\" is not a regular file; refused (see coves.res/Velmora_log.txt)\n");
    EXPECT_EQ(file("out.txt"), "earlier\n");
    EXPECT_TRUE(has(file("coves.res/Velmora_log.txt"), "The settings file is not a regular file:\n    " +
                                                           settings.string() + "\n"));
  }
}

// Settings that select no analysis gave status 0 and a line of nan; now the
// log and standard error say why, with status 1 and no line.
TEST_F(RunSafety, SettingsThatSelectNoAnalysisAreAFailure) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string why;
    std::string stats = kStats;
  };
  const std::string internal = " holds no analysis bit (2048 and 4096 are internal; there is none above 65536)";
  const Case cases[] = {
      {"", "it is empty"},
      {"\x01\x02\xff=\0\x7f\n\x03=\x04\0\n"s, "it is no plain text (it holds NUL bytes: UTF-16 or binary?)"},
      {"\xff\xfeT\0a\0s\0k\0N\0u\0m\0b\0e\0r\0=\0\x31\0\r\0\n\0"s,
       "it is no plain text (it holds NUL bytes: UTF-16 or binary?)"},
      {"TaskNumber=1\rXMLOutput=1\r", "its lines end in carriage returns alone"},
      {"TaskNumber=0\nXMLOutput=1\n", "its TaskNumber is 0"},
      {"TaskNumber=-1\n", "its TaskNumber \"-1\" is refused"},
      // Bits that select no analysis.
      {"TaskNumber=2048\n", "its TaskNumber 2048" + internal},
      {"TaskNumber=4096\n", "its TaskNumber 4096" + internal},
      {"TaskNumber=131072\nDetectSelectedLoci=0\n", "its TaskNumber 131072" + internal},
      // A NUL byte that cuts no TaskNumber line is not what decides.
      {"# notes \0 pasted\nTaskNumber=131072\n"s, "its TaskNumber 131072" + internal},
      // The scan alone, with no population pass to run it in.
      {"TaskNumber=0\nDetectSelectedLoci=1\n",
       "its only analysis, the detection of loci under selection, runs at the population level, which "
       "\"ssdefs.txt\" does not select (POP_LEVEL)",
       "GROUP_LEVEL\nMEAN_K\n"},
  };
  const std::string settings = (dir_ / "vel_run.vls").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_text(settings, c.text);
    write_text(dir_.file("ssdefs.txt"), c.stats);
    write_text(dir_.file("out.txt"), "earlier\n");
    const Outcome o = run({"coves.vlp", "out.txt", "1", "1"});
    const std::string what = "no analysis selected by settings file \"" + settings + "\": " + c.why;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "velsumstat: " + what + " (see coves.res/Velmora_log.txt)\n");
    EXPECT_EQ(file("out.txt"), "earlier\n");
    EXPECT_TRUE(has(file("coves.res/Velmora_log.txt"), what + "\n"));
  }
}

// Three samples of 12-site sequences in two groups, each sample with sites
// of its own: loci enough for the scan, and F-statistics within ]0, 1[.
const char* const kScanProject =
    "[Profile]\n Title=\"Scan\"\n NbSamples=3\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
    " MissingData='?'\n[Data]\n [[Samples]]\n"
    " SampleName=\"north\"\n SampleSize=4\n SampleData={\n"
    "  n1 1 AAAAAAAAAAAA\n  n2 1 AAAAAAAAAAAC\n  n3 1 AAAAAAAAAACA\n  n4 1 AAAAAAAAACAA\n }\n"
    " SampleName=\"south\"\n SampleSize=4\n SampleData={\n"
    "  s1 1 CCCCAAAAAAAA\n  s2 1 CCCCAAAAAAAC\n  s3 1 CCCCAAAAAGAA\n  s4 1 CCCCAAAAGAAA\n }\n"
    " SampleName=\"east\"\n SampleSize=4\n SampleData={\n"
    "  e1 1 AAAAGGGGAAAA\n  e2 1 AAAAGGGGAAAT\n  e3 1 AAAAGGGGATAA\n  e4 1 AAAAGGGGTAAA\n }\n"
    " [[Structure]]\n StructureName=\"coasts\"\n NbGroups=2\n Group={\"north\" \"south\"}\n Group={\"east\"}\n";

// The scan for loci under selection has no bit of TaskNumber: asked for
// alone it runs, to its tables.
TEST_F(RunSafety, SelectionScanAloneRuns) {
  write_text(dir_.file("scan.vlp"), kScanProject);
  for (const char* text : {"TaskNumber=0\nDetectSelectedLoci=1\n", "DetectSelectedLoci=1\nXMLOutput=1\n",
                           "TaskNumber=-1\nDetectSelectedLoci=1\n"}) {
    SCOPED_TRACE(text);
    write_text(dir_.file("vel_run.vls"), std::string(text) + "TransitionWeight=1\nTranversionWeight=1\n"
                                                             "TargetHetHighBound=0.5\nNumberOfSimsForFDist2=50\n"
                                                             "NumberOfDemesForFDist2=10\n");
    fs::remove_all(dir_ / "scan.res");
    const Outcome o = run({"scan.vlp", "out.txt", "0", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string log = file("scan.res/Velmora_log.txt");
    EXPECT_TRUE(has(log, "Detecting loci under selection based on F-statistics\n")) << log;
    EXPECT_FALSE(has(log, "no analysis selected by")) << log;
    EXPECT_FALSE(has(log, "no analysis of settings file")) << log;
    EXPECT_EQ(vs_test::lines_of(file("scan.res/fdist2_ObsOut.txt")).size(), 13u);
  }
}

// Three samples of 1, 3 and 2 gene copies in one group: one polymorphic
// site, whose FST is 0 in exact arithmetic (SSD among 1/3, within 1/2, n0
// 11/6), and a site missing in one copy. The AMOVA leaves a residue of
// some 1e-16, whose migration rate of some 1e15 per generation the island
// model drew move by move, without end.
const char* const kTinyFstProject =
    "[Profile]\n Title=\"Tiny\"\n NbSamples=3\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
    " MissingData='?'\n[Data]\n [[Samples]]\n"
    " SampleName=\"one\"\n SampleSize=1\n SampleData={\n  a1 1 ?AAAAAAAAAAAAA\n }\n"
    " SampleName=\"three\"\n SampleSize=3\n SampleData={\n"
    "  b1 1 AAAAAAAAAAAAAA\n  b2 1 AAAAAAAAAAAAAA\n  b3 1 AAAAAAAAAAAAAA\n }\n"
    " SampleName=\"two\"\n SampleSize=2\n SampleData={\n  c1 1 AAAAAAAAAAAAAA\n  c2 1 AAAAAAAAAAACAA\n }\n"
    " [[Structure]]\n StructureName=\"all\"\n NbGroups=1\n Group={\"one\" \"three\" \"two\"}\n";

// A mean FST that is 0 up to rounding is refused as one of 0 is: the run
// ends (the runner's alarm is the safety net), with the refusal in the log
// and the document and no simulation.
TEST_F(RunSafety, SelectionScanRefusesAnFstThatIsZeroUpToRounding) {
  write_text(dir_.file("tiny.vlp"), kTinyFstProject);
  write_text(dir_.file("vel_run.vls"), "TaskNumber=1\nDetectSelectedLoci=1\nNumberOfSimsForFDist2=15\n"
                                       "NumberOfDemesForFDist2=5\nTargetHetHighBound=1\nTransitionWeight=1\n"
                                       "TranversionWeight=1\nXMLOutput=1\n");
  const Outcome o = run({"tiny.vlp", "out.txt", "0", "0"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string refusal =
      "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be performed.\n"
      "Perform a simple AMOVA to check that all F-statistics are within the interval ]0..1[\n";
  EXPECT_TRUE(has(file("tiny.res/Velmora_log.txt"), refusal)) << file("tiny.res/Velmora_log.txt");
  EXPECT_TRUE(has(file("tiny.res/tiny.xml"), refusal));
  EXPECT_FALSE(fs::exists(dir_ / "tiny.res" / "fdist2_ObsOut.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "tiny.res" / "fdist2_simOut.txt"));
}

// Settings whose analyses the data refuse, once the tasks are fitted to the
// project or as they run, end the run as settings that select nothing do:
// status 1, no line, the refusals in the log and on standard error. They
// ended with status 0 and a line of nan.
TEST_F(RunSafety, NoAnalysisLeftForTheDataIsAFailure) {
  fs::copy_file(kRuns / "merged_missing.vlp", dir_ / "single.vlp");
  fs::copy_file(kRuns.parent_path() / "projects" / "microsat_genotypic.vlp", dir_ / "msat.vlp");
  struct Case {
    const char* project;
    std::string settings, why;
  };
  const std::string negative =
      "TransitionWeight = -1: a weight cannot be negative, the standard diversity indices are skipped";
  const Case cases[] = {
      // Refused when the tasks are fitted.
      {"coves.vlp", "TaskNumber=0\nDetectSelectedLoci=1\nTargetHetHighBound=0\n",
       "TargetHetHighBound = 0: not above TargetHetLowBound (0), the detection of loci under selection is skipped"},
      {"coves.vlp", "TaskNumber=1\nTransitionWeight=-1\nTranversionWeight=1\n", negative},
      {"coves.vlp", "TaskNumber=33\nTransitionWeight=-1\nTranversionWeight=1\n",
       "the data are haplotypic, the Hardy-Weinberg test is skipped; " + negative},
      {"single.vlp", "TaskNumber=512\nHaplAMOVA=1\n",
       "no genetic structure fit for an AMOVA is defined, the AMOVA is skipped"},
      // Two analyses named together.
      {"msat.vlp", "TaskNumber=384\n",
       "the data are microsatellites, the Ewens-Watterson and Chakraborty tests are skipped"},
      {"single.vlp", "TaskNumber=0\nDetectSelectedLoci=1\nTargetHetHighBound=1\n",
       "no genetic structure is defined, the detection of loci under selection is skipped"},
      // Refused by the scan itself: 6 loci.
      {"coves.vlp", "TaskNumber=0\nDetectSelectedLoci=1\nTargetHetHighBound=1\n",
       "the project has 6 loci, fewer than 10, the detection of loci under selection is skipped"},
  };
  const std::string settings = (dir_ / "vel_run.vls").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_text(settings, "XMLOutput=1\n" + c.settings);
    write_text(dir_.file("out.txt"), "earlier\n");
    const Outcome o = run({c.project, "out.txt", "1", "1"});
    const std::string project = std::string(c.project);
    const std::string res = project.substr(0, project.size() - 4) + ".res/";
    const std::string what = "no analysis of settings file \"" + settings + "\" can run on project \"" + project +
                             "\": " + c.why;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "velsumstat: " + what + " (see " + res + "Velmora_log.txt)\n");
    EXPECT_EQ(file("out.txt"), "earlier\n");
    EXPECT_TRUE(has(file(res + "Velmora_log.txt"), what + "\n"));
    EXPECT_TRUE(has(file(res + project.substr(0, project.size() - 4) + ".xml"),
                    "No analysis of these settings can run on these data: " + c.why));
  }
}

TEST_F(RunSafety, OptionThatIsNotOneOfItsIntegersIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string append, mode, err;
  };
  const std::vector<Case> cases = {
      {"abc", "0", "the append argument \"abc\" is not 0 or 1"},
      {"7", "0", "the append argument \"7\" is not 0 or 1"},
      {"nan", "0", "the append argument \"nan\" is not 0 or 1"},
      {"0.9", "0", "the append argument \"0.9\" is not 0 or 1"},
      {"0", "3", "the header-mode argument \"3\" is not 0, 1 or 2"},
      {"0", "x", "the header-mode argument \"x\" is not 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    write_text(dir_.file("out.txt"), "earlier\n");
    const Outcome o = run({"coves.vlp", "out.txt", c.append, c.mode});
    EXPECT_EQ(o.status, 1) << c.append << " " << c.mode;
    EXPECT_EQ(o.err, "velsumstat: " + c.err + "; nothing was written\n");
    EXPECT_TRUE(o.out.starts_with("\n                        VELSUMSTAT version ")) << o.out;
    EXPECT_EQ(file("out.txt"), "earlier\n");
    EXPECT_FALSE(fs::exists(res()));
  }
  // The silent switch in the place of an option leaves its default.
  write_text(dir_.file("out.txt"), "earlier\n");
  const Outcome o = run({"coves.vlp", "out.txt", "run_silent"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(file("out.txt"), "earlier\n" + kLine);
}

TEST_F(RunSafety, ProjectWithHelpInItsNameRuns) {
  fs::rename(dir_ / "coves.vlp", dir_ / "my-help.vlp");
  const Outcome o = run({"my-help.vlp", "out.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(file("out.txt"), kLine);
}

TEST_F(RunSafety, FifoGivenAsTheProjectIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir_.file("pipe.vlp").c_str(), 0600), 0);
  write_text(dir_.file("out.txt"), "earlier\n");
  const Outcome o = run({"pipe.vlp", "out.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot open the project file \"pipe.vlp\"\n");
  EXPECT_EQ(file("out.txt"), "earlier\n");
  EXPECT_FALSE(fs::exists(dir_ / "pipe.res"));
}

// Reads what a FIFO's writers send, from its opening to its end, in a
// thread of its own; a writer that never comes or never ends is given up
// after 30 s, so that a run that fails to write cannot hang the test.
class FifoReader {
public:
  explicit FifoReader(std::string path)
      : path_(std::move(path)), text_(std::async(std::launch::async, [this] { return read_text(path_); })) {}
  ~FifoReader() { (void)text(); }
  std::string text() {
    if (!done_) {
      if (text_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no writer ended its text to " << path_;
        // A writer of our own ends the reader's wait.
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
      }
      got_ = text_.get();
      done_ = true;
    }
    return got_;
  }

private:
  std::string path_;
  std::future<std::string> text_;
  std::string got_;
  bool done_ = false;
};

// Projects of a list, each a copy of the three coves with its own settings,
// and a batch table of three records a project.
class RunLists : public RunSafety {
protected:
  void SetUp() override {
    RunSafety::SetUp();
    write_text(dir_.file("glbstreams.txt"), "batch switches\n_GENE_DIVERSITY_\n");
    for (const char* stem : {"a", "b", "c"}) add(stem);
  }
  void add(const std::string& stem) {
    fs::copy_file(dir_ / "coves.vlp", dir_ / (stem + ".vlp"));
    fs::copy_file(dir_ / "vel_run.vls", dir_ / (stem + ".vls"));
  }
  Started start_list(const std::string& out, const std::vector<std::string>& projects, int headerMode = 0) {
    ChildSetup setup;
    setup.program = VS_RUN_LIST_EXE;
    std::vector<std::string> args = {"--header-mode", std::to_string(headerMode), out};
    for (const std::string& p : projects) args.push_back(p + ".vlp");
    return start_velsumstat(dir_.path(), args, setup);
  }
  // The records of project `stem` in the table, and its header blocks.
  int records_of(const std::string& stem) const { return count(file("gen_div.sum"), "\n\"" + stem + ".res/"); }
  int header_blocks() const { return count(file("gen_div.sum"), "Velmora batch run summary file\n"); }
  std::string log_of(const std::string& stem) const { return file(stem + ".res/Velmora_log.txt"); }
  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// A list holds no table between its projects, and a run holds nothing while
// it waits for a project's result folder: a list [a, b] beside a run of b,
// and the crossed list [b, a], all meeting at b, end. Each round lets them
// in at b together, once the first list has settled a.
TEST_F(RunLists, ListsAndRunsOfTheSameProjectsNeverWaitOnEachOther) {
  fs::create_directories(dir_ / "b.res");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    fs::remove(dir_ / "gen_div.sum");
    // The last round's log of a would let the runs in at once.
    fs::remove_all(dir_ / "a.res");
    std::vector<Started> runs;
    {
      HeldLock b(dir_ / "b.res" / "Velmora_run.lock");
      runs.push_back(start_list("ab.txt", {"a", "b"}));
      runs.push_back(start_list("ba.txt", {"b", "a"}));
      runs.push_back(start_velsumstat(dir_.path(), {"b.vlp", "b.txt", "0"}));
      for (int i = 0; i < 2000 && !vs_test::has(log_of("a"), "Successful run of a.vlp\n"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(vs_test::has(log_of("a"), "Successful run of a.vlp\n"));
    }
    // A run that deadlocks is ended by the runner's alarm, by a signal.
    for (const Started& s : runs) {
      const Outcome o = finish_velsumstat(s);
      EXPECT_EQ(o.status, 0) << o.err;
    }
    EXPECT_EQ(file("ab.txt"), repeated(kLine, 2));
    EXPECT_EQ(file("ba.txt"), repeated(kLine, 2));
    EXPECT_EQ(file("b.txt"), kLine);
    EXPECT_EQ(records_of("a"), 2 * 3);
    EXPECT_EQ(records_of("b"), 3 * 3);
    EXPECT_EQ(header_blocks(), 3);
  }
}

// Each entry of a list settles alone: one that fails, a missing project,
// one that cannot be read, one without its own settings file or whose
// settings select no analysis, adds nothing, the others keep their records
// and lines wherever they stand, the header block and the header line go
// out once, with the first that succeeds, and each log ends with its own
// outcome.
TEST_F(RunLists, EntryThatFailsAddsNothingAndTheOthersKeepTheirs) {
  write_text(dir_.file("bad.vlp"), "[Profile]\n NbSamples=x\n");
  fs::copy_file(dir_ / "vel_run.vls", dir_ / "bad.vls");
  fs::copy_file(dir_ / "coves.vlp", dir_ / "unset.vlp");
  fs::copy_file(dir_ / "coves.vlp", dir_ / "refused.vlp");
  write_text(dir_.file("refused.vls"), "TaskNumber=0\n");
  // What the log of a failing entry says.
  const std::map<std::string, std::string> failure = {
      {"bad", "Error during run of bad.vlp\n"},
      {"unset", "did not find the associated settings:\n    unset.vls\n"},
      {"refused", "no analysis selected by settings file \"refused.vls\": its TaskNumber is 0\n"},
  };
  // kStats' columns over the three coves.
  const std::string header = "K_1\tK_2\tK_3\tH_1\tH_2\tH_3\tPi_1\tPi_2\tPi_3\t\n";
  struct Case {
    std::vector<std::string> list;
    int lines;  // of the good entries
  };
  const Case cases[] = {
      {{"a", "missing", "b"}, 2},
      {{"a", "b", "bad"}, 2},
      {{"bad", "a"}, 1},
      {{"a", "unset", "b"}, 2},
      // It took the header block and the header line from the entries after it.
      {{"refused", "a", "b"}, 2},
      {{"a", "refused", "b"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.front() + "," + c.list[1]);
    for (const char* name : {"gen_div.sum", "out.txt"}) fs::remove(dir_ / name);
    for (const char* stem : {"a", "b", "bad", "unset", "refused"})
      fs::remove_all(dir_ / (std::string(stem) + ".res"));
    const Outcome o = finish_velsumstat(start_list("out.txt", c.list, 1));
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(file("out.txt"), header + repeated(kLine, c.lines));
    EXPECT_EQ(header_blocks(), 1);
    // The header block first.
    EXPECT_TRUE(file("gen_div.sum").starts_with("\n\n---")) << file("gen_div.sum");
    for (const std::string& stem : c.list) {
      if (stem == "missing") continue;
      const bool good = !failure.contains(stem);
      EXPECT_EQ(records_of(stem), good ? 3 : 0) << stem;
      const std::string log = log_of(stem);
      EXPECT_TRUE(good ? log.ends_with("Successful run of " + stem + ".vlp\n")
                       : vs_test::has(log, failure.at(stem)) && !vs_test::has(log, "Successful run"))
          << stem << "\n" << log;
    }
  }
}

// Each record of a batch table prints in one number format, whatever the
// records and projects before it left on the stream: the weights and the
// level of missing data of mold_div.sum with 3 significant digits, 1 and
// 0.05, for every sample and group of both entries of a list.
TEST_F(RunLists, EachRecordPrintsInOneFormatWhateverRanBefore) {
  write_text(dir_.file("glbstreams.txt"), "batch switches\n_MOLECULAR_DIVERSITY_\n");
  const Outcome o = finish_velsumstat(start_list("out.txt", {"a", "b"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = file("mold_div.sum");
  int records = 0;
  for (std::size_t at = table.find("\n\""); at != std::string::npos; at = table.find("\n\"", at + 1)) {
    const std::string line = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(has(line, "\"\t1\t1\t1\t0.05\t")) << line;
    ++records;
  }
  EXPECT_GE(records, 6);
}

// A batch table that cannot be opened (a folder at its name) fails every
// project alike, alone or in a list: each log names the table with a
// warning and ends with the failure, and no line, no other table is
// written.
TEST_F(RunLists, TableThatCannotBeOpenedFailsEveryEntry) {
  write_text(dir_.file("glbstreams.txt"), "batch switches\n_GENE_DIVERSITY_ _TAJIMA_\n");
  fs::create_directory(dir_ / "gen_div.sum");
  // The warnings are numbered over the process: a list's second log goes on counting.
  const std::regex named(
      "\tThe file \"gen_div.sum\" cannot be opened for writing \\(a folder stands at its name\\): nothing is "
      "written to it\n +[0-9]+ #\\[WARNING # [0-9]+\\] from function \"open_plain_file\\(\\)\" : invalid stream\n");
  const Outcome alone = run({"a.vlp", "out.txt"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(has(alone.err, "cannot write the file \"gen_div.sum\" (see a.res/Velmora_log.txt)")) << alone.err;
  const Outcome list = finish_velsumstat(start_list("out.txt", {"b", "c"}));
  EXPECT_EQ(list.status, 1);
  for (const char* stem : {"a", "b", "c"}) {
    const std::string log = log_of(stem);
    EXPECT_TRUE(std::regex_search(log, named)) << stem << "\n" << log;
    EXPECT_TRUE(log.ends_with("Error during run of " + std::string(stem) +
                              ".vlp: files of the run could not be written whole (see above)\n"))
        << stem << "\n" << log;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "tajima.sum"));
}

// A run that waits for a reader of the FIFO it writes its line to holds no
// table: a run of another project goes through meanwhile. SIGTERM ends the
// waiting run, and a run of its project waiting for its result folder,
// with nothing written; the first may be run again.
TEST_F(RunLists, RunWaitingForAFifoReaderAndOneWaitingBehindItEndAtAStop) {
  const std::string pipe = dir_.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const Started waiting = start_velsumstat(dir_.path(), {"a.vlp", "pipe"});
  for (int i = 0; i < 2000 && !vs_test::has(log_of("a"), "Total computing time"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Started behind = start_velsumstat(dir_.path(), {"a.vlp", "a.txt"});
  const Outcome other = run({"b.vlp", "b.txt"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(file("b.txt"), kLine);
  EXPECT_EQ(records_of("b"), 3);

  for (const Started* s : {&waiting, &behind}) {
    ASSERT_EQ(kill(s->pid, SIGTERM), 0);
    int ended = 0;
    EXPECT_EQ(finish_velsumstat(*s, &ended).status, -1);
    EXPECT_EQ(ended, SIGTERM);
  }
  EXPECT_EQ(records_of("a"), 0);
  EXPECT_EQ(header_blocks(), 1);
  EXPECT_FALSE(fs::exists(dir_ / "a.txt"));

  // Run again, with a reader.
  FifoReader reader(pipe);
  const Outcome again = run({"a.vlp", "pipe"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(reader.text(), kLine);
  EXPECT_EQ(records_of("a"), 3);
}

// Haploid DNA samples of two sequences each, `count` of them: a summary
// text of some kilobytes.
std::string two_copy_samples_project(int count) {
  std::string text = "[Profile]\n Title=\"wide\"\n NbSamples=" + std::to_string(count) +
                     "\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n[Data]\n"
                     " [[Samples]]\n";
  for (int i = 0; i < count; ++i)
    text += " SampleName=\"s" + std::to_string(i) + "\"\n SampleSize=2\n SampleData={\n  a" + std::to_string(i) +
            " 1 ACGTAC\n  b" + std::to_string(i) + " 1 ACGTTC\n }\n";
  return text;
}

// A FIFO's reader that takes the text slowly, and a stop meanwhile: the
// bytes it was given are the reader's, a first part of the text whose last
// line has no line feed; the run ends by the signal, its log says how many
// bytes the reader gets, and no batch block, run file or lock is left.
// SIGHUP ended such a run unannounced, leaving its run file and lock. A stop
// right after the reader made room, as the run gives it the next piece:
// the log counted that piece out, though the reader got it.
TEST_F(RunLists, StopWhileAReaderTakesTheTextLeavesItAFirstPart) {
  write_text(dir_.file("wide.vlp"), two_copy_samples_project(600));
  ASSERT_EQ(run({"wide.vlp", "whole.txt", "0", "1"}).status, 0);
  const std::string whole = file("whole.txt");
  fs::remove(dir_ / "gen_div.sum");
  const std::string pipe = dir_.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    int sig;
    std::string name;
    bool afterARead;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false}, {SIGTERM, "SIGTERM", true}, {SIGINT, "SIGINT", true}};
  for (const Case& c : cases) {
    const std::string what = c.name + (c.afterARead ? " after a read" : "");
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int room = fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GE(room, 4096);
    ASSERT_GT(whole.size(), 2 * static_cast<std::size_t>(room));
    const Started s = start_velsumstat(dir_.path(), {"wide.vlp", "pipe", "0", "1"});
    // Until the run has filled the pipe and waits for the reader.
    int waiting = 0;
    for (int i = 0; i < 3000 && waiting < room; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(ioctl(reader, FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, room);
    std::string got;
    // One read; -1 when the pipe is empty while the run may still write.
    auto take = [&] {
      std::string piece(static_cast<std::size_t>(room), '\0');
      const ssize_t n = read(reader, piece.data(), piece.size());
      got += piece.substr(0, static_cast<std::size_t>(std::max<ssize_t>(0, n)));
      return n;
    };
    if (c.afterARead) {
      ASSERT_GT(take(), 0) << what;
    }
    ASSERT_EQ(kill(s.pid, c.sig), 0);
    // The reader goes on reading as the run ends: the run gives it nothing
    // more.
    for (ssize_t n; (n = take()) != 0;) {
      if (n < 0 && errno != EAGAIN) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int ended = 0;
    finish_velsumstat(s, &ended);
    EXPECT_EQ(ended, c.sig) << what;
    close(reader);
    EXPECT_EQ(got.size() % static_cast<std::size_t>(room), 0u) << what;
    EXPECT_TRUE(got == whole.substr(0, got.size())) << what;
    EXPECT_FALSE(got.ends_with("\n")) << what;
    const std::string log = log_of("wide");
    EXPECT_TRUE(log.ends_with("\nRun stopped by " + c.name + ": the reader of the output file gets " +
                              std::to_string(got.size()) + " of the " + std::to_string(whole.size()) +
                              " bytes of the summary text, its last line without its line feed; no batch block is "
                              "written\n"))
        << what << ": the reader got " << got.size() << "\n"
        << log.substr(log.size() > 300 ? log.size() - 300 : 0);
    EXPECT_FALSE(fs::exists(dir_ / "gen_div.sum")) << what;
    EXPECT_FALSE(fs::exists(dir_ / "wide.res" / "Velmora_run.lock")) << what;
    EXPECT_FALSE(any_run_file(dir_.path())) << what;
  }
}

// A stop while the run writes its results gives all or nothing. Before the
// line: waiting for the output file, which another run is writing, the run
// ends at the stop and adds nothing. After the line: once a FIFO's reader
// has the line, the stop waits for the blocks, and the run ends as one that
// finished, status 0, so that a run ended by a signal may always be run
// again.
TEST_F(RunLists, StopAtTheLineGivesAllOrNothing) {
  write_text(dir_.file("out.txt"), "earlier\n");
  {
    TableLock out(dir_ / "out.txt");
    const Started s = start_velsumstat(dir_.path(), {"a.vlp", "out.txt"});
    ASSERT_TRUE(out.wait_for_waiters(1));
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);
    int ended = 0;
    finish_velsumstat(s, &ended);
    EXPECT_EQ(ended, SIGTERM);
  }
  EXPECT_EQ(file("out.txt"), "earlier\n");
  EXPECT_FALSE(fs::exists(dir_ / "gen_div.sum"));
  EXPECT_FALSE(any_run_file(dir_.path()));

  const std::string pipe = dir_.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Started s;
  {
    TableLock table(dir_ / "gen_div.sum");
    FifoReader reader(pipe);
    s = start_velsumstat(dir_.path(), {"a.vlp", "pipe"});
    EXPECT_EQ(reader.text(), kLine);
    ASSERT_TRUE(table.wait_for_waiters(1));
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);
  }
  int ended = 0;
  EXPECT_EQ(finish_velsumstat(s, &ended).status, 0);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(records_of("a"), 3);
  EXPECT_TRUE(log_of("a").ends_with("Successful run of a.vlp\n"));
  EXPECT_FALSE(any_run_file(dir_.path()));

  // A list stopped so keeps the entry it was writing, and ends by the stop
  // there: the entries left are not run.
  {
    TableLock table(dir_ / "gen_div.sum");
    FifoReader reader(pipe);
    s = start_list("pipe", {"c", "b"});
    EXPECT_EQ(reader.text(), kLine);
    ASSERT_TRUE(table.wait_for_waiters(1));
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);
  }
  EXPECT_EQ(finish_velsumstat(s, &ended).status, -1);
  EXPECT_EQ(ended, SIGTERM);
  EXPECT_EQ(records_of("c"), 3);
  EXPECT_EQ(records_of("b"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "b.res"));
  EXPECT_FALSE(any_run_file(dir_.path()));
}

}  // namespace
