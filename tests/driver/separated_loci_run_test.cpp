// Runs of haplotypic microsatellites whose loci are separated by blanks,
// with haplotypes defined by distance: one definition under several labels,
// and definitions that differ only where one misses data, count as one
// haplotype, as the distance matrix between the definitions would tell.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

using vs_test::by_name;
using vs_test::has;
using vs_test::lines_of;

struct Line {
  const char* label;
  int copies;
  const char* alleles;
};

std::string project(const std::vector<Line>& one, const std::vector<Line>& two) {
  auto sample = [](const char* name, const std::vector<Line>& lines) {
    int size = 0;
    std::string data;
    for (const Line& l : lines) {
      size += l.copies;
      data += std::string("\t\t\t") + l.label + " " + std::to_string(l.copies) + " " + l.alleles + "\n";
    }
    return std::string("\t\tSampleName=\"") + name + "\"\n\t\tSampleSize=" + std::to_string(size) +
           "\n\t\tSampleData={\n" + data + "\t\t}\n";
  };
  return "[Profile]\n\tTitle=\"separated\"\n\tNbSamples=2\n\tDataType=MICROSAT\n\tGenotypicData=0\n"
         "\tLocusSeparator=WHITESPACE\n\tMissingData='?'\n[Data]\n\t[[Samples]]\n" +
         sample("one", one) + sample("two", two);
}

struct RunOutcome {
  std::map<std::string, std::string> values;
  std::string document;
};

RunOutcome run(const std::string& text, bool byDistance) {
  TempDir dir;
  write_text(dir.file("p.vlp"), text);
  write_text(dir.file("vel_run.vls"),
             std::string("TaskNumber=3\nXMLOutput=1\nAllowedLevelOfMissingData=0.5\n") +
                 (byDistance ? "InferHaplotypeDefinitionFromDistanceMatrix=1\n" : ""));
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\nALL_H\n");
  const Outcome o = run_velsumstat(dir.path(), {"p.vlp", "out.txt", "0", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = lines_of(read_text(dir.file("out.txt")));
  RunOutcome r;
  if (lines.size() == 2) r.values = by_name(lines[0], lines[1]);
  r.document = read_text(dir.file("p.res/p.xml"));
  return r;
}

// a = 110 120 130 under a1, a2 and a3; m1 = 110 ? 130 at distance 0 from
// it; b = 112 120 130; c1 = 112 122 ? at distance 1 from m1 (first locus)
// and from b, 2 from a. Every locus misses at most 2 of 10 copies.
// Sample one merges a1 (2), a2 (1) and m1 (1) into 4 copies beside b1 (2):
// K 2, H = 6/5 (1 - (16 + 4) / 36) = 0.533333; without the key its four
// lines are four haplotypes: H = 6/5 (1 - (4 + 1 + 1 + 4) / 36) = 0.866667.
// Sample two (a3 1, b2 1, c1 2) has nothing to merge: K 3,
// H = 4/3 (1 - 6/16) = 0.833333.
TEST(SeparatedLociRun, RepeatedAndMissingDefinitionsMergeIntoClasses) {
  const std::string text = project({{"a1", 2, "110 120 130"}, {"a2", 1, "110 120 130"},
                                    {"m1", 1, "110 ? 130"}, {"b1", 2, "112 120 130"}},
                                   {{"a3", 1, "110 120 130"}, {"b2", 1, "112 120 130"}, {"c1", 2, "112 122 ?"}});
  const RunOutcome merged = run(text, true);
  EXPECT_EQ(merged.values, (std::map<std::string, std::string>{
                               {"K_1", "2"}, {"H_1", "0.533333"}, {"K_2", "3"}, {"H_2", "0.833333"}}));
  // The classes of the report: a1 and all at distance 0 from it, then b1
  // with b2; c1, at distance 1 from m1, alone; a class's content (the text
  // after the count, its blank included) from column 31. Then the counts of each class in each sample before the
  // merge, in fields of 5 (the sample names' 3 + 2) after the ids' 2 and 10
  // blanks.
  const std::string& d = merged.document;
  const std::string to31(25, ' ');
  EXPECT_TRUE(has(d, "\n   a1\n   a2\n   m1\n   a3" + to31 + " 110 120 130\n\n   b1\n   b2" + to31 +
                         " 112 120 130\n\n   c1" + to31 + " 112 122 ?\n"));
  auto counts = [](const char* id, const char* one, const char* two) {
    return std::string(id) + std::string(10, ' ') + "    " + one + "   " + "    " + two + "   \n";
  };
  const std::string none(10, ' ');
  EXPECT_TRUE(has(d, "a1" + none + "\na2" + none + "\nm1" + none + "\n" + counts("a3", "4", "1")));
  EXPECT_TRUE(has(d, "b1" + none + "\n" + counts("b2", "2", "1")));
  EXPECT_TRUE(has(d, counts("c1", "0", "2")));

  const RunOutcome apart = run(text, false);
  EXPECT_EQ(apart.values.at("K_1"), "4");
  EXPECT_EQ(apart.values.at("H_1"), "0.866667");
}

// Definitions that missing data leave at the same distance from every
// definition are one haplotype, whichever loci they miss: a = 110 ? 150 and
// b = ? 120 150 lie at 0 from c = ? ? 150, from each other and from
// f = 110 120 150, at 1 from e = 130 140 150. In list order (c, a, b, e,
// a2, b2, e2, f) a and b join c's class, all of whose members they meet at
// 0; e is at 1 from a and opens its own; f, at 0 from c, a and b, joins the
// first class.
// Sample one: c 1 + a 2 + b 1, e 1: K 2, H = 5/4 (1 - 17/25) = 0.4.
// Sample two: a2 1 + b2 3 + f 1, e2 2: K 2, H = 7/6 (1 - 29/49) = 0.47619.
TEST(SeparatedLociRun, DefinitionsAtOneDistanceFromAllMergeAsOne) {
  const std::string text = project({{"c", 1, "? ? 150"}, {"a", 2, "110 ? 150"}, {"b", 1, "? 120 150"},
                                    {"e", 1, "130 140 150"}},
                                   {{"a2", 1, "110 ? 150"}, {"b2", 3, "? 120 150"}, {"e2", 2, "130 140 150"},
                                    {"f", 1, "110 120 150"}});
  const RunOutcome merged = run(text, true);
  EXPECT_EQ(merged.values, (std::map<std::string, std::string>{
                               {"K_1", "2"}, {"H_1", "0.4"}, {"K_2", "2"}, {"H_2", "0.47619"}}));
}

}  // namespace
