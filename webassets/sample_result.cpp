// Writes a small result (frameset page, tree page, navigation script, result
// document and the browser assets beside them) the way the run driver does,
// for a look in a browser (tools/check-html).
//   vs_sample_result <result folder> <xml: 0|1>
#include <fstream>
#include <iostream>
#include <string>

#include "config/errors.h"
#include "config/html_out.h"
#include "config/references.h"
#include "config/settings.h"
#include "config/xml.h"

namespace {

my_string text(const std::string& s) { return my_string(std::string_view(s)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vs_sample_result <result folder> <xml: 0|1>\n";
    return 2;
  }
  // The folder is joined to file names as plain text, so it must end with a separator: "out/"
  // gives "out/my demo.vlp", but "out" gives "outmy demo.vlp".
  const std::string res = argv[1];
  // Just the exact text "0" selects HTML; any other value, even "00", turns XML on and makes the
  // result file end in ".xml".
  xmlOutput = std::string(argv[2]) != "0";
  const std::string stem = res + "my demo";

  settings s;
  settings::input_file = text(res + "my demo.vlp");
  E.logFileName = text(res + "Velmora_log.txt");
  s.program_dir = text(res);
  s.result_dir = text(res);
  s.result_file_name = text(stem + (xmlOutput ? ".xml" : ".htm"));
  s.main_page_name = text(stem + "_main.htm");
  s.tree_page_name = text(stem + "_tree.htm");
  s.tree_script_name = text(stem + ".js");
  s.menu_script_name = text(res + "ftiens4.js");
  s.style_sheet_name = text(res + "ftie4style.css");
  s.run_stamp = "13/12/26at14:25:40";
  TXmlTag::time = "13/12/26 at 14:25:40";

  // With in and out together, trunc is what lets the open create a missing file; it also empties
  // an old one.
  std::fstream doc(s.result_file_name.str(), std::ios::in | std::ios::out | std::ios::trunc);
  s.result_stream = &doc;
  New_print_html_frames_output(s);
  {
    // The block ends the life of js, which flushes and closes the script before the print_js_
    // calls below; they are handed s, not this stream.
    std::ofstream js(s.tree_script_name.str());
    TJSOut(&js).foldersTree(s.program_dir, s.result_dir, "VELMORA RESULTS (my demo.vlp)", "");
  }
  print_js_velmora_log_entry(s);
  New_print_html_results_header(s, xmlOutput);
  doc << THeader("Velmora results");
  print_js_aux_entry(s, 1, "", "Run of 13/12/26 at 14:25:40");
  print_js_doc_entry(s, 1, "_run_information", "Settings");
  s.print_pretty_settings(doc);
  print_js_aux_entry(s, 2, "_samp_1", "Pop \"A\" <b>1</b>");
  // This text goes straight into the document, so the angle brackets of the name are written as
  // entities here, unlike in the tree entry above.
  doc << "\n== Sample : \tPop \"A\" &lt;b&gt;1&lt;/b&gt;\n";
  print_js_doc_entry(s, 2, "_tajima", "Tajima's test");
  doc << "\n== Tajima's test of selective neutrality : (A)\n\n";
  write_references(doc, RefKeys::TajimaD);
  for (int i = 0; i < 80; ++i) doc << "\n";
  print_js_doc_entry(s, 2, "_shared haplotypes", "Shared haplotypes");
  doc << "\nList of shared haplotypes\n";
  for (int i = 0; i < 80; ++i) doc << "\n";
  New_print_html_results_footer(s, xmlOutput);
  // A failed open or write leaves doc in an error state, which gives status 1.
  return doc ? 0 : 1;
}
