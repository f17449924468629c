// The files a run writes beside its result document (batch tables, spectra,
// phase projects, tables of the current folder) against a hostile or full
// file system: links and FIFOs planted at their names, many runs appending
// to the same batch tables, inputs that would make files without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProjects = fs::path(VS_TEST_DATA_DIR) / "driver" / "projects";

using vs_test::has;

// Every switch of the batch tables.
const char* const kAllBatchSwitches =
    "batch switches\n_GENE_DIVERSITY_ _NUCLEOTIDE_COMPOSITION_ _MOLECULAR_DIVERSITY_ _MISMATCH_ _THETA_\n"
    "_LINKAGE_DISEQUILIBRIUM_ _HARDY_WEINBERG_ _TAJIMA_ _FU_FS_ _EWENS_WATTERSON_ _CHAKRABORTY_\n"
    "_PAIRWISE_DIST_ _AMOVA_RES_ _ALLELE_FREQS_ _DETECT_SELECTION_\n";

// Every task, with every side file that a setting asks for, and small
// numbers of steps, permutations and simulations.
const char* const kEveryTask =
    "TaskNumber=131071\nXMLOutput=1\nDistanceMethod=0\nComputeTheta=1\nAllowedLevelOfMissingData=0.05\n"
    "TransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\nComputeAllAlleleFreqs=1\nComputeMissDataFreq=1\n"
    "ComputePopSFS=1\nComputeJointSFS=1\nComputeMultiSFS=1\nNumBootSFS=2\nMismatchDemogExp=1\n"
    "MismatchSpatialExp=1\nMismatchSpatialExpNumParams=3\nNumBootExpDem=3\nMakeExactTestLD=1\nMarkovChainStepsLD=200\n"
    "MarkovChainDememorisationStepsLD=20\nPrintFlagHistogramLD=1\nMakeHWExactTest=1\nMarkovChainStepsHW=200\n"
    "MarkovChainDememorisationStepsHW=20\nTestSignificanceAMOVA=1\nNumPermutationsAMOVA=10\nKeepNullDistrib=1\n"
    "ComputePairwiseFST=1\nTestSignificancePairewiseFST=1\nNumPermutationsFST=10\nNumPermutPopDiff=100\n"
    "NumDememoPopDiff=10\nPrintHistoPopDiff=1\nDetectSelectedLoci=1\nNumberOfSimsForFDist2=20\n"
    "NumberOfDemesForFDist2=4\nNumberOfGroupsForFDist2=2\nNumIterationsNeutralityTests=10\nNumSimulFuTest=10\n"
    "NumPermMantel=10\nPrintHaplDistMat=1\nPrintMinSpannNetworkPop=1\nPrintMinSpannNetworkGlob=1\n"
    "GibbsInferGamPhase=1\nGibbsOutputGamPhase=1\nGibbsNumSamples=2\nGibbsBurnIn=10\nGibbsSamplingInterval=1\n"
    "EMEstimHaplFreqs=1\nComputeAllHaplotypesEM=1\nComputeAllAllelesEM=1\nNumBootstrapReplicatesEM=2\n"
    "NumInitCondBootstrapEM=2\nMaximumNumOfIterationsEM=50\nHaplAMOVA=1\nLocByLocAMOVA=1\n"
    "ComputeDistanceMatrixAMOVA=1\nPrintDistanceMatrix=1\nPrintMissIntermatchs=1\nUnequalPopSizeDiv=1\n";

const char* const kSideFileStats = "POP_LEVEL\nALL_K\nALL_H\n";

// A haploid project: `samples` samples of `size` gene copies at `sites`
// sites, each the state 0 or 1 by a fixed linear congruential draw (1 one
// time in four in even samples, three in four in odd ones), so that most
// sites are polymorphic in every sample and the two groups (even and odd
// samples) differ. DNA data (A for 0, G for 1) are one locus; standard data
// have a locus per site.
std::string haploid_project(const std::string& title, int samples, int size, int sites, bool dna = true) {
  std::ostringstream p;
  p << "[Profile]\n\tTitle=\"" << title << "\"\n\tNbSamples=" << samples << "\n\tDataType="
    << (dna ? "DNA" : "STANDARD") << "\n\tGenotypicData=0\n\tLocusSeparator=" << (dna ? "NONE" : "WHITESPACE")
    << "\n\tMissingData='?'\n[Data]\n\t[[Samples]]\n";
  unsigned long x = 12345;
  for (int s = 0; s < samples; ++s) {
    p << "\t\tSampleName=\"s" << s << "\"\n\t\tSampleSize=" << size << "\n\t\tSampleData={\n";
    for (int k = 0; k < size; ++k) {
      p << "\t\t\th" << s << "_" << k << " 1 ";
      for (int i = 0; i < sites; ++i) {
        x = (x * 1103515245UL + 12345UL) % 2147483648UL;
        const bool derived = (x >> 16) % 4 < (s % 2 ? 3u : 1u);
        if (dna)
          p << (derived ? 'G' : 'A');
        else
          p << (derived ? " 1" : " 0");
      }
      p << "\n";
    }
    p << "\t\t}\n";
  }
  p << "\t[[Structure]]\n\t\tStructureName=\"two\"\n\t\tNbGroups=2\n";
  for (int g = 0; g < 2; ++g) {
    p << "\t\tGroup={";
    for (int s = g; s < samples; s += 2) p << " \"s" << s << "\"";
    p << " }\n";
  }
  return p.str();
}

