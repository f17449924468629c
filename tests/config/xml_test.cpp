/*
 * Pins the exact text that the XML tags, headers and anchors produce, comparing whole strings so
 * that a changed blank or line break fails. Tests build a tag, set its attribute fields and call
 * its text methods, or stream a header or anchor into a string. The output switch and the tag time
 * are globals that some tests change, so a fixture saves and restores them around each test.
 */
#include "config/xml.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Keeps the run-wide switch and time of a test from leaking into the next.
class XmlTags : public ::testing::Test {
protected:
  // The values are saved but not reset, so tests that expect "not set yet" and a true switch rely
  // on nothing earlier in the process having left them changed.
  void SetUp() override {
    savedXml_ = xmlOutput;
    savedTime_ = TXmlTag::time;
  }
  void TearDown() override {
    xmlOutput = savedXml_;
    TXmlTag::time = savedTime_;
  }
  bool savedXml_ = true;
  my_string savedTime_;
};

template <class T>
std::string str(const T& v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

TEST_F(XmlTags, ElementTexts) {
  EXPECT_TRUE(xmlOutput);
  TXmlTag title("title");
  EXPECT_EQ(title.open(), "</data> <title time=\"not set yet\">\n");
  TXmlTag run("run");
  EXPECT_EQ(run.close(), "</run> <data>\n");
  EXPECT_EQ(run.write(), "<run>\n");
  EXPECT_EQ(VelXmlTags::rootTag.end(), "</Velmora>\n");
  EXPECT_EQ(VelXmlTags::rootTag.write(), "<Velmora>\n");
  EXPECT_EQ(VelXmlTags::dataTag.end(), "</data>\n");
  EXPECT_EQ(VelXmlTags::refTag.name, "reference");
  EXPECT_EQ(VelXmlTags::headerTag.name, "header");

  TXmlTag::time = "13/12/26 at 14:25:40";
  TXmlTag table("interHapDistMatrix");
  table.attributeName = "pop";
  table.attributeValue = "Tunis 1";
  EXPECT_EQ(table.open(), "</data> <interHapDistMatrix pop=\"Tunis 1\" time=\"13/12/26 at 14:25:40\">\n");
}

TEST_F(XmlTags, AttributeNeedsNameAndValue) {
  TXmlTag a("t");
  a.attributeName = "pop";
  EXPECT_EQ(a.open(), "</data> <t time=\"not set yet\">\n");
  TXmlTag b("t");
  b.attributeValue = "x";
  EXPECT_EQ(b.open(), "</data> <t time=\"not set yet\">\n");
}

TEST_F(XmlTags, OpenKeepsFirstLineOnly) {
  // The cut falls at the break inside the name, so the time attribute and the closing bracket
  // after it are lost as well.
  EXPECT_EQ(TXmlTag("a\nb").open(), "</data> <a\n");
  // A line break in the time text is escaped, so the tag stays whole.
  TXmlTag::time = "a\nb";
  EXPECT_EQ(TXmlTag("t").open(), "</data> <t time=\"a&#10;b\">\n");
}

// Names from the project file must not break the element or inject mark-up.
TEST_F(XmlTags, SampleNamesAreEscaped) {
  TXmlTag t("t");
  t.attributeName = "pop";
  // The break has to be escaped because open() keeps one line only: a raw one would drop B and the
  // rest of the tag.
  t.attributeValue = "A\"<&>\nB";
  EXPECT_EQ(t.open(), "</data> <t pop=\"A&quot;&lt;&amp;&gt;&#10;B\" time=\"not set yet\">\n");
  EXPECT_EQ(str(xml_anchor(my_string("x\"><script>"))),
            "</data>\n\n <A NAME=\"x&quot;&gt;&lt;script&gt;\"></A> \n<data>\n\n");
  EXPECT_EQ(str(html_anchor(my_string("a&b"))), "<A NAME=\"a&amp;b\"></A>\n");
  EXPECT_EQ(str(THeader("R&D <1>")), "\n</data>\n\n<header>\nR&amp;D &lt;1&gt;\n</header>\n<data>\n\n");
}

TEST_F(XmlTags, HeaderAndAnchors) {
  EXPECT_EQ(str(THeader("Velmora results")), "\n</data>\n\n<header>\nVelmora results\n</header>\n<data>\n\n");
  EXPECT_EQ(str(xml_anchor(my_string("13_12_26at14_25_40_run_information"))),
            "</data>\n\n <A NAME=\"13_12_26at14_25_40_run_information\"></A> \n<data>\n\n");
  EXPECT_EQ(str(html_anchor(my_string("13_12_26at14_25_40"))), "<A NAME=\"13_12_26at14_25_40\"></A>\n");

  std::ostringstream out;
  write_anchor(out, my_string("n"));
  // Both forms go to one stream, which shows that the switch is read at each call.
  xmlOutput = false;
  write_anchor(out, my_string("n"));
  EXPECT_EQ(out.str(), "</data>\n\n <A NAME=\"n\"></A> \n<data>\n\n<A NAME=\"n\"></A>\n");
}

}  // namespace
