// Writes a small result (frameset page, tree page, navigation script and
// result document) with the writers of the result document, for a look in a
// browser (tools/check-html).
//   vs_sample_result <program folder> <result folder> <xml: 0|1>
#include <fstream>
#include <iostream>
#include <string>

#include "config/html_out.h"
#include "config/references.h"
#include "config/xml.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vs_sample_result <program folder> <result folder> <xml: 0|1>\n";
    return 2;
  }
  const std::string prog = argv[1];
  const std::string res = argv[2];
  xmlOutput = std::string(argv[3]) != "0";
  const std::string stem = res + "my demo";
  const my_string result(std::string_view(stem + (xmlOutput ? ".xml" : ".htm")));
  const my_string script(std::string_view(stem + ".js"));
  const my_string stamp("13/12/26at14:25:40");
  TXmlTag::time = "13/12/26 at 14:25:40";

  {
    std::ofstream main_page(stem + "_main.htm");
    write_frameset_page(main_page, my_string("/data/my demo.vlp"), my_string(std::string_view(stem + "_tree.htm")),
                        result, my_string(std::string_view(prog + "ftiens4.js")));
    std::ofstream tree_page(stem + "_tree.htm");
    write_tree_page(tree_page, my_string(std::string_view(prog + "ftiens4.js")), script);
    std::ofstream js(script.str());
    TJSOut(&js).foldersTree(my_string(std::string_view(prog)), my_string(std::string_view(res)),
                            "VELMORA RESULTS (my demo.vlp)", "");
    TJSOut(&js).doc(0, "Velmora log file", "Velmora_log.txt");
  }
  std::ofstream doc(result.str());
  write_results_header(doc, xmlOutput, my_string(std::string_view(prog + "ftie4style.css")));
  doc << THeader("Velmora results");
  write_js_entry(&doc, script, stamp, result, 1, "", "Run of 13/12/26 at 14:25:40", true);
  write_js_entry(&doc, script, stamp, result, 1, "_run_information", "Settings", false);
  doc << "\nSettings used for Calculations\n\n";
  write_js_entry(&doc, script, stamp, result, 2, "_samp_1", "Pop \"A\" <b>1</b>", true);
  doc << "\n== Sample : \tPop \"A\" &lt;b&gt;1&lt;/b&gt;\n";
  write_js_entry(&doc, script, stamp, result, 2, "_tajima", "Tajima's test", false);
  doc << "\n== Tajima's test of selective neutrality : (A)\n\n";
  write_references(doc, RefKeys::TajimaD);
  for (int i = 0; i < 80; ++i) doc << "\n";
  write_js_entry(&doc, script, stamp, result, 2, "_shared haplotypes", "Shared haplotypes", false);
  doc << "\nList of shared haplotypes\n";
  for (int i = 0; i < 80; ++i) doc << "\n";
  write_results_footer(doc, xmlOutput);
  return doc ? 0 : 1;
}
