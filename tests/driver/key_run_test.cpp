// Runs of one small project of each data type, with missing data, with the
// haplotype key (InferHaplotypeDefinitionFromDistanceMatrix) on and off:
// only what counts haplotypes may differ, and K counts the classes of the
// documented rule, computed here from the data alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

// One line of a sample: label, copies, the loci as written.
struct Line {
  std::string label;
  int copies;
  std::vector<std::string> loci;
  std::vector<std::string> second;  // the other chromosome of a genotype
};
struct Sample {
  std::string name;
  std::vector<Line> lines;
};
struct Case {
  const char* name;
  const char* dataType;
  bool separated;
  bool genotypic;
  std::vector<Sample> samples;
  char missing = '?';
  // Weights of transitions, transversions and indels, in the settings too.
  double ts = 1, tv = 1, del = 1;
};

std::vector<std::string> chars(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}
Line line(const std::string& label, int copies, const std::string& text, bool separated,
          const std::string& second = "") {
  return {label, copies, separated ? words(text) : chars(text),
          second.empty() ? std::vector<std::string>{} : (separated ? words(second) : chars(second))};
}

std::string project_text(const Case& c) {
  std::string t = "[Profile]\nTitle=\"key\"\nNbSamples=" + std::to_string(c.samples.size()) + "\nDataType=" +
                  c.dataType + "\nGenotypicData=" + (c.genotypic ? "1\nGameticPhase=1" : "0") +
                  "\nLocusSeparator=" + (c.separated ? "WHITESPACE" : "NONE") + "\nMissingData='" + c.missing +
                  "'\n[Data]\n[[Samples]]\n";
  const char* joiner = c.separated ? " " : "";
  auto join = [&](const std::vector<std::string>& loci) {
    std::string s;
    for (std::size_t k = 0; k < loci.size(); ++k) s += (k ? joiner : "") + loci[k];
    return s;
  };
  for (const Sample& s : c.samples) {
    int size = 0;
    for (const Line& l : s.lines) size += l.copies * (c.genotypic ? 2 : 1);
    t += "SampleName=\"" + s.name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n";
    for (const Line& l : s.lines) {
      t += l.label + " " + std::to_string(l.copies) + " " + join(l.loci) + "\n";
      if (c.genotypic) t += "   " + join(l.second) + "\n";
    }
    t += "}\n";
  }
  return t + "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"" + c.samples[0].name + "\"\n}\nGroup={\n\"" +
         c.samples[1].name + "\"\n\"" + c.samples[2].name + "\"\n}\n";
}

// The bases a DNA symbol stands for (IUPAC); empty for the gap and for
// symbols that stand for none (missing data).
std::string bases_of(char c) {
  switch (c) {
    case 'A': case 'C': case 'G': case 'T': return std::string(1, c);
    case 'R': return "AG";
    case 'Y': return "CT";
    case 'M': return "AC";
    case 'K': return "GT";
    case 'S': return "CG";
    case 'W': return "AT";
    case 'H': return "ACT";
    case 'B': return "CGT";
    case 'V': return "ACG";
    case 'D': return "AGT";
    case 'N': return "ACGT";
    default: return "";
  }
}

// Whether two DNA symbols differ under a count of differences with these
// weights: a gap against a symbol standing for bases is an indel; two
// symbols whose bases do not overlap differ by a transition (A-G, C-T),
// a transversion, or a kind left open (counted at the smaller weight);
// a kind of weight 0 counts nothing.
bool dna_symbols_differ(char a, char b, const Case& c) {
  const std::string x = bases_of(a);
  const std::string y = bases_of(b);
  if (a == '-' || b == '-') return a != b && !(a == '-' ? y : x).empty() && c.del > 0;
  if (x.empty() || y.empty() || x.find_first_of(y) != std::string::npos) return false;
  bool transition = false;
  bool transversion = false;
  for (char p : x)
    for (char q : y) {
      const bool purines = (p == 'A' || p == 'G') == (q == 'A' || q == 'G');
      (purines ? transition : transversion) = true;
    }
  if (transition && transversion) return c.ts > 0 && c.tv > 0;
  return transition ? c.ts > 0 : c.tv > 0;
}

