// Biosys conversions through the run-wide project: the three layouts read
// back, a genotypic project written and read back.
#include <gtest/gtest.h>

#include <string>

#include "driver/translation_support.h"

namespace {

using vs_test::kDiploid;
using vs_test::kMicrosat;
using vs_test::Translating;

TEST_F(Translating, BiosysFilesBecomeProjectsTheReadersTake) {
  // The name fills columns 1 to 7 and 3X plus 1X skip four more, so the first allele pair sits in
  // columns 12 and 13. The lone ? of i2 must come back as one missing allele, B/?.
  write_file("genotypes.bio",
             "Genotypes\nNOTU=1, NLOC=2\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,2(1X,A1,A1))\nwest\n"
             "i1         AC BB\ni2         CC B?\nNEXT\n");
  // Each data line is one locus with a count after each genotype: AB 2, CC 1 and AA 1, BB 2 both
  // add up to three individuals. They are dealt out in order, so ind2 joins the second AB to the
  // first BB.
  write_file("counts.bio",
             "Counts\nNOTU=1, NLOC=2\nSTEP DATA\nDATYP=2\n(2X,2(1X,A1,A1,1X,I2))\nfirst\n   AB  2 CC  1\n"
             "   AA  1 BB  2\n");
  // F4.3 supplies the decimal point, so 250 reads as 0.250; of the 4 individuals that makes 1 AB,
  // and 750 makes 3 CC.
  write_file("freqs.bio",
             "Freq\nNOTU=1, NLOC=1\nSTEP DATA\nDATYP=3\n(1X,1(1X,A1,A1,1X,F4.3))\npop\n        4\n"
             "  AB  250 CC  750\n");
  for (const char* name : {"genotypes", "counts", "freqs"})
    ASSERT_EQ(convert("Biosys", std::string(name) + ".bio", "Velmora", std::string(name) + ".vlp"), 1)
        << name << "\n" << log_text();
  ASSERT_EQ(read_back("genotypes.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\ni1: A/C B/B\ni2: C/C B/?\n");
  ASSERT_EQ(read_back("counts.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\nind1: A/B A/A\nind2: A/B B/B\nind3: C/C B/B\n");
  ASSERT_EQ(read_back("freqs.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\nind1: A/B\nind2: C/C\nind3: C/C\nind4: C/C\n");
}

// The exact text is compared, so padding counts too, such as the blank that ends the locus line.
TEST_F(Translating, ProjectsWrittenAsBiosys) {
  write_file("diploid.vlp", kDiploid);
  ASSERT_EQ(convert("Velmora", "diploid.vlp", "Biosys", "diploid.bio"), 1) << log_text();
  // Alleles one character wide; NALL counts the alleles of each locus but
  // its first (the blank of recessive data): 2 + 3.
  EXPECT_EQ(text("diploid.bio"),
            "Diploid standard\nNOTU=1, NLOC=2, NALL=5, CRT;\n(2(1X,A7))\nLOCI00 LOCI01 \n\nSTEP DATA:\n"
            "DATYP=1,ALPHA\n(A7,3X,2(1X,A1,A1))\n0   only            \ni1         AC BB\ni1         AC BB\n"
            "i2         CA ?D\nNEXT\nEND;\n");
}

TEST_F(Translating, GenotypesRoundTripThroughBiosys) {
  for (const auto& [name, project] : {std::pair<std::string, std::string>{"diploid", kDiploid},
                                      std::pair<std::string, std::string>{"microsat", kMicrosat}}) {
    SCOPED_TRACE(name);
    write_file(name + ".vlp", project);
    ASSERT_EQ(read_back(name + ".vlp"), 1) << log_text();
    // Kept before converting, because genotypes takes no project argument and the listing after
    // the last read_back has to be compared with this one.
    const std::string before = genotypes(false);
    ASSERT_EQ(convert("Velmora", name + ".vlp", "Biosys", name + ".bio"), 1) << log_text();
    ASSERT_EQ(convert("Biosys", name + ".bio", "Velmora", name + "_back.vlp"), 1) << log_text();
    ASSERT_EQ(read_back(name + "_back.vlp"), 1) << log_text();
    EXPECT_EQ(genotypes(false), before);
  }
}

}  // namespace