// What stands at each name under `dir`, sub-folders included: 'f' a plain
// file, 'd' a folder, 'l' a link, '?' anything else.
std::map<std::string, char> tree(const fs::path& dir) {
  std::map<std::string, char> kinds;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status st = fs::symlink_status(it->path());
    const char kind = fs::is_symlink(st) ? 'l' : fs::is_regular_file(st) ? 'f' : fs::is_directory(st) ? 'd' : '?';
    kinds[it->path().lexically_relative(dir).string()] = kind;
  }
  return kinds;
}

class SideFiles : public ::testing::Test {
protected:
  // `settings` heads the settings file; `flags` is glbstreams.txt.
  static void prepare(const fs::path& dir, const std::string& settings, const std::string& flags = "") {
    write_text((dir / "vel_run.vls").string(), settings);
    write_text((dir / "ssdefs.txt").string(), kSideFileStats);
    if (!flags.empty()) write_text((dir / "glbstreams.txt").string(), flags);
  }
  TempDir dir_;
};

// With a link planted at every name that a run with every task writes (in
// the current folder, the result folder and its sub-folders) and at the
// sub-folders themselves, the run writes the same files, each a plain file
// or folder of its own, and nothing outside.
TEST_F(SideFiles, LinksAtEveryNameARunWritesAreReplacedNeverWrittenThrough) {
  struct Project {
    std::string name, text;
  };
  const std::vector<Project> projects = {
      {"dna", haploid_project("Four samples", 4, 5, 12)},
      {"std", haploid_project("Four samples", 4, 5, 12, false)},
      {"geno", read_text((kProjects / "dna_genotypic.vlp").string())},
  };
  for (const Project& project : projects) {
    const std::string file = project.name + ".vlp";
    const fs::path plain = dir_ / ("plain_" + project.name);
    const fs::path planted = dir_ / ("planted_" + project.name);
    const fs::path outside = dir_ / ("outside_" + project.name);
    fs::create_directories(outside);
    for (const fs::path& d : {plain, planted}) {
      fs::create_directories(d);
      prepare(d, kEveryTask, kAllBatchSwitches);
      write_text((d / file).string(), project.text);
    }
    const std::map<std::string, char> inputs = tree(plain);
    const Outcome first = run_velsumstat(plain, {file, "out.txt"});
    ASSERT_NE(first.status, -1) << project.name;
    std::map<std::string, char> written = tree(plain);
    for (const auto& input : inputs) written.erase(input.first);
    written.erase("out.txt");
    // The names a run writes: batch tables, spectra and their replicate
    // folders, phase projects, tables of the current folder.
    for (const char* name : {"gen_div.sum", "l_d_pro.sum", "slatkin.sum", "randseed.txt"})
      EXPECT_EQ(written[name], 'f') << project.name << " " << name;
    const std::string res = project.name + ".res/";
    if (project.name == "dna") {
      for (const std::string name : {"bootSFS", "bootSFS/dna_0", "bootSFS/dna_1"})
        EXPECT_EQ(written[res + name], 'd') << name;
      EXPECT_EQ(written[res + "bootSFS/dna_1/dna_jointDAFpop1_0.obs"], 'f');
      EXPECT_EQ(written[res + "PopNames.txt"], 'f');
    } else {
      EXPECT_EQ(written[res + "PhaseDistribution"], 'd');
      EXPECT_EQ(written[res + "PhaseDistribution/ELB_Best_Phases.vlp"], 'f');
    }

    // The first replicate folder and the phase folder become links to
    // folders outside; every other name a link to a file outside.
    auto linked_folder = [&](const std::string& name) {
      return name == res + "bootSFS/" + project.name + "_0" || name == res + "PhaseDistribution";
    };
    auto under_linked_folder = [&](const std::string& name) {
      for (const auto& w : written)
        if (w.second == 'd' && linked_folder(w.first) && name.rfind(w.first + "/", 0) == 0) return true;
      return false;
    };
    int links = 0;
    for (const auto& [name, kind] : written) {
      if (under_linked_folder(name)) continue;
      const fs::path at = planted / name;
      std::string flat = name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      if (kind == 'd' && linked_folder(name)) {
        fs::create_directories(outside / flat);
        fs::create_directory_symlink(outside / flat, at);
      } else if (kind == 'd') {
        fs::create_directories(at);
      } else {
        write_text((outside / flat).string(), "keep\n");
        fs::create_symlink(outside / flat, at);
      }
      ++links;
    }
    EXPECT_GT(links, 40) << project.name;

    const Outcome second = run_velsumstat(planted, {file, "out.txt"});
    EXPECT_EQ(second.status, first.status) << project.name << second.err;
    std::map<std::string, char> again = tree(planted);
    for (const auto& input : inputs) again.erase(input.first);
    again.erase("out.txt");
    EXPECT_EQ(again, written) << project.name;
    for (const auto& [name, kind] : tree(outside)) {
      if (kind == 'd')
        EXPECT_TRUE(fs::is_empty(outside / name)) << project.name << ": written into " << name;
      else
        EXPECT_EQ(read_text((outside / name).string()), "keep\n") << project.name << ": written through " << name;
    }
  }
}

// The navigation script with the run's date and time taken out of its links
// and of its run folder, line by line: two runs of the same settings give
// the same lines.
std::vector<std::string> navigation_lines(const fs::path& script) {
  static const std::regex stamp("#[0-9]+_[0-9]+_[0-9]+at[0-9]+_[0-9]+_[0-9]+");
  static const std::regex runTime("Run of [0-9/]+ at [0-9:]+");
  std::vector<std::string> lines;
  for (const std::string& line : vs_test::lines_of(read_text(script.string())))
    lines.push_back(std::regex_replace(std::regex_replace(line, stamp, "#"), runTime, "Run of"));
  return lines;
}

