/*
 * Checks the lookup of citations by key and the text written for them, as XML or HTML.
 * Constructing a References object prints at once to the given stream; an optional third argument
 * places the citation in a list, and write_references prints several keys in order. The global
 * xmlOutput picks the format, so the fixture saves and restores it.
 */
#include "config/references.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/xml.h"

namespace {

class Citations : public ::testing::Test {
protected:
  // ListForm ends with xmlOutput false, while the test after it expects XML. TearDown runs after a
  // failed check too, so one test's format does not leak into the next.
  void SetUp() override { saved_ = xmlOutput; }
  void TearDown() override { xmlOutput = saved_; }
  bool saved_ = true;
};

const std::string kTajima =
    "Tajima, F. 1989. Statistical method for testing the neutral mutation hypothesis by DNA polymorphism. "
    "Genetics 123: 585-595.";
const std::string kFu =
    "Fu, Y.-X. 1997. Statistical tests of neutrality of mutations against population growth, hitchhiking and "
    "background selection. Genetics 147: 915-925.";

TEST_F(Citations, LookupIsExact) {
  EXPECT_EQ(References::get_reference("Tajima_1989"), kTajima.c_str());
  EXPECT_EQ(References::get_reference("ELB_Ref").view().substr(0, 40), "Excoffier, L., G. Laval and D. Balding. ");
  // Case and a trailing blank both count, and a miss gives a null string, not a near match.
  EXPECT_TRUE(References::get_reference("tajima_1989").is_null());
  EXPECT_TRUE(References::get_reference("Tajima_1989 ").is_null());
  EXPECT_TRUE(References::get_reference("").is_null());
  EXPECT_TRUE(References::get_reference("No_Such_Key").is_null());
}

// Every key an analysis passes must be in the table.
TEST_F(Citations, EveryMethodKeyIsInTheTable) {
  // The lists are named by hand: a new RefKeys list is checked only once it is added here.
  std::vector<std::span<const char* const>> lists = {
      RefKeys::StandardIndices,     RefKeys::StandardIndicesMicrosat, RefKeys::MolecularDiversity,
      RefKeys::Mismatch,            RefKeys::HaplotypeFrequencies,    RefKeys::LinkageDisequilibrium,
      RefKeys::HardyWeinberg,       RefKeys::TajimaD,                 RefKeys::EwensWatterson,
      RefKeys::Chakraborty,         RefKeys::FuFs,                    RefKeys::MinimumSpanningTree,
      RefKeys::MinimumSpanningNetwork, RefKeys::DistanceMethods,      RefKeys::Amova,
      RefKeys::AmovaMicrosat,       RefKeys::PopSpecificFst,          RefKeys::PairwiseDifferences,
      RefKeys::DivergenceTimes,     RefKeys::CoancestryCoefficient,   RefKeys::LinearisedFst,
      RefKeys::DeltaMuSquared,      RefKeys::ExactDifferentiation,    RefKeys::Mantel,
      RefKeys::Assignment,          RefKeys::SpatialExpansion,        RefKeys::SelectionScan,
      RefKeys::GibbsPhase,          RefKeys::EmHaplotypes};
  for (auto list : lists)
    for (const char* key : list) EXPECT_FALSE(References::get_reference(key).is_null()) << key;
}

TEST_F(Citations, SingleForm) {
  std::ostringstream xml;
  References(xml, "Fu");
  EXPECT_EQ(xml.str(), "Reference: </data>\n<Reference>" + kFu + "</Reference>\n<data>\n");
  xmlOutput = false;
  std::ostringstream html;
  References(html, "Fu");
  // An unknown key still gets the heading and an empty pair of tags, so the markup stays balanced.
  References(html, "unknown");
  EXPECT_EQ(html.str(), "Reference: <i>" + kFu + "</i>\nReference: <i></i>\n");
  xmlOutput = true;
  std::ostringstream empty;
  References(empty, "unknown");
  EXPECT_EQ(empty.str(), "Reference: </data>\n<Reference></Reference>\n<data>\n");
}

TEST_F(Citations, ListForm) {
  std::ostringstream xml;
  References(xml, "Tajima_1989", 0);
  References(xml, "Fu", 1);
  References(xml, "Fu", 2);
  References(xml, "Fu", 3);
  // In XML the four calls yield three citations between one closing and one opening data tag; in
  // HTML position 3 prints its citation just as position 0 does.
  EXPECT_EQ(xml.str(), "</data>\n<Reference>" + kTajima + "</Reference>\n<Reference>" + kFu +
                           "</Reference>\n<Reference>" + kFu + "</Reference>\n<data>\n");
  xmlOutput = false;
  std::ostringstream html;
  References(html, "Fu", 0);
  References(html, "Fu", 3);
  EXPECT_EQ(html.str(), "           <i>" + kFu + "</i>\n           <i>" + kFu + "</i>\n");
}

TEST_F(Citations, WriteReferencesFollowsTheListOrder) {
  std::ostringstream two;
  write_references(two, {"Tajima_1989", "Fu"});
  EXPECT_EQ(two.str(), "</data>\n<Reference>" + kTajima + "</Reference>\n<Reference>" + kFu +
                           "</Reference>\n<data>\n");
  // A lone key takes the single form with its heading; two or more take the list form, which has
  // none.
  std::ostringstream one;
  write_references(one, RefKeys::FuFs);
  EXPECT_EQ(one.str(), "Reference: </data>\n<Reference>" + kFu + "</Reference>\n<data>\n");
  std::ostringstream three;
  // Three items exercise a middle entry, and a repeated key is printed each time.
  write_references(three, {"Fu", "Fu", "Fu"});
  EXPECT_EQ(three.str(), "</data>\n<Reference>" + kFu + "</Reference>\n<Reference>" + kFu +
                             "</Reference>\n<Reference>" + kFu + "</Reference>\n<data>\n");
}

}  // namespace