// The number of classes of each sample and group by the documented rule:
// loci with at most `level` of the project's copies missing are compared;
// two definitions lie at distance 0 where no compared locus tells them
// apart: sequences by the count of differences of the settings, other
// data where both hold an allele and the alleles differ; in list order
// each joins the first class all of whose members lie at 0 from it, or
// opens one.
std::vector<int> classes_by_rule(const Case& c, double level, const std::vector<std::vector<int>>& groups) {
  std::vector<const Line*> defs;
  for (const Sample& s : c.samples)
    for (const Line& l : s.lines) defs.push_back(&l);
  const std::size_t L = defs.front()->loci.size();
  const std::string none(1, c.missing);
  double total = 0.0;
  std::vector<double> missing(L, 0.0);
  for (const Line* d : defs) {
    total += d->copies;
    for (std::size_t k = 0; k < L; ++k)
      if (d->loci[k] == none) missing[k] += d->copies;
  }
  const bool dna = std::string(c.dataType) == "DNA";
  auto differ = [&](const std::string& a, const std::string& b) {
    if (dna) return dna_symbols_differ(a[0], b[0], c);
    return a != none && b != none && a != b;
  };
  auto zero = [&](const Line* a, const Line* b) {
    for (std::size_t k = 0; k < L; ++k)
      if (missing[k] / total <= level && differ(a->loci[k], b->loci[k])) return false;
    return true;
  };
  std::vector<std::vector<const Line*>> classes;
  std::map<const Line*, int> classOf;
  for (const Line* d : defs) {
    int chosen = -1;
    for (std::size_t k = 0; k < classes.size() && chosen < 0; ++k) {
      bool all = true;
      for (const Line* m : classes[k]) all = all && zero(d, m);
      if (all) chosen = static_cast<int>(k);
    }
    if (chosen < 0) {
      chosen = static_cast<int>(classes.size());
      classes.emplace_back();
    }
    classes[static_cast<std::size_t>(chosen)].push_back(d);
    classOf[d] = chosen;
  }
  std::vector<int> counts;
  for (const Sample& s : c.samples) {
    std::set<int> in;
    for (const Line& l : s.lines) in.insert(classOf[&l]);
    counts.push_back(static_cast<int>(in.size()));
  }
  for (const std::vector<int>& g : groups) {
    std::set<int> in;
    for (int s : g)
      for (const Line& l : c.samples[static_cast<std::size_t>(s)].lines) in.insert(classOf[&l]);
    counts.push_back(static_cast<int>(in.size()));
  }
  return counts;
}

const char* const kColumns =
    "GROUP_LEVEL\nPOP_LEVEL\nALL_K\nALLSD_K\nMEAN_K\nSD_K\nTOT_K\nALL_H\nALLSD_H\nMEAN_H\nSD_H\nTOT_H\nALL_S\n"
    "PRIVATE_S\nMEAN_S\nTOT_S\nALL_TAJIMAD\nMEAN_TAJIMAD\nALL_FUFS\nMEAN_FUFS\nALL_PI\nMEAN_PI\nALL_GW\nALLSD_GW\n"
    "MEAN_GW\nTOT_GW\nALL_NGW\nMEAN_NGW\nALL_RANGE\nMEAN_RANGE\nTOT_RANGE\nMEAN_ALL_DPRIME\nMEAN_ALL_R2\n"
    "ALL_ADJ_DPRIME\nALL_ADJ_R2\nGLOBAL_FSTAT\nPAIRWISE_FST\nPAIRWISE_PI\n";
const char* const kBatchFiles =
    "batch\n_GENE_DIVERSITY_\n_MOLECULAR_DIVERSITY_\n_MISMATCH_\n_THETA_\n_LINKAGE_DISEQUILIBRIUM_\n_TAJIMA_\n"
    "_FU_FS_\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n_PAIRWISE_DIST_\n_AMOVA_RES_\n_ALLELE_FREQS_\n";
// Standard indices, molecular diversity, mismatch, linkage, Tajima, the
// Ewens-based tests, AMOVA, pairwise FST and Fu's Fs, nothing simulated.
const char* const kTasks =
    "TaskNumber=26583\nComputeSumStatsWithinGroups=1\nAllowedLevelOfMissingData=0.2\nComputeTheta=15\n"
    "NumSimulFuTest=0\nNumIterationsNeutralityTests=0\nMakeExactTestLD=0\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n"
    "ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=0\nComputePairwiseFST=1\nNumPermutationsFST=0\n"
    "PrintMissIntermatchs=1\nMismatchDemogExp=0\nMismatchSpatialExp=0\n";

bool counts_haplotypes(const std::string& column) {
  for (const char* prefix : {"K_", "Ksd_", "H_", "Hsd_", "FS_", "mean_K", "sd_K", "mean_H", "sd_H", "mean_FS"})
    if (column.rfind(prefix, 0) == 0 || column.rfind(std::string("gr_") + prefix, 0) == 0) return true;
  return false;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find('\t', from)) != std::string::npos; from = at + 1)
    out.push_back(line.substr(from, at - from));
  if (from < line.size()) out.push_back(line.substr(from));
  return out;
}