// The scan for loci under selection runs AMOVAs of the observed samples and
// of every simulated data set, whose text is dropped. With the scan on,
// every file a run writes is as with the scan off, but the scan's own: its
// two tables and simulated project, its batch line, its section of the
// result document and its entry of the navigation tree, its lines of the
// log. Before, amovares.sum took the AMOVA of every simulated data set,
// MissDataPerLocus.txt the one locus of the last one, pairdist.sum their
// pairwise distances, and the navigation tree links to their sections.
TEST_F(SideFiles, SelectionScanWritesOnlyItsOwnFiles) {
  // Nothing random but the scan, which runs last: two runs write the same.
  const std::string common =
      "XMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\nAllowedLevelOfMissingData=0.05\n"
      "ComputeMissDataFreq=1\nComputeAllAlleleFreqs=1\nComputeDistanceMatrixAMOVA=1\nNumPermutationsAMOVA=0\n"
      "NumPermutationsFST=0\nNumberOfSimsForFDist2=100\nNumberOfDemesForFDist2=10\nTargetHetHighBound=0.5\n";
  struct Case {
    const char* name;
    std::string project, settings;
  };
  const Case cases[] = {
      // Three samples of 150 sites in two groups.
      {"amova", haploid_project("scan", 3, 6, 150), "TaskNumber=512\nHaplAMOVA=1\nLocByLocAMOVA=1\n"},
      {"indices", haploid_project("scan", 3, 6, 150), "TaskNumber=1\n"},
      // Pairwise distances follow every AMOVA that asks for delta mu square.
      {"pairs", haploid_project("scan", 3, 6, 30, false),
       "TaskNumber=1025\nHaplAMOVA=1\nComputePairwiseFST=1\nComputeDeltaMuSqr=1\n"},
  };
  const std::set<std::string> own = {"scan.res/fdist2_simOut.txt", "scan.res/fdist2_ObsOut.txt",
                                     "scan.res/scan_sim1.vlp"};
  // The clock's seed, the settings, and the files the scan adds its part to.
  const std::set<std::string> apart = {"randseed.txt",       "vel_run.vls",     "scan.res/Velmora_log.txt",
                                       "scan.res/scan.xml", "scan.res/scan.js", "selectionDetection.sum"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runs in one folder, in turn, since paths appear in the files.
    const fs::path run = dir_ / "run";
    const fs::path off = dir_ / (std::string(c.name) + "_off");
    const fs::path on = dir_ / (std::string(c.name) + "_on");
    for (const fs::path& kept : {off, on}) {
      fs::create_directories(run);
      prepare(run, c.settings + common + "DetectSelectedLoci=" + (kept == on ? "1" : "0") + "\n", kAllBatchSwitches);
      write_text((run / "scan.vlp").string(), c.project);
      const Outcome o = run_velsumstat(run, {"scan.vlp", "out.txt", "0", "1"});
      ASSERT_EQ(o.status, 0) << o.err;
      fs::rename(run, kept);
    }
    ASSERT_TRUE(fs::exists(on / "scan.res/fdist2_ObsOut.txt")) << "the scan tested no locus";
    std::map<std::string, char> added = tree(on);
    for (const std::string& name : own) EXPECT_EQ(added.erase(name), 1u) << name;
    EXPECT_EQ(added, tree(off));
    int compared = 0;
    for (const auto& [name, kind] : tree(off)) {
      if (kind != 'f' || apart.count(name)) continue;
      EXPECT_EQ(read_text((on / name).string()), read_text((off / name).string())) << name;
      ++compared;
    }
    EXPECT_GT(compared, 10);
    // The batch line of the scan after the same header.
    const std::string before = read_text((off / "selectionDetection.sum").string());
    const std::string after = read_text((on / "selectionDetection.sum").string());
    ASSERT_TRUE(after.starts_with(before));
    EXPECT_TRUE(after.substr(before.size()).starts_with("scan.res/scan.vlp\t100\t")) << after.substr(before.size());
    EXPECT_EQ(vs_test::count_of(after.substr(before.size()), "\n"), 1);
    // The navigation tree: one folder more, the scan's.
    std::vector<std::string> entries = navigation_lines(on / "scan.res/scan.js");
    const auto scanEntry = std::find_if(entries.begin(), entries.end(), [](const std::string& line) {
      return line.find("gFld(\"Loci under selection\", \"scan.xml#_fdist2_\")") != std::string::npos;
    });
    ASSERT_NE(scanEntry, entries.end());
    entries.erase(scanEntry);
    EXPECT_EQ(entries, navigation_lines(off / "scan.res/scan.js"));
  }
}

// The files a log names as not opened, each with its numbered warning: path
// (as the run names it, normalised) and reason, one entry per warning.
std::multiset<std::string> not_opened(const std::string& log) {
  static const std::regex named(
      "\tThe file \"([^\"]*)\" cannot be opened for writing \\(([^)]*)\\): nothing is written to it\n"
      " *[0-9]+ #\\[WARNING # [0-9]+\\] from function \"open_plain_file\\(\\)\" : invalid stream\n");
  std::multiset<std::string> files;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), named); it != std::sregex_iterator(); ++it)
    files.insert(fs::path((*it)[1].str()).lexically_normal().string() + ": " + (*it)[2].str());
  return files;
}

