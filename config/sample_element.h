// An element of the result document framing one table of a sample: named
// by its tag, with the attribute "pop" holding the sample's name. Written
// only when the document is XML.
#pragma once

#include <ostream>

#include "config/xml.h"
#include "core/cstring.h"

class SampleElement {
public:
  SampleElement(std::ostream& os, const char* tag, const my_string& sampleName) : os_(os), tag_(tag) {
    tag_.attributeName = "pop";
    tag_.attributeValue = sampleName;
  }
  void open() {
    if (xmlOutput) os_ << tag_.open() << "\n";
  }
  void close() {
    if (xmlOutput) os_ << tag_.close() << "\n";
  }

private:
  std::ostream& os_;
  TXmlTag tag_;
};