// A batch file with what counts haplotypes taken out: the Ewens-based files
// and Fu's Fs wholly; the haplotype count, the original count and the gene
// diversity of gen_div.sum (their header names, the original count present
// with the key only); theta(Hom) and theta(k) of theta.sum.
std::string as_read_part(const std::string& name, const std::string& text) {
  if (name == "ewens.sum" || name == "chakra.sum" || name == "fu_fs.sum") return {};
  std::istringstream in(text);
  std::string out;
  std::vector<std::string> header;
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> f = fields(l);
    if (!f.empty() && f[0] == "file_name") header = f;
    if (l.empty() || l[0] != '"') {
      out += l + "\n";
      continue;
    }
    if (name == "theta.sum") {
      for (std::size_t i = 2; i + 1 < f.size(); i += 2)
        if (f[i + 1] != "(Hom)" && f[i + 1] != "(k)") out += f[i] + f[i + 1] + " ";
    } else if (name == "gen_div.sum") {
      std::vector<std::string> h;
      for (const std::string& x : header)
        if (f.size() == header.size() || x != "[orig_nb_haplotypes]") h.push_back(x);
      for (std::size_t i = 0; i < f.size() && i < h.size(); ++i)
        if (h[i] != "nb_haplotypes" && h[i] != "[orig_nb_haplotypes]" && h[i] != "gene_diversity") out += f[i] + " ";
    } else {
      out += l;
    }
    out += "\n";
  }
  return out;
}

struct KeyOutputs {
  std::map<std::string, std::string> summary;
  std::map<std::string, std::string> batches;
};