// Runs the program as a user that read-only files hold back (as root:
// another user, to whom the folder is handed).
Outcome run_unprivileged(const fs::path& dir, const std::vector<std::string>& args) {
  ChildSetup setup;
  if (geteuid() == 0) {
    setup.asNobody = true;
    EXPECT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir)) EXPECT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
  }
  return run_velsumstat(dir, args, setup);
}

// A FIFO at a side-file name is refused at once, no reader or writer waited
// for, and a read-only batch table is left as it is: each is named once in
// the log, and the run fails without adding its line.
TEST_F(SideFiles, FifoOrReadOnlyFileAtASideFileNameIsNamedOnce) {
  prepare(dir_.path(), "TaskNumber=17\nXMLOutput=1\nComputeAllAlleleFreqs=1\nMakeExactTestLD=1\n"
                       "TransitionWeight=1\nTranversionWeight=1\nSignificanceLevelLD=0.05\n"
                       "MarkovChainStepsLD=200\nMarkovChainDememorisationStepsLD=20\n",
          "batch switches\n_GENE_DIVERSITY_\n");
  write_text(dir_.file("p.vlp"), haploid_project("Fifos", 2, 4, 5, false));
  write_text(dir_.file("gen_div.sum"), "earlier\n");
  fs::permissions(dir_ / "gen_div.sum", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(dir_ / "p.res");
  for (const char* name : {"randseed.txt", "p.res/ld_dis.xl", "p.res/PopNames.txt"})
    ASSERT_EQ(mkfifo(dir_.file(name).c_str(), 0600), 0) << name;
  const Outcome o = run_unprivileged(dir_.path(), {"p.vlp", "out.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the file \"gen_div.sum\" and 3 other files (see p.res/Velmora_log.txt)\n");
  const std::string log = read_text(dir_.file("p.res/Velmora_log.txt"));
  EXPECT_FALSE(has(log, "Successful run")) << log;
  EXPECT_TRUE(log.ends_with("Error during run of p.vlp: files of the run could not be written whole (see above)\n"))
      << log;
  const std::string fifo = ": a FIFO, socket or device stands at its name";
  EXPECT_EQ(not_opened(log), (std::multiset<std::string>{"gen_div.sum: Permission denied", "randseed.txt" + fifo,
                                                          "p.res/ld_dis.xl" + fifo, "p.res/PopNames.txt" + fifo}))
      << log;
  for (const char* name : {"randseed.txt", "p.res/ld_dis.xl", "p.res/PopNames.txt"})
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / name))) << name;
  EXPECT_EQ(read_text(dir_.file("gen_div.sum")), "earlier\n");
  EXPECT_EQ(read_text(dir_.file("out.txt")), "");
}

// Read-only files that the run would leave as they are are not opened: the
// spatial fit's table of the current folder (it only makes a missing one) and
// an empty linkage histogram of genotypes (emptied at each pass, written only
// on request). The run succeeds and adds its line.
TEST_F(SideFiles, ReadOnlyFileThatTheRunLeavesAsItIsFailsNothing) {
  struct Case {
    std::string settings, project, file, text;
  };
  const Case cases[] = {
      {"TaskNumber=5\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\nMismatchSpatialExp=1\n"
       "MismatchSpatialExpNumParams=3\n",
       haploid_project("Spatial", 2, 5, 8), "glob_res.xl", "earlier\n"},
      {"TaskNumber=17\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\nMakeExactTestLD=1\n"
       "SignificanceLevelLD=0.05\nMarkovChainStepsLD=200\nMarkovChainDememorisationStepsLD=1000\n"
       "InitialCondEMLD=2\nMaximumNumOfIterationsEM=50\nEpsilonValue=1e-7\n",
       read_text((kProjects / "dna_genotypic.vlp").string()), "p.res/ld_dis.xl", ""},
  };
  for (const Case& c : cases) {
    const fs::path dir = dir_ / fs::path(c.file).filename();
    fs::create_directories(dir / "p.res");
    prepare(dir, c.settings);
    write_text((dir / "p.vlp").string(), c.project);
    write_text((dir / c.file).string(), c.text);
    fs::permissions(dir / c.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Outcome o = run_unprivileged(dir, {"p.vlp", "out.txt"});
    EXPECT_EQ(o.status, 0) << c.file << ": " << o.err;
    EXPECT_NE(read_text((dir / "out.txt").string()), "") << c.file;
    EXPECT_EQ(read_text((dir / c.file).string()), c.text) << c.file;
  }
}

// A folder at the name of every file that a run with every task writes
// beside its result document and log (batch tables, spectra, phase
// projects, tables of the current folder): each is named once in the log,
// however often the run tries it, and the run fails.
TEST_F(SideFiles, EverySideFileThatCannotBeOpenedIsNamedOnce) {
  struct Project {
    std::string name, text;
  };
  const std::vector<Project> projects = {
      {"dna", haploid_project("Four samples", 4, 5, 12)},
      {"geno", read_text((kProjects / "dna_genotypic.vlp").string())},
  };
  for (const Project& project : projects) {
    const std::string file = project.name + ".vlp";
    const std::string res = project.name + ".res/";
    const fs::path plain = dir_ / ("plain_" + project.name);
    const fs::path blocked = dir_ / ("blocked_" + project.name);
    for (const fs::path& d : {plain, blocked}) {
      fs::create_directories(d);
      prepare(d, kEveryTask, kAllBatchSwitches);
      write_text((d / file).string(), project.text);
    }
    const std::map<std::string, char> inputs = tree(plain);
    ASSERT_EQ(run_velsumstat(plain, {file, "out.txt"}).status, 0) << project.name;
    std::multiset<std::string> expected;
    for (const auto& [name, kind] : tree(plain)) {
      if (kind != 'f' || inputs.count(name) || name == "out.txt") continue;
      if (name == res + "Velmora_log.txt" || name == res + project.name + ".xml" || name == res + file ||
          name == res + "Velmora_run.lock")
        continue;
      fs::create_directories(blocked / name);
      expected.insert(name + ": a folder stands at its name");
    }
    EXPECT_GT(expected.size(), 40u) << project.name;

    const Outcome o = run_velsumstat(blocked, {file, "out.txt"});
    EXPECT_EQ(o.status, 1) << project.name;
    EXPECT_TRUE(has(o.err, " and " + std::to_string(expected.size() - 1) + " other files (see " + res +
                               "Velmora_log.txt)\n"))
        << o.err;
    const std::string log = read_text((blocked / res / "Velmora_log.txt").string());
    std::multiset<std::string> named = not_opened(log);
    EXPECT_EQ(named, expected) << project.name;
  }
}

// A line with its numbers and names taken out: the shape that every whole
// line of a given kind shares, whatever run wrote it.
std::string shape(const std::string& line) {
  static const std::regex number("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?|-?nan|-?inf");
  return std::regex_replace(line, number, "#");
}

std::multiset<std::string> batch_shapes(const fs::path& dir) {
  std::multiset<std::string> shapes;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".sum") && name != "only_mismatch_sp.txt") continue;
    std::istringstream text(read_text(e.path().string()));
    for (std::string line; std::getline(text, line);) shapes.insert(name + ": " + shape(line));
  }
  return shapes;
}

