// The [[HaplotypeDefinition]] subsection in the older token form: the list's
// name and its definition lines, inline in braces or in an EXTERN file.
#include <cctype>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "config/settings.h"
#include "input/datalines.h"
#include "input/hapldb.h"
#include "input/proj_prep.h"
#include "input/tokens.h"

namespace {

constexpr const char* kSettings = "Haplo_DB::get_settings(ifstream& ifs)";
constexpr const char* kContent = "Haplo_DB::read_id_content()";
constexpr const char* kHaplotype = "Haplo_DB::read_haplotype()";

// The test for eof comes first because the cast would turn it into an ordinary character code; the
// cast keeps negative values away from std::isalnum.
bool is_alnum(int c) { return c != std::char_traits<char>::eof() && std::isalnum(static_cast<unsigned char>(c)); }

my_string labelled(const char* where, const my_string& id) {
  return my_string::whole(std::string(where) + " (\"" + id.str() + "\")");
}

}  // namespace

bool Haplo_DB::open(std::istream& in, const ProfileSettings& listProfile) {
  // The copy must precede get_settings: profile keywords there overwrite it, and the EXTERN branch
  // takes the project folder and cleaned copies from its runSettings.
  profile = listProfile;
  clear_definitions();
  return get_settings(in);
}

bool Haplo_DB::get_settings(std::istream& in) {
  my_string keyword;
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kSettings, 41);
      return false;
    }
    // The reader has already logged the cause, so 41 follows as a second message. Emptying the
    // list here also covers refusals that leave definitions behind, such as an id without content.
    if (!read_id_content(in, keyword)) {
      E.error(WARNING, kSettings, 41);
      clear_definitions();
      return false;
    }
  }
  return true;
}

bool Haplo_DB::read_id_content(std::istream& in, const my_string& keyword) {
  if (keyword == "hapllistname") {
    my_string name;
    if (!get_qstring(in, name)) {
      E.error(ERROR, kContent, 34);
      return false;
    }
    listName = name;
    return true;
  }
  // Other keywords change this list's own copy of the profile, except that DataType and
  // LocusSeparator are static and change for the whole run.
  if (!(keyword == "hapllist")) {
    if (profile.read_profile_id_content(in, keyword)) return true;
    E.error(WARNING, kSettings, 41);
    return false;
  }

  const int next = skip_blanks_and_comments(in);
  if (next == '{') {
    in.get();
    // The list must end at its closing brace, which is consumed.
    if (!read_haplotype(in) || in.peek() != '}') {
      E.error(ERROR, kContent, 40);
      return false;
    }
    in.get();
    return true;
  }
  // The raw character is tested, so a word in quotes is refused with 39, while a bare extern
  // passes in any case.
  if (!is_alnum(next)) {
    E.error(ERROR, kContent, 39);
    return false;
  }
  my_string word;
  get_qstring(in, word);
  word.Upper();
  if (!(word == "EXTERN")) {
    E.error(ERROR, kContent, 38);
    return false;
  }
  E.error(INFO, kContent, 35);
  my_string name;
  my_string path;
  std::ifstream file;
  const settings* options = profile.runSettings;
  const my_string* folder = options ? &options->project_dir : nullptr;
  if (!get_qstring(in, name) || !open_older_extern_file(name, folder, options ? options->cleaned_copies : nullptr,
                                                        file, path)) {
    E.error(ERROR, kContent, 36);
    return false;
  }
  if (!read_haplotype(file)) {
    E.error(ERROR, kContent, 37);
    return false;
  }
  return true;
}

bool Haplo_DB::read_haplotype(std::istream& in) {
  // DataType and the separator are used as they stand now, so keywords setting them count only
  // when they come before the list.
  const char separator = ProfileSettings::LocusSeparator;
  for (;;) {
    if (!skip_comments_to_end(in)) return false;
    my_string id;
    // Anything that is no id ends the list successfully; the caller judges what follows, and
    // read_id_content demands '}' only for an inline list.
    if (!get_qstring(in, id)) return true;
    if (find_id(id)) {
      clear_definitions();
      E.error(ERROR, labelled(kHaplotype, id), 31);
      return false;
    }
    if (test_end_of_line(in)) {
      E.error(ERROR, labelled(kHaplotype, id), 32);
      return false;
    }
    std::string rest;
    read_line_rest(in, rest);
    int numLoci = 0;
    // Separators leave a DNA sequence as they leave it in a sample.
    const my_string text =
        my_string::whole(raw_locus_content_text(rest, separator, ProfileSettings::DataType == DNA, numLoci));
    // The unique_ptr deletes the definition if its content is refused. The id is set before add
    // takes ownership, so that later find_id calls can detect duplicates.
    auto def = std::make_unique<HaploDef>();
    if (!def->read_data(text, profile)) {
      clear_definitions();
      E.error(ERROR, kHaplotype, 33);
      return false;
    }
    def->id = id;
    add(def.release());
  }
}

void Haplo_DB::build_ext_name(my_string& out, const my_string& name) const {
  out = older_extern_path(name, profile.runSettings ? &profile.runSettings->project_dir : nullptr);
}
