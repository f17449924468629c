/*
 * Checks the pages around a project's results: the script that builds the navigation tree, the
 * frameset and tree pages, and the head, foot and anchors of the result document. An entry has two
 * halves that must agree, an anchor in the document and a link to it in the script. Writers that
 * take a stream are compared as whole strings, so a changed blank or line end shows. Tests that
 * need real files use ResultPages, and the last one makes the calls in the order of a complete
 * run.
 */
#include "config/html_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/references.h"
#include "config/settings.h"
#include "config/errors.h"
#include "config/webassets.h"
#include "config/xml.h"
#include "support/tempdir.h"

namespace {

// Restores xmlOutput; files go to a fresh temporary folder.
class ResultPages : public ::testing::Test {
protected:
  // xmlOutput is a global that decides the form of the output. Without saving and restoring it, a
  // test that changes it would alter the outcome of later ones in the same process.
  void SetUp() override { savedXml_ = xmlOutput; }
  void TearDown() override { xmlOutput = savedXml_; }
  my_string path(const std::string& name) const { return my_string(dir_.file(name).c_str()); }
  bool savedXml_ = true;
  TempDir dir_;
};

// Parses an XML file with a real parser; false when it is not well-formed.
bool well_formed_xml(const std::string& file) {
  // The parser raises an exception on malformed input, which gives a non-zero exit status. The
  // file name is put between single quotes for the shell, so it may contain blanks but no single
  // quote.
  const std::string check =
      "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" + file + "' 2>/dev/null";
  return std::system(check.c_str()) == 0;
}

// Lets callers leave out the parser check on a machine without python3, where a missing program
// would otherwise look like a malformed document.
bool have_python() { return std::system("python3 -c 'import xml.dom.minidom' >/dev/null 2>&1") == 0; }

// ------------------------------------------------------------ tree lines

TEST(NavigationTree, ScriptHead) {
  std::ostringstream out;
  // The first two arguments, both folders, leave no trace in the expected text; the title is set
  // in italics and the empty link stays empty.
  TJSOut(&out).foldersTree("/home/my prog/", "/r/pop.res/", "VELMORA RESULTS (pop.vlp)", "");
  EXPECT_EQ(out.str(),
            "\nUSETEXTLINKS = 1\nSTARTALLOPEN = 0\nWRAPTEXT = 1\nPRESERVESTATE = 0\nHIGHLIGHT = 1"
            "\n\nfoldersTree = gFld(\"<i>VELMORA RESULTS (pop.vlp)</i>\", \"\")\n");
}

TEST(NavigationTree, FolderAndDocumentEntries) {
  std::ostringstream out;
  // The level sets the number of tabs and the parent. A folder at level n is stored in aux n and
  // hangs in aux n-1, a document at level n hangs in aux n itself, and foldersTree takes the place
  // of aux0. So aux(3, ...) gives aux3 inside aux2, while doc(2, ...) goes into aux2. No check is
  // made that the parent was written before.
  TJSOut js(&out);
  js.aux(1, "Run of 13/12/26 at 14:25:40", "pop.xml#13_12_26at14_25_40");
  js.aux(3, "AMOVA", "pop.xml#x");
  js.doc(0, "Velmora log file", "Velmora_log.txt");
  js.doc(2, "Settings", "pop.xml#a b");
  EXPECT_EQ(out.str(),
            "\taux1 = insFld(foldersTree, gFld(\"Run of 13/12/26 at 14:25:40\", \"pop.xml#13_12_26at14_25_40\"))\n"
            "\t\t\taux3 = insFld(aux2, gFld(\"AMOVA\", \"pop.xml#x\"))\n"
            "insDoc(foldersTree, gLnk(\"R\", \"Velmora log file\", \"Velmora_log.txt\"))\n"
            "\t\tinsDoc(aux2, gLnk(\"R\", \"Settings\", \"pop.xml#a%20b\"))\n");
}

// Sample and project names must neither end the string literal nor bring
// mark-up or script into the tree page.
TEST(NavigationTree, NamesAreEscaped) {
  std::ostringstream out;
  TJSOut js(&out);
  js.doc(1, "Pop \"A\" <b>&</b>", "p.xml#x\");alert(1);//");
  js.aux(1, "</script><script>alert(1)</script>", "");
  TJSOut(&out).foldersTree("/p/", "/r/", "VELMORA RESULTS (a\"<i>.vlp)", "");
  const std::string s = out.str();
  // The title goes through two steps, entities for the mark-up characters and a backslash before
  // the quote. In the link the quote becomes %22, so the bracket and semicolon after it remain
  // plain characters of the string.
  EXPECT_NE(s.find("\tinsDoc(aux1, gLnk(\"R\", \"Pop \\\"A\\\" &lt;b&gt;&amp;&lt;/b&gt;\", "
                   "\"p.xml#x%22);alert(1);//\"))\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("gFld(\"&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;\", \"\")"), std::string::npos) << s;
  // Only the title handed in is escaped; the italics that the writer adds itself must stay real
  // mark-up.
  EXPECT_NE(s.find("gFld(\"<i>VELMORA RESULTS (a\\\"&lt;i&gt;.vlp)</i>\""), std::string::npos) << s;
}

TEST(NavigationTree, AnchorNames) {
  // Slashes, colons and backslashes become underscores. Blanks and tabs are dropped from the run
  // stamp, but a blank in the suffix is kept, as the third case shows.
  EXPECT_EQ(run_anchor_name("13/12/26at14:25:40", "_run_information"), "13_12_26at14_25_40_run_information");
  EXPECT_EQ(run_anchor_name("13/12/26 at\t14:25:40", ""), "13_12_26at14_25_40");
  EXPECT_EQ(run_anchor_name("a\\b", "_shared haplotypes"), "a_b_shared haplotypes");
}

TEST_F(ResultPages, EntriesPlaceAnchorAndLink) {
  const my_string script = path("pop.js");
  const my_string result = path("pop.xml");
  std::ostringstream doc;
  // The document stream gets the anchor and the script file gets the entry. The last argument
  // chooses the kind of entry: true makes a folder, false a document. In XML the anchor stands
  // between two data elements, so the open one is closed before it and a new one is opened after
  // it.
  write_js_entry(&doc, script, "13/12/26at14:25:40", result, 1, "", "Run of 13/12/26 at 14:25:40", true);
  write_js_entry(&doc, script, "13/12/26at14:25:40", result, 2, "_shared haplotypes", "Shared", false);
  EXPECT_EQ(doc.str(),
            "</data>\n\n <A NAME=\"13_12_26at14_25_40\"></A> \n<data>\n\n"
            "</data>\n\n <A NAME=\"13_12_26at14_25_40_shared haplotypes\"></A> \n<data>\n\n");
  // The link names the result file without its folder. The blank that the anchor keeps is written
  // as %20 here, which a browser decodes when it looks for the anchor.
  EXPECT_EQ(read_text(script.str()),
            "\taux1 = insFld(foldersTree, gFld(\"Run of 13/12/26 at 14:25:40\", \"pop.xml#13_12_26at14_25_40\"))\n"
            "\t\tinsDoc(aux2, gLnk(\"R\", \"Shared\", \"pop.xml#13_12_26at14_25_40_shared%20haplotypes\"))\n");

  // No navigation script can be opened: the anchor is still written.
  xmlOutput = false;
  std::ostringstream html;
  write_js_entry(&html, path("missing/pop.js"), "s", result, 1, "_x", "X", false);
  EXPECT_EQ(html.str(), "<A NAME=\"s_x\"></A>\n");
  // A '#' or '%' in a name stays part of the anchor in the link.
  write_js_entry(nullptr, script, "s", path("a#b.htm"), 1, "_5%", "X", false);
  // With a null document stream only the script entry is written. The '#' of the file name becomes
  // %23, which leaves one plain '#' to separate file and anchor.
  EXPECT_NE(read_text(script.str()).find("\"a%23b.htm#s_5%25\""), std::string::npos);
}

TEST_F(ResultPages, HeldScriptTakesTheEntriesAndIsCurrentAfterEach) {
  const my_string script = path("run.js");
  const my_string other = path("other.js");
  {
    // The inner block closes this file before the script is held, so the old line is on disk and
    // the emptying has something to remove.
    std::ofstream old(script.str());
    old << "from an earlier run\n";
  }
  settings s;
  s.tree_script_name = script;
  hold_navigation_script(script, true);  // emptied first
  // Folder entries made this way have an empty link: they group other entries and open no page.
  print_js_folder_entry(s, 2, "Samples");
  // The file shows the entry while still held.
  EXPECT_EQ(read_text(script.str()), "\t\taux2 = insFld(aux1, gFld(\"Samples\", \"\"))\n");
  // The hold applies to one script name. An entry for another script goes to that script's own
  // file and leaves the held one as it was.
  write_js_entry(nullptr, other, "s", path("r.xml"), 1, "_o", "O", false);  // another script: its own file
  EXPECT_EQ(read_text(other.str()), "\tinsDoc(aux1, gLnk(\"R\", \"O\", \"r.xml#s_o\"))\n");
  release_navigation_script();
  // A null result from the lookup is how one sees that the script is no longer held.
  EXPECT_EQ(held_navigation_script(script.str()), nullptr);
  print_js_folder_entry(s, 2, "Groups");  // after the release, appended by reopening

  hold_navigation_script(script, false);  // held again for appending
  // Without this check the test could pass on reopening alone, since an entry reaches the file
  // whether the script is held or not.
  ASSERT_NE(held_navigation_script(script.str()), nullptr);
  print_js_folder_entry(s, 2, "Tail");
  release_navigation_script();
  EXPECT_EQ(read_text(script.str()),
            "\t\taux2 = insFld(aux1, gFld(\"Samples\", \"\"))\n"
            "\t\taux2 = insFld(aux1, gFld(\"Groups\", \"\"))\n"
            "\t\taux2 = insFld(aux1, gFld(\"Tail\", \"\"))\n");

  // A script that cannot be opened is not held and takes nothing.
  hold_navigation_script(path("missing/run.js"), false);
  EXPECT_EQ(held_navigation_script(path("missing/run.js").str()), nullptr);
  // Nothing is held at this point because the hold above failed, so the release also has to cope
  // with that.
  release_navigation_script();
}

// ------------------------------------------------------------ frames

TEST(ResultFrames, RemovePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"data/pop.vlp", "pop.vlp"}, Case{"/d/e/pop.vlp", "pop.vlp"}, Case{"pop.vlp", "pop.vlp"},
                        Case{"/pop.vlp", "pop.vlp"}, Case{"a/", ""}}) {
    // removePath changes its argument in place, hence the copy. It cuts up to and including the
    // last slash, so "a/" leaves an empty string.
    my_string s(c.in);
    removePath(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(ResultFrames, FramesetPage) {
  std::ostringstream out;
  // Full paths go in and bare file names come out. The title shows "p q.vlp" with its blank, while
  // the frame addresses hold "p%20q".
  write_frameset_page(out, "/d/my data/p q.vlp", "/d/my data/p q.res/p q_tree.htm", "/d/my data/p q.res/p q.xml");
  EXPECT_EQ(out.str(),
            "\n<html>\n<!--Velmora results frame file-->\n\n<head>\n<title> Velmora Result Browser - p q.vlp\n</title>"
            "\n<script>\nfunction op() { //This function is used with folders that do not open pages themselves. "
            "See online docs.\n}\n</script>\n</head>\n"
            "\n<!--\nThis frameset document includes the Treeview script."
            "\nScript found in: ftiens4.js\nAuthor: the velsumstat developers\n-->\n"
            "\n<FRAMESET cols=\"200,*\">"
            "\n  <FRAME src=\"p%20q_tree.htm\" name=\"treeframe\">"
            "\n  <FRAME SRC=\"p%20q.xml\" name=\"basefrm\">"
            "\n</FRAMESET>\n\n\n</html>\n");
}

TEST(ResultFrames, FramesetTitleIsEscaped) {
  std::ostringstream out;
  write_frameset_page(out, "/d/<script>x()&.vlp", "/d/t.htm", "/d/r.htm");
  EXPECT_NE(out.str().find("<title> Velmora Result Browser - &lt;script&gt;x()&amp;.vlp\n</title>"), std::string::npos);
  // The page has a script element of its own, so the search includes the start of the name's text
  // and not just the tag.
  EXPECT_EQ(out.str().find("<script>x()"), std::string::npos);
}

// The scripts lie beside the page: named without a folder, so that the page
// works wherever the result folder is.
TEST(ResultFrames, TreePage) {
  std::ostringstream out;
  write_tree_page(out, "/d/p.res/p q.js");
  // The menu script's name is expected three times: in the opening comment, as the script source
  // and in the link at the foot of the page.
  const std::string menu = "ftiens4.js";
  EXPECT_EQ(out.str(),
            "\n   <!--\n     This frameset document includes the Treeview script.\n     Script found at: " + menu +
                "\n     Author: the velsumstat developers\n    -->\n"
                "\n<html>\n\n<head>\n"
                "\n<style>\n   BODY {background-color: white}\n   TD {font-size: 8pt;"
                "\n       font-family: verdana,helvetica;\n\t   text-decoration: none;}"
                "\n   A  {text-decoration: none;\n       color: black}\n"
                "\n    .specialClass {font-family:garamond; font-size:12pt;color:green;font-weight:bold;"
                "text-decoration:underline}\n</style>\n\n"
                "\n<!-- Code for browser detection -->\n<script src=\"ua.js\"></script>\n"
                "\n<!-- Infrastructure code for the tree -->\n<script src=\"" +
                menu +
                "\"></script>\n"
                "\n<!-- Execution of the code that actually builds the specific tree."
                "\n     The variable foldersTree creates its structure with calls to\n\t  gFld, insFld, and insDoc -->"
                "\n<script src=\"p%20q.js\"></script>\n"
                "\n</head>\n\n<body topmargin=16 marginheight=16>\n"
                "\n<!-- Removing this link will make the script stop from working -->"
                "\n<div style=\"position:absolute; top:0; left:0; \"><table border=0><tr><td><font size=-2><a "
                "style=\"font-size:7pt;text-decoration:none;color:silver\" href=\"" +
                menu +
                "\" target=_blank>JavaScript Tree Menu</a></font></td></tr></table></div>\n"
                "\n<!-- Build the browser's objects and display default view of the tree. -->"
                "\n<script>initializeDocument()</script>\n<noscript>"
                "\nA tree for site navigation will open here if you enable JavaScript in your browser."
                "\n</noscript>\n\n</html>\n\n");
}

TEST(ResultFrames, DocumentHeadAndFoot) {
  std::ostringstream xml;
  write_results_header(xml, true);
  EXPECT_EQ(xml.str(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
            "\n<?xml-stylesheet type=\"text/xsl\" href=\"VelmoraStyleSheet.xsl\"?>"
            "\n<!--Velmora results file-->\n\n<Velmora>\n\n<data>\n\n");
  std::ostringstream html;
  write_results_header(html, false);
  EXPECT_EQ(html.str(),
            "\n<html>\n<!--Velmora results file-->\n\n<head>\n<style>"
            "\nBODY {background-color: white; font-size: 8pt; font-family: Courier New}\n</style>\n</head>\n"
            "\n<body bgcolor=white>\n\n<PRE>\n");

  std::ostringstream xfoot, hfoot;
  write_results_footer(xfoot, true);
  write_results_footer(hfoot, false);
  EXPECT_EQ(xfoot.str(), "\n</data>\n\n</Velmora>\n\n");
  EXPECT_EQ(hfoot.str(), "\n</body>\n</PRE>\n</html>\n\n");
  // What follows the last "</data>" is the root's end text plus 3 characters.
  const std::string f = xfoot.str();
  // The foot has 22 characters. The last data end tag starts at position 1 and is 7 long, so 22 -
  // 8 = 14 remain, which makes the root's end text 11 long (11 + 3 = 14). Appending a run steps
  // back by this amount, so a change to the foot's line ends has to be matched there.
  EXPECT_EQ(f.size() - (f.rfind("</data>\n") + 7), static_cast<std::size_t>(VelXmlTags::rootTag.end().len() + 3));
}

TEST(ResultFrames, OlderForms) {
  std::ostringstream frames, tree, head, foot;
  write_old_frameset_page(frames, "/d/p.vlp", "/d/p.res/p_tree.htm", "/d/p.res/p.htm");
  write_old_tree_page(tree, "/prog/ftie4style.css", "/prog/ftiens4.js", "/d/p.res/p.js");
  write_old_results_header(head);
  write_old_results_footer(foot);
  EXPECT_EQ(frames.str(),
            "\n<html>\n<!--Velmora results frame file-->\n\n<head>\n <title> Velmora Result Browser - p.vlp\n </title>"
            "\n</head>\n<style>\nbody    { background : white; color : black; margin: 0 }\n</style>"
            "\n<FRAMESET cols=\"250,*\">\n  <FRAME src=\"file:////d/p.res/p_tree.htm\" name=\"treeframe\" >"
            "\n  <FRAME src=\"file:////d/p.res/p.htm\" name=\"basefrm\">\n</FRAMESET>\n\n</HTML>\n\n");
  EXPECT_EQ(tree.str(),
            "\n<html>\n<head>\n<link rel=\"stylesheet\" href=\"file:////prog/ftie4style.css\">"
            "\n<!-- Infrastructure code for the tree -->\n<script src=\"file:////prog/ftiens4.js\"></script>"
            "\n<!-- Execution of the code that actually builds the specific tree -->"
            "\n<script src=\"file:////d/p.res/p.js\"></script>\n\n<script>\ninitializeDocument()\n</script>"
            "\n\n</head>\n<style>\nbody    { background : white; color : black; margin: 10 }\n</style>\n\n</html>\n");
  EXPECT_EQ(head.str(),
            "\n<html>\n<!--Velmora results file-->\n\n<head>\n</head>\n<style>"
            "\nbody    { background : white; color : black; margin: 10 }\n</style>\n<PRE>\n");
  EXPECT_EQ(foot.str(), "\n</PRE>\n</HTML>\n\n");
}

// A document made with our writers, names with mark-up characters included,
// must parse as XML, also after a second run has been appended to it.
TEST_F(ResultPages, XmlDocumentIsWellFormed) {
  if (!have_python()) GTEST_SKIP() << "no python3";
  // Anchors take their form from this global, while head and foot are told by their argument. The
  // two have to agree, or HTML anchors would end up in an XML document.
  xmlOutput = true;
  const std::string file = dir_.file("p.xml");
  // Both runs use the same content. It expects an open data element, which write_anchor closes and
  // opens again, and it leaves one open for the foot to close.
  auto write_run = [&](std::ostream& out) {
    out << THeader("Velmora results");
    write_anchor(out, run_anchor_name("13/12/26at14:25:40", "_run_information"));
    TXmlTag title("title");
    out << title.open() << "\n== Sample : \tA\n" << title.close() << "\n";
    References(out, "Fu");
    write_references(out, RefKeys::Amova);
    TXmlTag table("interHapDistMatrix");
    table.attributeName = "pop";
    // Holds both kinds of quotes, angle brackets and an ampersand, so opening the tag has to
    // escape the value for use in an attribute.
    table.attributeValue = "Pop \"1\" <&> 'x'";
    out << table.open() << "\n1 2 3\n" << table.close() << "\n";
    // Goes straight to write_anchor, so the escaping has to happen there and not in
    // run_anchor_name.
    write_anchor(out, my_string("13_12_26at14_25_40_<&\">"));
  };
  {
    // The block ends before the check, which closes the stream; the parser runs in another process
    // and sees only what has reached the disk.
    std::ofstream out(file);
    write_results_header(out, true);
    write_run(out);
    write_results_footer(out, true);
  }
  EXPECT_TRUE(well_formed_xml(file)) << read_text(file);

  // Append a run: step back over the foot and continue with a data element.
  {
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream out(file, std::ios::in | std::ios::out);
    // Moves to just behind the last data end tag, 14 characters before the end. The old root end
    // tag is overwritten by the new run, which is longer than those 14 characters, so nothing of
    // it is left behind.
    out.seekp(-(VelXmlTags::rootTag.end().len() + 3), std::ios::end);
    // The first run's data element is already closed, so the new run needs one of its own.
    out << "\n" << VelXmlTags::dataTag.write() << "\n";
    write_run(out);
    write_results_footer(out, true);
  }
  EXPECT_TRUE(well_formed_xml(file)) << read_text(file);
  const std::string doc = read_text(file);
  // First and last occurrence coincide only if a single root end tag is left.
  EXPECT_EQ(doc.find("</Velmora>"), doc.rfind("</Velmora>"));
}

// The run's calling order on the names of the settings.
TEST_F(ResultPages, RunOfOneProject) {
  settings s;
  // The input file and the log name belong to the whole process, not to s, so they are saved here
  // and put back once the writers are done. The fixture takes care of xmlOutput.
  const my_string savedInput = settings::input_file;
  const my_string savedLog = E.logFileName;
  settings::input_file = path("my proj.vlp");
  E.logFileName = path("Velmora_log.txt");
  s.result_file_name = path("my proj.xml");
  s.main_page_name = path("my proj_main.htm");
  s.tree_page_name = path("my proj_tree.htm");
  s.tree_script_name = path("my proj.js");
  s.menu_script_name = "/prog/ftiens4.js";
  s.style_sheet_name = "/prog/ftie4style.css";
  s.run_stamp = "13/12/26at14:25:40";
  xmlOutput = true;

  New_print_html_results_header(s, true);  // no result stream yet: nothing happens
  // The trunc flag lets a stream opened for reading and writing create a file that does not exist
  // yet.
  std::fstream result(s.result_file_name.str(), std::ios::in | std::ios::out | std::ios::trunc);
  s.result_stream = &result;
  // Writes the frameset page and the tree page, and puts the scripts and style sheets they name
  // into the result folder, as the checks below show.
  New_print_html_frames_output(s);
  {
    // The line that defines foldersTree has to come first because the later entries refer to it.
    // The block closes the file before those entries are appended to it.
    std::ofstream js(s.tree_script_name.str());
    TJSOut(&js).foldersTree("/prog/", path(""), "VELMORA RESULTS (my proj.vlp)", "");
  }
  // Hangs directly in foldersTree, next to the run's folder and not inside it.
  print_js_velmora_log_entry(s);
  New_print_html_results_header(s, xmlOutput);
  result << THeader("Velmora results");
  // With an empty suffix the anchor is the bare run stamp. This call comes before the document
  // entry, which is placed in the aux1 that it creates.
  print_js_aux_entry(s, 1, "", "Run of 13/12/26 at 14:25:40");
  print_js_doc_entry(s, 1, "_run_information", "Settings");
  New_print_html_results_footer(s, xmlOutput);
  // Closing brings the buffered text to disk before the file is read back by name.
  result.close();
  settings::input_file = savedInput;
  E.logFileName = savedLog;

  EXPECT_EQ(read_text(s.tree_script_name.str()),
            "\nUSETEXTLINKS = 1\nSTARTALLOPEN = 0\nWRAPTEXT = 1\nPRESERVESTATE = 0\nHIGHLIGHT = 1"
            "\n\nfoldersTree = gFld(\"<i>VELMORA RESULTS (my proj.vlp)</i>\", \"\")\n"
            "insDoc(foldersTree, gLnk(\"R\", \"Velmora log file\", \"Velmora_log.txt\"))\n"
            "\taux1 = insFld(foldersTree, gFld(\"Run of 13/12/26 at 14:25:40\", \"my%20proj.xml#13_12_26at14_25_40\"))\n"
            "\tinsDoc(aux1, gLnk(\"R\", \"Settings\", \"my%20proj.xml#13_12_26at14_25_40_run_information\"))\n");
  const std::string frames = read_text(s.main_page_name.str());
  EXPECT_NE(frames.find("<title> Velmora Result Browser - my proj.vlp\n</title>"), std::string::npos);
  EXPECT_NE(frames.find("\n  <FRAME src=\"my%20proj_tree.htm\" name=\"treeframe\">"
                        "\n  <FRAME SRC=\"my%20proj.xml\" name=\"basefrm\">"),
            std::string::npos);
  EXPECT_NE(read_text(s.tree_page_name.str()).find("<script src=\"my%20proj.js\"></script>"), std::string::npos);
  // The scripts and style sheets that the pages name lie beside them.
  for (const WebAsset& a : web_assets()) EXPECT_EQ(read_text(dir_.file(std::string(a.name))), a.content) << a.name;
  const std::string doc = read_text(s.result_file_name.str());
  // The XML declaration is 43 characters long and must be the very first thing in the file; even a
  // line end before it would make the document malformed.
  EXPECT_EQ(doc.substr(0, 43), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  EXPECT_NE(doc.find("<A NAME=\"13_12_26at14_25_40_run_information\"></A>"), std::string::npos);
  if (have_python()) {
    EXPECT_TRUE(well_formed_xml(s.result_file_name.str())) << doc;
  }

  // The older forms take absolute addresses.
  print_html_frames_output(s);
  EXPECT_NE(read_text(s.main_page_name.str()).find("<FRAMESET cols=\"250,*\">"), std::string::npos);
  EXPECT_NE(read_text(s.tree_page_name.str()).find("href=\"file:////prog/ftie4style.css\""), std::string::npos);
}

}  // namespace