// Twenty runs of twenty projects at once in one folder append to the same
// batch tables: every line is whole and from one run. Each run writes more
// linkage lines than a stream buffer holds.
TEST_F(SideFiles, ConcurrentRunsAppendWholeLinesToTheBatchTables) {
  const std::string settings = "TaskNumber=1107\nXMLOutput=1\nDistanceMethod=0\nComputeTheta=1\n"
                               "TransitionWeight=1\nTranversionWeight=1\nSignificanceLevelLD=0.05\n"
                               "FSTSignifLevel=0.05\nMakeExactTestLD=1\nMarkovChainStepsLD=100\nMarkovChainDememorisationStepsLD=10\n"
                               "ComputePairwiseFST=1\nPrintSlatkinsDist=1\n";
  const fs::path alone = dir_ / "alone";
  const fs::path together = dir_ / "together";
  for (const fs::path& d : {alone, together}) {
    fs::create_directories(d);
    prepare(d, settings, kAllBatchSwitches);
  }
  const std::string text = haploid_project("Many sites", 3, 6, 40, false);
  write_text((alone / "x00.vlp").string(), text);
  ASSERT_EQ(run_velsumstat(alone, {"x00.vlp", "out.txt"}).status, 0);
  std::multiset<std::string> expected;
  for (const std::string& s : batch_shapes(alone))
    for (int i = 0; i < 20; ++i) expected.insert(s);
  ASSERT_GT(fs::file_size(alone / "l_d_pro.sum"), 3u * 8192u);

  std::vector<Started> runs;
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::string("x") + char('0' + i / 10) + char('0' + i % 10) + ".vlp";
    write_text((together / name).string(), text);
    runs.push_back(start_velsumstat(together, {name, "out.txt"}));
  }
  for (const Started& s : runs) EXPECT_EQ(finish_velsumstat(s).status, 0);
  const std::multiset<std::string> found = batch_shapes(together);
  std::vector<std::string> torn;
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(torn));
  EXPECT_EQ(torn, std::vector<std::string>{});
  EXPECT_EQ(found.size(), expected.size());
  // A run's block, its header block and its lines, reaches each table in one
  // piece: after a banner, the lines of one project only.
  std::set<std::string> mixed;
  for (const auto& e : fs::directory_iterator(together)) {
    if (e.path().extension() != ".sum") continue;
    std::istringstream table(read_text(e.path().string()));
    std::string project;
    for (std::string line; std::getline(table, line);) {
      if (line == "Velmora batch run summary file") project.clear();
      if (!line.starts_with("\"x")) continue;
      const std::string name = line.substr(0, line.find('\t'));
      if (project.empty()) project = name;
      if (name != project) mixed.insert(e.path().filename().string());
    }
  }
  EXPECT_EQ(mixed, std::set<std::string>{});
}

// Projects of one folder running at once each write the table of all allele
// frequencies beside themselves: the file is always one run's complete
// table, and nothing else of theirs is left beside it.
TEST_F(SideFiles, ConcurrentProjectsLeaveOneWholeAlleleFrequencyTable) {
  constexpr int kProjects = 8;
  const std::string settings = "TaskNumber=1\nXMLOutput=1\nComputeAllAlleleFreqs=1\n";
  const fs::path alone = dir_ / "alone";
  const fs::path together = dir_ / "together";
  for (const fs::path& d : {alone, together}) {
    fs::create_directories(d);
    prepare(d, settings);
  }
  // Tables of some 14 kB, each of other frequencies (other sample sizes).
  std::set<std::string> tables;
  std::vector<std::string> names;
  for (int i = 0; i < kProjects; ++i) {
    names.push_back("t" + std::to_string(i) + ".vlp");
    const std::string text = haploid_project("Tables", 20, 3 + i, 40, false);
    write_text((alone / names.back()).string(), text);
    write_text((together / names.back()).string(), text);
    ASSERT_EQ(run_velsumstat(alone, {names.back(), "out.txt"}).status, 0);
    tables.insert(read_text((alone / "AllAlleleFreqs.txt").string()));
  }
  ASSERT_EQ(tables.size(), static_cast<std::size_t>(kProjects));
  ASSERT_GT(tables.begin()->size(), 8192u);

  for (int round = 0; round < 5; ++round) {
    std::vector<Started> runs;
    for (const std::string& name : names) runs.push_back(start_velsumstat(together, {name, "out.txt"}));
    for (const Started& s : runs) EXPECT_EQ(finish_velsumstat(s).status, 0);
    const std::string table = read_text((together / "AllAlleleFreqs.txt").string());
    EXPECT_EQ(tables.count(table), 1u) << "round " << round << ": " << table.size() << " bytes";
    const std::string seed = read_text((together / "randseed.txt").string());
    EXPECT_EQ(std::count(seed.begin(), seed.end(), '\n'), 1) << "round " << round << ": " << seed;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(together))
    if (e.path().filename().string().find("AllAlleleFreqs") != std::string::npos) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"AllAlleleFreqs.txt"});
}

