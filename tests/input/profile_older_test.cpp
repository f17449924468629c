// The [Profile] section of the older token form: the section reader and the
// value reader of every keyword, with their defaults and messages.
#include <gtest/gtest.h>

#include <string>

#include "config/glbobj.h"
#include "input/profile.h"
#include "support/log_fixture.h"

namespace {

// Drives the section reader and the single value readers from strings. Most results land in
// profile_, which is new for each test; DataType and LocusSeparator are static and shared by all
// ProfileSettings objects.
class OlderProfile : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    // Reset because the static values would otherwise carry over from whichever test ran before.
    ProfileSettings::DataType = STANDARD;
    ProfileSettings::LocusSeparator = '\0';
  }

  // Reads `value` (the text after the keyword's '=') as the value of `keyword`.
  bool read(const char* keyword, const std::string& value) {
    auto in = stream_of(value);
    return profile_.read_profile_id_content(in, keyword);
  }

  // Whether the numbered message was logged after the log held `from` characters.
  bool logged_after(std::size_t from, const std::string& where, int msgNo) const {
    const std::string entry = "from function \"" + where + "\" : " + E.message_text(msgNo).str() + "\n";
    return log_text().find(entry, from) != std::string::npos;
  }

  ProfileSettings profile_;
};

TEST_F(OlderProfile, SectionIsReadUpToTheNextSection) {
  // Keywords may share a line, as Title and NbSamples do, and a comment may follow a value.
  auto in = stream_of(
      "# head\n[Profile]\n  Title=\"Two lakes\" NbSamples=2\n  DataType=MICROSAT GenotypicData=1\n"
      "  GameticPhase=0 # unknown\n  LocusSeparator=WHITESPACE MissingData='-'\n  NbLoci=3\n"
      "  LociLabels={L1 L2 L3}\n  Frequency=REL RecessiveData=Y RecessiveAllele=\"nul\"\n"
      "  FrequencyThreshold=0.5 EpsilonValue=1e-6\n[Data]\n");
  ASSERT_TRUE(profile_.get_profile_settings(in));
  EXPECT_EQ(profile_.Title, "Two lakes");
  EXPECT_EQ(profile_.NbSamples, 2);
  EXPECT_EQ(ProfileSettings::DataType, MICROSAT);
  EXPECT_EQ(profile_.GenotypicData, 1);
  EXPECT_EQ(profile_.GameticPhase, 0);
  EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
  EXPECT_EQ(profile_.MissingData, '-');
  ASSERT_EQ(profile_.LociLabels.size(), 3u);
  EXPECT_EQ(profile_.LociLabels[2], "L3");
  EXPECT_EQ(profile_.Frequency, 1);
  EXPECT_EQ(profile_.RecessiveData, 1);
  EXPECT_EQ(profile_.RecessiveAllele, "nul");
  EXPECT_DOUBLE_EQ(profile_.FrequencyThreshold, 0.5);
  // The tolerance is a millionth of a millionth of the expected value; a looser absolute one could
  // let a wrong small number pass.
  EXPECT_NEAR(profile_.EpsilonValue, 1e-6, 1e-18);
  // The stream stands at the next section.
  EXPECT_EQ(in.peek(), '[');
}

TEST_F(OlderProfile, SectionRefusesUnknownKeywords) {
  // Message 98 can come from two places. A word that is no keyword at all is refused by the
  // section reader; a word known elsewhere gets past it and is refused one step later, so the
  // function name in the entry is what tells them apart.
  auto misspelled = stream_of("[Profile]\n  Titel=\"x\"\n");
  EXPECT_FALSE(profile_.get_profile_settings(misspelled));
  EXPECT_TRUE(logged("ProfileSettings::get_profile_settings(ifstream& ifs", 98));

  // A keyword of another section is refused by the dispatcher.
  auto structure = stream_of("[Profile]\n  NbSamples=1\n  StructureName=\"s\"\n");
  EXPECT_FALSE(profile_.get_profile_settings(structure));
  EXPECT_TRUE(logged("ProfileSettings::read_profile_id_content()", 98));
}

TEST_F(OlderProfile, MissingSectionFails) {
  auto in = stream_of("[Data]\n");
  EXPECT_FALSE(profile_.get_profile_settings(in));
  // A missing section makes the read fail, but not as an unknown keyword.
  EXPECT_FALSE(logged("ProfileSettings::get_profile_settings(ifstream& ifs", 98));
}

