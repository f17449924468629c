# Writes a C++ source that holds the browser assets of the result pages, so
# that the program carries them wherever it runs.
#   cmake -DOUTPUT=<file.cpp> -DSOURCE_DIR=<folder> -DNAMES=<a,b,...> -P EmbedWebAssets.cmake
# Each file becomes a string literal of hexadecimal escapes: every byte is
# kept as it is, and no text of the file can end the literal.
string(REPLACE "," ";" names "${NAMES}")
set(dots "................................................................")
set(literals "")
set(entries "")
set(i 0)
foreach(name IN LISTS names)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "EmbedWebAssets: ${SOURCE_DIR}/${name} is empty")
  endif()
  # 32 bytes a line.
  string(REGEX REPLACE "(${dots})" "\\1|" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REPLACE "|" "\"\n    \"" escaped "${escaped}")
  string(APPEND literals "constexpr char kAsset${i}[] =\n    \"${escaped}\";\n")
  string(APPEND entries "      {\"${name}\", {kAsset${i}, sizeof kAsset${i} - 1}},\n")
  math(EXPR i "${i} + 1")
endforeach()
set(text "// Generated at build time from webassets/ by cmake/EmbedWebAssets.cmake:
// edit those files, not this one.
#include \"config/webassets.h\"

namespace {

${literals}
}  // namespace

std::span<const WebAsset> web_assets() {
  static constexpr WebAsset kAssets[] = {
${entries}  };
  return kAssets;
}
")
# An unchanged source keeps its time stamp, so nothing is compiled again.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
