/*
 * Runs tables of input and expected output through the escapers in esc and streams the failing
 * input into the message. The rules depend on where the text will stand, so one character can have
 * several results. A double quote stays as it is in XML text, becomes an entity in an attribute,
 * gets a backslash in a script string, and is doubled in a quoted batch field.
 */
#include "config/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(Escape, XmlTextAndAttribute) {
  // In the last case the hex escape ends at z, which is no hex digit, so the length is six.
  // Control character 1 becomes a question mark, while tab and line feed stay.
  for (const Case& c : {Case{"Velmora results", "Velmora results"}, Case{"a<b>&c", "a&lt;b&gt;&amp;c"},
                        Case{"it's \"x\"", "it's \"x\""}, Case{"&x", "&amp;x"},
                        Case{"Nei & Li, <1979>", "Nei &amp; Li, &lt;1979&gt;"}, Case{std::string("a\x01z\tq\n", 6), "a?z\tq\n"}})
    EXPECT_EQ(esc::xml_text(c.in), c.out) << c.in;
  for (const Case& c : {Case{"Pop 1", "Pop 1"}, Case{"a\"b<&", "a&quot;b&lt;&amp;"}, Case{"x'y", "x'y"},
                        Case{"l1\nl2\tz", "l1&#10;l2&#9;z"}})
    EXPECT_EQ(esc::xml_attr(c.in), c.out) << c.in;
}

TEST(Escape, JavaScriptString) {
  for (const Case& c : {Case{"Run of 13/12/26 at 14:25:40", "Run of 13/12/26 at 14:25:40"},
                        Case{"a\"b\\c", "a\\\"b\\\\c"}, Case{"Tajima's D", "Tajima's D"},
                        Case{"</script><script>x()", "<\\/script><script>x()"}, Case{"<!--", "<\\!--"},
                        Case{"l1\nl2\r", "l1\\nl2\\r"}, Case{std::string("\x01", 1), "\\x01"}})
    EXPECT_EQ(esc::js_string(c.in), c.out) << c.in;
  // Both rules apply here: angle brackets become entities and quotes get a backslash.
  EXPECT_EQ(esc::js_html("<b>\"x\"</b>"), "&lt;b&gt;\\\"x\\\"&lt;/b&gt;");
}

TEST(Escape, Urls) {
  for (const Case& c : {Case{"13_12_26at14_25_40_run_information", "13_12_26at14_25_40_run_information"},
                        Case{"_shared haplotypes", "_shared%20haplotypes"}, Case{"a#b%c/d", "a%23b%25c%2Fd"},
                        Case{"\"x\"<", "%22x%22%3C"}})
    EXPECT_EQ(esc::url_part(c.in), c.out) << c.in;
  for (const Case& c : {Case{"/home/my dir/ftiens4.js", "/home/my%20dir/ftiens4.js"},
                        Case{"C:\\prog files\\x.js", "C:/prog%20files/x.js"}, Case{"/a'b\"c#", "/a%27b%22c%23"}})
    EXPECT_EQ(esc::url_path(c.in), c.out) << c.in;
  // An existing %20 is kept, but the percent sign ending "50%" starts no escape and becomes %25.
  for (const Case& c : {Case{"pop.xml#13_12_26at14_25_40", "pop.xml#13_12_26at14_25_40"},
                        Case{"pop.xml#a b", "pop.xml#a%20b"}, Case{"p.xml#a%20b", "p.xml#a%20b"},
                        Case{"x\"); alert(1)//", "x%22);%20alert(1)//"}, Case{"50%", "50%25"}})
    EXPECT_EQ(esc::url_link(c.in), c.out) << c.in;
}

}  // namespace

TEST(Escape, BatchField) {
  struct Field {
    std::string in;
    bool quoted;
    std::string out;
  };
  for (const Field& c : {Field{"/data/run 1/pop.vlp", true, "/data/run 1/pop.vlp"},
                         Field{"a\tb", false, "a b"}, Field{"a\tb", true, "a b"},
                         Field{"say \"x\"", true, "say \"\"x\"\""}, Field{"say \"x\"", false, "say \"x\""},
                         Field{"\t\"\t", true, " \"\" "}, Field{"", true, ""}})
    EXPECT_EQ(esc::batch_field(c.in, c.quoted), c.out) << c.in;
}