// More than 100 samples: the joint spectra of the first 4950 pairs (every
// pair among the first 100 samples) are written, the rest skipped with a
// numbered warning.
TEST_F(SideFiles, JointSpectraAreBounded) {
  prepare(dir_.path(), "TaskNumber=1\nXMLOutput=1\nComputeJointSFS=1\nTransitionWeight=1\nTranversionWeight=1\n");
  write_text(dir_.file("wide.vlp"), haploid_project("Wide", 102, 1, 2));
  const Outcome o = run_velsumstat(dir_.path(), {"wide.vlp", "out.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  int daf = 0, maf = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "wide.res")) {
    const std::string name = e.path().filename().string();
    daf += name.starts_with("wide_jointDAFpop");
    maf += name.starts_with("wide_jointMAFpop");
  }
  EXPECT_EQ(daf, 4950);
  EXPECT_EQ(maf, 4950);
  EXPECT_TRUE(fs::exists(dir_ / "wide.res" / "wide_jointDAFpop99_98.obs"));
  EXPECT_FALSE(fs::exists(dir_ / "wide.res" / "wide_jointDAFpop100_0.obs"));
  const std::string log = read_text(dir_.file("wide.res/Velmora_log.txt"));
  // 102 samples: 102 x 101 / 2 = 5151 pairs, two files each.
  EXPECT_TRUE(has(log, "\tThe joint site-frequency spectra of 5151 pairs of samples would make 10302 files per "
                       "replicate: only those of the first 4950 pairs are written\n"))
      << log;
  const std::size_t warning = log.find("] from function \"Samples::computeAndOutputSFS()\" : too many alleles");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_TRUE(has(log.substr(log.rfind('\n', warning) + 1, warning), "#[WARNING # "));
}

// Past a file-size limit while the cleaned copy of the project is written:
// the run stops, and no result lands beside the project.
TEST_F(SideFiles, CleanedCopyThatCannotBeWrittenStopsTheRun) {
  prepare(dir_.path(), "TaskNumber=3\nXMLOutput=1\nComputeAllAlleleFreqs=1\n");
  // A project larger than the limit; the log stays below it.
  const std::string project = haploid_project("Large", 2, 20, 100);
  ASSERT_GT(project.size(), 4000u);
  write_text(dir_.file("big.vlp"), project);
  write_text(dir_.file("out.txt"), "earlier\n");
  const std::map<std::string, char> before = tree(dir_.path());
  ChildSetup setup;
  setup.fileSizeLimit = 1500;
  const Outcome o = run_velsumstat(dir_.path(), {"big.vlp", "out.txt"}, setup);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the cleaned copy of project \"big.vlp\" in the result folder "
                   "\"big.res/\" (see big.res/Velmora_log.txt)\n");
  std::map<std::string, char> after = tree(dir_.path());
  after.erase("randseed.txt");
  EXPECT_EQ(after.erase("big.res/Velmora_log.txt"), 1u);
  EXPECT_EQ(after.erase("big.res"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(read_text(dir_.file("out.txt")), "earlier\n");
  EXPECT_TRUE(has(read_text(dir_.file("big.res/Velmora_log.txt")),
                  "The cleaned copy of the project cannot be written in its result folder: the project is not "
                  "analysed\n"));
}

// Past a file-size limit while the batch tables are appended to: the run's
// block (its header block and records, written together) that does not fit
// is cut back to where it began, the table is named in the log, and the run
// fails without adding its line or a block to any other table; the next
// run's lines start on lines of their own.
TEST_F(SideFiles, BatchRecordPastAFileSizeLimitIsCutBack) {
  prepare(dir_.path(), "TaskNumber=1107\nXMLOutput=1\nDistanceMethod=0\nTransitionWeight=1\nTranversionWeight=1\n"
                       "ComputePairwiseFST=1\nPrintFstVals=1\nPrintMissIntermatchs=1\nFSTSignifLevel=0.05\n",
          "batch switches\n_PAIRWISE_DIST_\n");
  write_text(dir_.file("p.vlp"), haploid_project("Pairs", 3, 4, 6));
  // Earlier tables larger than any other file of the run, so that only they
  // reach the limit: the header block of this run would fit (2 blank lines,
  // 67 dashes, the title and "\tfile_name": 112 bytes), its first record
  // does not.
  const std::string earlier = std::string(200000 - 1, 'e') + "\n";
  const std::string head = "\n\n" + std::string(67, '-') + "\nVelmora batch run summary file\n\tfile_name\n";
  const char* const tables[] = {"pairdist.sum", "pairdiff.sum"};
  // What a table holds past the earlier rows.
  auto added = [&](const char* name) {
    const std::string text = read_text(dir_.file(name));
    EXPECT_TRUE(text.starts_with(earlier)) << name;
    return text.substr(std::min(text.size(), earlier.size()));
  };
  for (const char* name : tables) write_text(dir_.file(name), earlier);
  write_text(dir_.file("out.txt"), "earlier\n");
  ChildSetup setup;
  setup.fileSizeLimit = static_cast<long>(earlier.size() + head.size()) + 3;
  Outcome o = run_velsumstat(dir_.path(), {"p.vlp", "out.txt"}, setup);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "velsumstat: cannot write the file \"pairdist.sum\" (see p.res/Velmora_log.txt)\n");
  for (const char* name : tables) EXPECT_EQ(added(name), "") << name;
  EXPECT_EQ(read_text(dir_.file("out.txt")), "earlier\n");
  const std::string log = read_text(dir_.file("p.res/Velmora_log.txt"));
  EXPECT_TRUE(has(log, "\tThe file \"pairdist.sum\" could not be written whole (File too large): the project's "
                       "blocks are taken back from every batch file\n"))
      << log;

  o = run_velsumstat(dir_.path(), {"p.vlp", "out.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* name : tables) EXPECT_TRUE(added(name).starts_with(head + "\"p.res/p.vlp\"\t")) << name;
}

const std::string kBanner = "\n\n" + std::string(67, '-') + "\nVelmora batch run summary file\n";

// The blocks of a batch table, each from its banner on, with the project
// path "<p>.res/<p>.vlp" of every record written "P"; `names` gets the
// projects that each block names.
std::vector<std::string> table_blocks(const fs::path& table, std::vector<std::set<std::string>>* names = nullptr) {
  static const std::regex path("\"([a-z0-9]+)\\.res/[a-z0-9]+\\.vlp\"");
  const std::string text = read_text(table.string());
  std::vector<std::string> blocks;
  for (std::size_t at = text.find(kBanner); at != std::string::npos;) {
    const std::size_t next = text.find(kBanner, at + 1);
    const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (names) {
      names->emplace_back();
      for (auto it = std::sregex_iterator(block.begin(), block.end(), path); it != std::sregex_iterator(); ++it)
        names->back().insert((*it)[1].str());
    }
    blocks.push_back(std::regex_replace(block, path, "\"P\""));
    at = next;
  }
  return blocks;
}

// Runs whose linkage table gets more than twice what a run holds in memory
// of a block: three samples of 20 sequences at 40 sites, every pair of
// sites a line.
const char* const kLargeBlockSettings =
    "TaskNumber=17\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\nComputeDvalues=1\n";
const char* const kLargeBlockFlags = "batch switches\n_GENE_DIVERSITY_ _LINKAGE_DISEQUILIBRIUM_\n";
const char* const kLargeBlockTables[] = {"gen_div.sum", "l_d_pro.sum", "l_d_proIBD.sum", "l_d_val.sum",
                                         "link_dis.sum"};

// Each table's block of a run of the large-block project alone.
std::map<std::string, std::string> large_blocks_alone(const fs::path& dir) {
  fs::create_directories(dir);
  write_text((dir / "vel_run.vls").string(), kLargeBlockSettings);
  write_text((dir / "ssdefs.txt").string(), kSideFileStats);
  write_text((dir / "glbstreams.txt").string(), kLargeBlockFlags);
  write_text((dir / "x0.vlp").string(), haploid_project("Large blocks", 3, 20, 40));
  EXPECT_EQ(run_velsumstat(dir, {"x0.vlp", "out.txt"}).status, 0);
  EXPECT_GT(fs::file_size(dir / "l_d_val.sum"), 2 * 65536u);
  std::map<std::string, std::string> blocks;
  for (const char* table : kLargeBlockTables) {
    const std::vector<std::string> found = table_blocks(dir / table);
    EXPECT_EQ(found.size(), 1u) << table;
    blocks[table] = found.empty() ? "" : found.front();
  }
  return blocks;
}

// Four runs of one folder reach the tables at once, their blocks far larger
// than what waits in memory: each table holds each run's block whole, in one
// piece, its records naming its project alone.
TEST_F(SideFiles, ConcurrentRunsLeaveTheirLargeBlocksWhole) {
  const std::map<std::string, std::string> alone = large_blocks_alone(dir_ / "alone");
  const fs::path together = dir_ / "together";
  fs::create_directories(together);
  prepare(together, kLargeBlockSettings, kLargeBlockFlags);
  std::vector<Started> runs;
  {
    // The runs are let in together once all four wait at the first table.
    TableLock held(together / "gen_div.sum");
    for (int i = 0; i < 4; ++i) {
      const std::string name = "x" + std::to_string(i) + ".vlp";
      write_text((together / name).string(), haploid_project("Large blocks", 3, 20, 40));
      runs.push_back(start_velsumstat(together, {name, "out.txt"}));
    }
    EXPECT_TRUE(held.wait_for_waiters(4));
  }
  for (const Started& s : runs) EXPECT_EQ(finish_velsumstat(s).status, 0);
  for (const char* table : kLargeBlockTables) {
    std::vector<std::set<std::string>> names;
    const std::vector<std::string> blocks = table_blocks(together / table, &names);
    EXPECT_EQ(blocks, std::vector<std::string>(4, alone.at(table))) << table;
    std::set<std::string> projects;
    for (const std::set<std::string>& n : names) {
      EXPECT_LE(n.size(), 1u) << table;
      projects.insert(n.begin(), n.end());
    }
    if (table == std::string("l_d_val.sum")) {
      EXPECT_EQ(projects, (std::set<std::string>{"x0", "x1", "x2", "x3"}));
    }
  }
}

// A run stopped by SIGTERM while it waits for a table another run is
// writing ends at once and writes nothing: no block, no summary line, and
// no table it made meanwhile, so that it may be run again.
TEST_F(SideFiles, RunStoppedWhileItWaitsForTheTablesWritesNothing) {
  const fs::path dir = dir_ / "stopped";
  fs::create_directories(dir);
  prepare(dir, kLargeBlockSettings, kLargeBlockFlags);
  write_text((dir / "x0.vlp").string(), haploid_project("Large blocks", 3, 20, 40));
  Started run;
  {
    // The first table its blocks go to.
    TableLock held(dir / "gen_div.sum");
    run = start_velsumstat(dir, {"x0.vlp", "out.txt"});
    ASSERT_TRUE(held.wait_for_waiters(1));
    ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
    int signal = 0;
    EXPECT_EQ(finish_velsumstat(run, &signal).status, -1);
    EXPECT_EQ(signal, SIGTERM);
  }
  EXPECT_EQ(read_text((dir / "gen_div.sum").string()), "");
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  for (const std::string& name : entries(dir))
    EXPECT_TRUE(name == "gen_div.sum" || name == "randseed.txt" || name == "x0.res" || name == "x0.vlp" ||
                name == "vel_run.vls" || name == "ssdefs.txt" || name == "glbstreams.txt")
        << name;
}

// With pairwise distances but no linearised FST or M (as the bundled
// settings have it), the records of slatkin.sum and NM_value.sum are the
// project's path alone: each is a line of its own and goes out with its
// block, even when the run is held at a later table; the tables before it
// are held by the run meanwhile, so that no other run appends to them.
TEST_F(SideFiles, SlowedRunKeepsItsEmptyPairwiseRecordsWithItsBlock) {
  const fs::path examples = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples" / "genotypes";
  for (const char* name : {"genotypes.vlp", "vel_run.vls", "ssdefs.txt"})
    fs::copy_file(examples / name, dir_ / name);
  write_text(dir_.file("glbstreams.txt"), "batch switches\n_PAIRWISE_DIST_\n");
  const std::string block = kBanner + "\tfile_name\n\"genotypes.res/genotypes.vlp\"\t\n";
  Started run;
  {
    TableLock held(dir_ / "NM_value.sum");
    run = start_velsumstat(dir_.path(), {"genotypes.vlp", "out.txt"});
    ASSERT_TRUE(held.wait_for_waiters(1));
    EXPECT_EQ(read_text(dir_.file("slatkin.sum")), "");
    const int other = ::open(dir_.file("slatkin.sum").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
  EXPECT_EQ(finish_velsumstat(run).status, 0);
  EXPECT_EQ(read_text(dir_.file("slatkin.sum")), block);
  EXPECT_EQ(read_text(dir_.file("NM_value.sum")), block);
}

// The temporaries of a run killed before it could remove them, under the
// names a later run of the same process id takes (ids come back, in a
// container at every start), are removed by that run and their names used;
// one that a live process holds is left alone.
TEST_F(SideFiles, TemporariesOfAKilledRunAreRemovedByARunOfTheSameId) {
  prepare(dir_.path(), "TaskNumber=1\nXMLOutput=1\nComputeAllAlleleFreqs=1\n");
  write_text(dir_.file("p.vlp"), haploid_project("Tables", 2, 4, 6, false));
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  ChildSetup setup;
  setup.waitFd = gate[0];
  setup.gateFd = gate[1];
  const Started run = start_velsumstat(dir_.path(), {"p.vlp", "out.txt"}, setup);
  ::close(gate[0]);
  const std::string part = ".velsumstat.part" + std::to_string(run.pid) + "_";
  // Every name the run may try is taken, the first by a live process.
  TableLock live(dir_ / (part + "0"));
  live.append("live\n");
  for (int n = 1; n < 100; ++n) write_text(dir_.file(part + std::to_string(n)), "left\n");
  const std::string runFile = "vel_run_" + std::to_string(run.pid) + ".txt";
  write_text(dir_.file(runFile), "left\n");
  ::close(gate[1]);
  const Outcome o = finish_velsumstat(run);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(read_text(dir_.file("AllAlleleFreqs.txt")).starts_with("Locus_1\t")) << o.err;
  EXPECT_EQ(read_text(dir_.file(part + "0")), "live\n");
  EXPECT_FALSE(fs::exists(dir_ / (part + "1")));
  EXPECT_FALSE(fs::exists(dir_ / runFile));
}

// The seed file is replaced by a new one, never rewritten in place, so that
// runs of one folder writing it at once leave one whole line.
TEST_F(SideFiles, SeedFileIsReplacedWhole) {
  prepare(dir_.path(), "TaskNumber=1\nXMLOutput=1\n");
  write_text(dir_.file("p.vlp"), haploid_project("Seed", 2, 4, 6, false));
  write_text(dir_.file("randseed.txt"), std::string(200, 'e') + "\n");
  std::ifstream before(dir_.file("randseed.txt"));
  ASSERT_EQ(run_velsumstat(dir_.path(), {"p.vlp", "out.txt"}).status, 0);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>()),
            std::string(200, 'e') + "\n");
  EXPECT_TRUE(std::regex_match(read_text(dir_.file("randseed.txt")),
                               std::regex("Random number generator initialized with lidum=-?[0-9]+\n")));
}

}  // namespace
