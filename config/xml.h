// Mark-up of the result document: the XML element writer, the run-wide tag
// set, the header block and the two anchor forms. The document is XML when
// xmlOutput is set and HTML otherwise; every writer of the document tests it.
//
// XML shape: one root element "Velmora" holding a run of "data" elements with
// the plain report text; a named block (title, table, header, anchor,
// citation) closes the current data element before it and opens a new one
// after it.
#pragma once

#include <ostream>
#include <string_view>

#include "core/cstring.h"

// True: the result document is XML; false: HTML. Set per project run from the
// XMLOutput setting.
extern bool xmlOutput;
// True except while the outlier-locus scan runs its own analyses of the
// observed and simulated data, whose text is dropped: no navigation entry is
// then written.
extern bool htmlOutput;

class TXmlTag {
public:
  explicit TXmlTag(const char* name);

  // "</data> <name attr="value" time="...">" and a line feed; the attribute
  // only when both its name and value are set. The text ends at the first
  // line break of the assembled tag.
  my_string open() const;
  // "<name>" and a line feed.
  my_string write() const;
  // "</name> <data>" and a line feed.
  my_string close() const;
  // "</name>" and a line feed.
  my_string end() const;

  my_string name;
  my_string attributeName;
  my_string attributeValue;

  // Start time of the current run, carried by every opened element.
  static my_string time;
};

// The run-wide tags.
struct VelXmlTags {
  static TXmlTag rootTag;    // "Velmora"
  static TXmlTag refTag;     // "reference"
  static TXmlTag dataTag;    // "data"
  static TXmlTag headerTag;  // "header"
};

// The header block of a run ("Velmora results").
class THeader {
public:
  explicit THeader(const char* text) : text(text) {}
  my_string text;
};
std::ostream& operator<<(std::ostream& out, const THeader& h);

// An anchor that closes the current data element around itself (XML form).
class xml_anchor {
public:
  explicit xml_anchor(const my_string& name) : name(name) {}
  my_string name;
};
std::ostream& operator<<(std::ostream& out, const xml_anchor& a);

// An anchor in the HTML form of the document.
class html_anchor {
public:
  explicit html_anchor(const my_string& name) : name(name) {}
  my_string name;
};
std::ostream& operator<<(std::ostream& out, const html_anchor& a);

// The anchor of the document's current form: xml_anchor when xmlOutput is set,
// html_anchor otherwise.
void write_anchor(std::ostream& out, const my_string& name);
void write_anchor(std::ostream& out, std::string_view name);
