// The browser assets that the result pages load: the tree-menu script
// (ftiens4.js), the browser detection (ua.js), the tree's style
// (ftie4style.css) and the style sheet of the XML document
// (VelmoraStyleSheet.xsl). They are compiled into the program from
// webassets/, and a run puts them beside its pages, which name them without
// a folder: the pages work wherever the program ran and wherever the result
// folder is moved.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct WebAsset {
  std::string_view name;     // file name
  std::string_view content;  // bytes of the file
};

// The four assets.
std::span<const WebAsset> web_assets();

// Puts every asset into `folder` (empty, or ending in '/') unless a plain
// file with the same bytes is there already, so that a run mostly only
// reads them; a link, or a file of other content, at an asset's name is
// replaced. False when an asset could not be written.
bool install_web_assets(const std::string& folder);