KeyOutputs run_case(const Case& c, int key) {
  TempDir dir;
  write_text(dir.file("p.vlp"), project_text(c));
  std::ostringstream weights;
  weights << "TransitionWeight=" << c.ts << "\nTranversionWeight=" << c.tv << "\nDeletionWeight=" << c.del << "\n";
  write_text(dir.file("vel_run.vls"), std::string(kTasks) + weights.str() +
                                          "InferHaplotypeDefinitionFromDistanceMatrix=" + std::to_string(key) + "\n" +
                                          read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), kColumns);
  write_text(dir.file("glbstreams.txt"), kBatchFiles);
  const Outcome o = run_velsumstat(dir.path(), {"p.vlp", "out.txt", "0", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  KeyOutputs r;
  std::istringstream out(read_text(dir.file("out.txt")));
  std::string head, values;
  std::getline(out, head);
  std::getline(out, values);
  const std::vector<std::string> h = fields(head), v = fields(values);
  EXPECT_EQ(h.size(), v.size());
  for (std::size_t i = 0; i < h.size() && i < v.size(); ++i) r.summary[h[i]] = v[i];
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".sum")
      r.batches[e.path().filename().string()] = read_text(e.path().string());
  return r;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // DNA with gaps, ambiguity codes and missing data.
  all.push_back({"DNA", "DNA", false, false,
                 {{"s1", {line("a1", 2, "ACGT-ACGTA", false), line("a2", 1, "ACGTRAC?TA", false),
                          line("a3", 1, "AC?T-ACGTA", false), line("a4", 2, "ACTT-ACGTC", false)}},
                  {"s2", {line("b1", 3, "ACGT-ACGTA", false), line("b2", 1, "ACG?-ACGTC", false),
                          line("b3", 1, "TCGTAACGTA", false)}},
                  {"s3", {line("c1", 2, "ACTT-ACGT?", false), line("c2", 2, "ACGTNACGTA", false)}}}});
  // Ambiguity codes against the bases they allow: R with A or G, N with
  // any base, S with C or G, M with A or C, Y with C or T.
  all.push_back({"DNA ambiguity codes", "DNA", false, false,
                 {{"s1", {line("a1", 2, "ACGTTACGTA", false), line("a2", 1, "RCGTTACGTA", false),
                          line("a3", 1, "ACGTTACNTA", false), line("a4", 2, "GCGTTACGTA", false)}},
                  {"s2", {line("b1", 2, "ACGTYACGTA", false), line("b2", 1, "ACSTTACGTA", false),
                          line("b3", 2, "ACGTTACGTC", false)}},
                  {"s3", {line("c1", 1, "RCGTTACGTC", false), line("c2", 2, "ACGTTMCGTA", false)}}}});
  // A gap read as missing data is still an indel against a base (sites 5
  // and 10 miss data in 2 of 13 copies, within the level); X is no base.
  Case gaps{"DNA gaps as missing data", "DNA", false, false,
            {{"s1", {line("a1", 2, "ACGT-ACGTA", false), line("a2", 1, "ACGTAACGTA", false),
                     line("a3", 1, "ACXTAACGTA", false), line("a4", 1, "ACGTAACGT-", false)}},
             {"s2", {line("b1", 2, "ACGTAACGTA", false), line("b2", 2, "ACNTAACGTC", false)}},
             {"s3", {line("c1", 1, "ACGTAACGTC", false), line("c2", 3, "ACGTAACNTA", false)}}}};
  gaps.missing = '-';
  all.push_back(gaps);
  // Transitions and indels of weight 0 tell no sequences apart.
  Case weights{"DNA weights of 0", "DNA", false, false,
               {{"s1", {line("a1", 2, "ACGTAACGTA", false), line("a2", 1, "GCGTAACGTA", false),
                        line("a3", 1, "ACGT-ACGTA", false), line("a4", 2, "ACTTAACGTA", false)}},
                {"s2", {line("b1", 2, "ACGTAACGTC", false), line("b2", 1, "ACGTAACATA", false)}},
                {"s3", {line("c1", 2, "ACGTAACGTC", false), line("c2", 1, "ATGTAACGTA", false)}}}};
  weights.ts = 0;
  weights.del = 0;
  all.push_back(weights);
  all.push_back({"RFLP", "RFLP", false, false,
                 {{"s1", {line("a1", 2, "0110100", false), line("a2", 1, "01?0100", false), line("a3", 2, "0100100", false)}},
                  {"s2", {line("b1", 2, "0110100", false), line("b2", 2, "0?10110", false)}},
                  {"s3", {line("c1", 3, "1110100", false), line("c2", 1, "0110?00", false)}}}});
  all.push_back({"microsatellites", "MICROSAT", true, false,
                 {{"s1", {line("a1", 1, "100 ? 130 200", true), line("a2", 2, "100 110 130 204", true),
                          line("a3", 3, "102 116 132 200", true)}},
                  {"s2", {line("b1", 2, "100 110 ? 204", true), line("b2", 2, "104 110 130 208", true),
                          line("b3", 1, "100 110 130 204", true)}},
                  {"s3", {line("c1", 1, "102 116 132 ?", true), line("c2", 2, "100 112 130 204", true)}}}});
  all.push_back({"standard", "STANDARD", true, false,
                 {{"s1", {line("a1", 2, "a x1 b", true), line("a2", 1, "a ? b", true), line("a3", 2, "c x2 b", true)}},
                  {"s2", {line("b1", 1, "a x2 ?", true), line("b2", 3, "c x2 b", true)}},
                  {"s3", {line("c1", 2, "a x1 b", true), line("c2", 1, "? x1 a", true)}}}});
  all.push_back({"diploid DNA", "DNA", false, true,
                 {{"s1", {line("i1", 1, "ACGTA", false, "AC?TA"), line("i2", 1, "ACTTA", false, "ACGTC")}},
                  {"s2", {line("j1", 1, "ACGTA", false, "ACGT?"), line("j2", 1, "TCGTA", false, "ACTTA")}},
                  {"s3", {line("k1", 1, "AC?TC", false, "ACGTA")}}}});
  return all;
}

TEST(KeyRun, OnlyWhatCountsHaplotypesChangesWithTheKey) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const KeyOutputs off = run_case(c, 0);
    const KeyOutputs on = run_case(c, 1);
    ASSERT_FALSE(off.summary.empty());
    EXPECT_EQ(off.summary.size(), on.summary.size());
    int joined = 0;  // haplotypes the key joins over the samples
    for (const auto& [column, value] : off.summary) {
      if (counts_haplotypes(column)) {
        if (column.rfind("K_", 0) == 0) joined += std::stoi(value) - std::stoi(on.summary.at(column));
        continue;
      }
      EXPECT_EQ(on.summary.at(column), value) << column;
    }
    EXPECT_GT(joined, 0);
    EXPECT_GE(off.batches.size(), 10u);
    for (const auto& [name, text] : off.batches) {
      ASSERT_TRUE(on.batches.count(name)) << name;
      EXPECT_EQ(as_read_part(name, on.batches.at(name)), as_read_part(name, text)) << name;
    }
    if (c.genotypic) continue;
    // K of the samples and of the groups ({s1}, {s2, s3}) with the key.
    const std::vector<int> k = classes_by_rule(c, 0.2, {{0}, {1, 2}});
    for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(on.summary.at("K_" + std::to_string(s + 1)), std::to_string(k[s]));
    for (std::size_t g = 0; g < 2; ++g)
      EXPECT_EQ(on.summary.at("gr_K_" + std::to_string(g + 1)), std::to_string(k[3 + g]));
  }
}

}  // namespace