TEST_F(OlderProfile, CountsOfSamplesAndGroups) {
  struct Case {
    const char* keyword;
    const char* value;
    bool ok;
    int message;  // 0: none
  };
  // Samples start at 0 and groups run from 1 to 1000. For samples, text that is no number (94) and
  // a negative number (95) have separate messages; for groups, an empty value gives 96 and each
  // number out of range gives 97.
  const Case cases[] = {
      {"nbsamples", "0", true, 0},     {"nbsamples", "-1", false, 95}, {"nbsamples", "x", false, 94},
      {"nbgroups", "1000", true, 0},   {"nbgroups", "0", false, 97},   {"nbgroups", "1001", false, 97},
      {"nbgroups", "-1", false, 97},   {"nbgroups", "", false, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
    const std::size_t from = log_text().size();
    EXPECT_EQ(read(c.keyword, c.value), c.ok);
    // Checked both ways: a row without a message must leave the log exactly as long as it was.
    EXPECT_EQ(c.message != 0, log_text().size() > from);
    if (c.message) {
      EXPECT_TRUE(logged_after(from, "ProfileSettings::read_profile_id_content()", c.message));
    }
  }
  // Refused values must not replace accepted ones: 1000 was read in the first group row and has to
  // survive the four refusals after it.
  EXPECT_EQ(profile_.NbSamples, 0);
  EXPECT_EQ(profile_.NbGroups, 1000);
}

TEST_F(OlderProfile, FlagsFallBackToTheirDefaults) {
  // A number that is not a valid flag is forgiven: the call succeeds, logs a message and leaves
  // the default, 1 for GameticPhase and 0 for GenotypicData. Text that is no number, or no text at
  // all, makes the call fail.
  EXPECT_TRUE(read("gameticphase", "2"));
  EXPECT_EQ(profile_.GameticPhase, 1);
  EXPECT_TRUE(logged("ProfileSettings::read_GameticPhase()", 89));

  EXPECT_TRUE(read("genotypicdata", "3"));
  EXPECT_EQ(profile_.GenotypicData, 0);
  EXPECT_TRUE(logged("ProfileSettings::read_GenotypicData()", 74));
  EXPECT_FALSE(read("genotypicdata", "x"));
  EXPECT_TRUE(logged("ProfileSettings::read_GenotypicData()", 73));

  EXPECT_FALSE(read("individuallevel", ""));
  EXPECT_TRUE(logged("ProfileSettings::read_IndividualLevel()", 83));
  EXPECT_TRUE(read("interleave", "1"));
  EXPECT_EQ(profile_.Interleave, 1);
}

TEST_F(OlderProfile, ThresholdsAreRefusedOutsideTheirRange) {
  EXPECT_FALSE(read("frequencythreshold", "1e-17"));
  EXPECT_DOUBLE_EQ(profile_.FrequencyThreshold, 1e-5);
  EXPECT_TRUE(logged("ProfileSettings::read_freq_threshold()", 91));
  // The lower bound is itself outside the range: 1e-16 is refused just as 1e-17 is.
  EXPECT_FALSE(read("frequencythreshold", "1e-16"));
  EXPECT_TRUE(read("frequencythreshold", "0.5"));
  EXPECT_DOUBLE_EQ(profile_.FrequencyThreshold, 0.5);

  // For epsilon the value 1 is already too large, and 1e-7 is what the field holds afterwards.
  EXPECT_FALSE(read("epsilonvalue", "1"));
  EXPECT_DOUBLE_EQ(profile_.EpsilonValue, 1e-7);
  EXPECT_TRUE(logged("ProfileSettings::read_eps_val", 92));
}

TEST_F(OlderProfile, NumberOfLoci) {
  EXPECT_TRUE(read("nbloci", "4\n"));
  EXPECT_EQ(profile_.NbLoci, 4);
  EXPECT_TRUE(read("nbloci", " 4\n"));  // a blank may not stand before the digits
  EXPECT_EQ(profile_.NbLoci, 0);
  EXPECT_TRUE(logged("ProfileSettings::read_NbLoci()", 81));
  EXPECT_TRUE(read("nbloci", "\t7\n"));
  EXPECT_EQ(profile_.NbLoci, 7);
  // 11 is turned down without failing the call. The field goes to 0 and does not keep the 7 read
  // just before.
  EXPECT_TRUE(read("nbloci", "11\n"));
  EXPECT_EQ(profile_.NbLoci, 0);
}

TEST_F(OlderProfile, LocusLabels) {
  // NbLoci says how many labels to expect, so it has to be set before the list is read.
  profile_.NbLoci = 3;
  EXPECT_TRUE(read("locilabels", " {a b c}\nnext"));
  ASSERT_EQ(profile_.LociLabels.size(), 3u);
  EXPECT_EQ(profile_.LociLabels[0], "a");
  EXPECT_EQ(profile_.LociLabels[2], "c");

  // Labels on their own lines, the brace alone after them.
  EXPECT_TRUE(read("locilabels", "{\n x\n y\n z\n}\n"));
  EXPECT_EQ(profile_.LociLabels[1], "y");

  // The brace closes after two of three labels. The read fails, yet the vector keeps its three
  // places; the last is null and not the "z" of the list before, so old labels do not linger.
  EXPECT_FALSE(read("locilabels", "{a b} c\n"));
  EXPECT_TRUE(logged("ProfileSettings::read_LociLabels()", 76));
  ASSERT_EQ(profile_.LociLabels.size(), 3u);
  EXPECT_EQ(profile_.LociLabels[1], "b");
  EXPECT_TRUE(profile_.LociLabels[2].is_null());

  // With no loci the labels in the braces are passed over without an error and the vector ends up
  // empty.
  profile_.NbLoci = 0;
  EXPECT_TRUE(read("locilabels", "{a b}\n"));
  EXPECT_TRUE(profile_.LociLabels.empty());
}

TEST_F(OlderProfile, LocusSeparator) {
  struct Case {
    const char* value;
    char separator;
    bool warned;
  };
  // A bare ';' is taken but a bare '-' is not; in quotes the '-' is fine. Quoted text must be one
  // character, so "ab" falls back to the blank with a warning. Names of separators may be in mixed
  // case.
  const Case cases[] = {
      {";", ';', false},      {"-", ' ', true},   {"NONE", '\0', false}, {"\"-\"", '-', false},
      {"TAB", '\t', false},   {"WhiteSpace", ' ', false}, {"\\0", '\0', false}, {"'|'", '|', false},
      {"\"ab\"", ' ', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::size_t from = log_text().size();
    // No row expects 'x', so each row proves that the separator was really assigned.
    ProfileSettings::LocusSeparator = 'x';
    EXPECT_TRUE(read("locusseparator", std::string(c.value) + "\n"));
    EXPECT_EQ(ProfileSettings::LocusSeparator, c.separator);
    EXPECT_EQ(logged_after(from, "ProfileSettings::read_LocusSeparator()", 82), c.warned);
  }
}

TEST_F(OlderProfile, WordsAndCharacters) {
  // Case matters for this word: "yes" sets the flag, "Yes" does not.
  EXPECT_TRUE(read("recessivedata", "Yes\n"));
  EXPECT_EQ(profile_.RecessiveData, 0);
  EXPECT_TRUE(read("recessivedata", "yes\n"));
  EXPECT_EQ(profile_.RecessiveData, 1);

  // An allele name of two words is replaced by the default and also switches RecessiveData off
  // again, which the lines above had just set to 1.
  EXPECT_TRUE(read("recessiveallele", "\"two words\"\n"));
  EXPECT_EQ(profile_.RecessiveAllele, RecessiveAlleleDefault);
  EXPECT_EQ(profile_.RecessiveData, 0);
  EXPECT_TRUE(logged("ProfileSettings::read_RecessiveAllele()", 90));

  EXPECT_TRUE(read("locuslisting", "Table\n"));
  EXPECT_EQ(profile_.LocusListing, 0);
  // This check has to stand before "Tabular" is read, since that read logs the same message 80.
  // "Table" and "Tabular" both end at 0, but only the second is an unknown word.
  EXPECT_FALSE(logged("ProfileSettings::read_LocusListing()", 80));
  EXPECT_TRUE(read("locuslisting", "one_by_one\n"));
  EXPECT_EQ(profile_.LocusListing, 1);
  EXPECT_TRUE(read("locuslisting", "Tabular\n"));
  EXPECT_EQ(profile_.LocusListing, 0);
  EXPECT_TRUE(logged("ProfileSettings::read_LocusListing()", 80));

  EXPECT_TRUE(read("missingdata", "'-'\n"));
  EXPECT_EQ(profile_.MissingData, '-');
  // The missing-data character needs its quotes; a bare '-' is replaced by '?'.
  EXPECT_TRUE(read("missingdata", "-\n"));
  EXPECT_EQ(profile_.MissingData, '?');
  EXPECT_TRUE(logged("ProfileSettings::read_MissingData()", 78));

  EXPECT_TRUE(read("frequency", "rel\n"));
  EXPECT_EQ(profile_.Frequency, 1);
  EXPECT_TRUE(read("frequency", "relative\n"));
  EXPECT_EQ(profile_.Frequency, 0);
  EXPECT_TRUE(logged("ProfileSettings::read_Frequency()", 87));

  EXPECT_TRUE(read("datatype", "dna\n"));
  EXPECT_EQ(ProfileSettings::DataType, DNA);
  // DataType is DNA at this point, so ending at STANDARD shows a fallback and not an untouched
  // value.
  EXPECT_TRUE(read("datatype", "PROTEIN\n"));
  EXPECT_EQ(ProfileSettings::DataType, STANDARD);
  EXPECT_TRUE(logged("ProfileSettings::read_DataType()", 75));

  EXPECT_FALSE(read("usedhapllist", "\n"));
  EXPECT_EQ(profile_.UsedHaplList, UsedHaplListDefault);
  // The four blanks are part of the function name as it is logged and must stay in the search
  // text.
  EXPECT_TRUE(logged("    ProfileSettings::read_UsedHaplList()", 77));
}

TEST_F(OlderProfile, DistanceMatrixSwitchHasNoKeyword) {
  auto yes = stream_of("Yes\n");
  EXPECT_TRUE(profile_.read_dist_mat(yes));
  EXPECT_EQ(profile_.GivenDistMat, 0);
  auto other = stream_of("no\n");
  EXPECT_TRUE(profile_.read_dist_mat(other));
  EXPECT_EQ(profile_.GivenDistMat, 1);
  EXPECT_FALSE(read("compdistmatrix", "1\n"));
}

}  // namespace
