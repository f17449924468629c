/*
 * Builds the tag text of the result document and writes its header block and anchors. Report text
 * stands inside a data element: open() ends that element first and close() starts the next, so the
 * two belong together as a pair, while write() and end() give bare tags that leave the data
 * element alone. The start time is shared by all tags.
 */
#include "config/xml.h"

#include <string>

#include "config/escape.h"

bool xmlOutput = true;
bool htmlOutput = true;

my_string TXmlTag::time("not set yet");
TXmlTag VelXmlTags::rootTag("Velmora");
TXmlTag VelXmlTags::refTag("reference");
TXmlTag VelXmlTags::dataTag("data");
TXmlTag VelXmlTags::headerTag("header");

TXmlTag::TXmlTag(const char* n) : name(n) {}

my_string TXmlTag::open() const {
  std::string s = "</data> <" + name.str();
  // Only the value is escaped; the tag and attribute names go in as they are and must already be
  // valid XML names.
  if (!attributeName.is_null() && !attributeValue.is_null())
    s += " " + attributeName.str() + "=\"" + esc::xml_attr(attributeValue.view()) + "\"";
  s += " time=\"" + esc::xml_attr(time.view()) + "\">";
  // Only the first line of the tag is kept.
  if (std::size_t eol = s.find('\n'); eol != std::string::npos) s.resize(eol);
  s += '\n';
  return my_string(std::string_view(s));
}

my_string TXmlTag::write() const { return my_string(std::string_view("<" + name.str() + ">\n")); }

my_string TXmlTag::close() const { return my_string(std::string_view("</" + name.str() + "> <data>\n")); }

my_string TXmlTag::end() const { return my_string(std::string_view("</" + name.str() + ">\n")); }

std::ostream& operator<<(std::ostream& out, const THeader& h) {
  out << "\n" << VelXmlTags::dataTag.end() << "\n<header>\n" << esc::xml_text(h.text.view()) << "\n</header>"
      << "\n" << VelXmlTags::dataTag.write() << "\n";
  return out;
}

namespace {

// The text of an anchor named `name`, in the XML form or the HTML one.
std::string anchor_text(std::string_view name, bool xml) {
  std::string s;
  // The fixed text of the XML form takes 35 characters, so 40 covers it unless escaping lengthens
  // the name.
  s.reserve(name.size() + 40);
  s += xml ? "</data>\n\n <A NAME=\"" : "<A NAME=\"";
  esc::append_xml_attr(s, name);
  s += xml ? "\"></A> \n<data>\n\n" : "\"></A>\n";
  return s;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const xml_anchor& a) { return out << anchor_text(a.name.view(), true); }

std::ostream& operator<<(std::ostream& out, const html_anchor& a) { return out << anchor_text(a.name.view(), false); }

void write_anchor(std::ostream& out, const my_string& name) { write_anchor(out, name.view()); }

// xmlOutput is read at each call, so it must keep its value while one document is written.
void write_anchor(std::ostream& out, std::string_view name) { out << anchor_text(name, xmlOutput); }
