// The [[Samples]] subsection in the older token form of the project file,
// and its listing for a calling program.
#include <cctype>
#include <climits>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "config/settings.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "input/datalines.h"
#include "input/proj_prep.h"
#include "input/tokens.h"
#include "population/popkind.h"
#include "population/sample_parts.h"
#include "population/samples.h"

namespace {

constexpr const char* kReader = "Samples::Read()";
constexpr int kEof = std::char_traits<char>::eof();

// The end of the stream is tested first, so in Read() a project file that stops before a data
// block falls through to the error branch instead of being taken for a word.
bool is_alnum(int c) { return c != kEof && std::isalnum(c); }

// Profile keywords a sample may carry; each changes the profile of the
// samples that come after it.
bool is_sample_profile_keyword(const my_string& keyword) {
  static const char* const kKeywords[] = {"nbloci",       "genotypicdata", "gameticphase", "datatype",
                                          "locusseparator", "locilabels",  "usedhapllist", "missingdata",
                                          "locuslisting", "individuallevel", "interleave", "frequency"};
  for (const char* k : kKeywords)
    if (keyword == k) return true;
  return false;
}

// The two coordinates of a SampleLocation value, "(x, y)": the first from
// the first blank or '(' to the ',', the second from there to the ')'; an
// empty text gives 0.
void read_location(const std::string& value, double& first, double& second) {
  std::size_t start = value.find_first_of(" (");
  // A value without blank or bracket is read from its first character: "3,4" gives 3 and 4.
  // Without a comma the whole rest is the first coordinate and the second becomes 0.
  if (start == std::string::npos) start = 0;
  const std::size_t comma = value.find(',', start);
  const std::string a = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
  std::string b;
  // For "(12, 40)" the comma is at 3 and the ')' at 7, so 3 characters are taken: " 40". Without a
  // ')' the length is far larger than the text, and substr() stops at its end.
  if (comma != std::string::npos) b = value.substr(comma + 1, value.find(')', comma + 1) - comma - 1);
  first = a.empty() ? 0.0 : my_atof(a.c_str());
  second = b.empty() ? 0.0 : my_atof(b.c_str());
}

// The keywords of one sample after its name, up to SampleData. False after
// the numbered message.
bool read_sample_keywords(std::istream& in, ProfileSettings& profile, Population& sample) {
  my_string keyword;
  // The keywords may come in any order and may be repeated, the later value winning; only
  // SampleData ends the loop with success.
  for (;;) {
    if (!get_next_ident(in, keyword)) {
      E.error(ERROR, kReader, 67);
      return false;
    }
    if (keyword == "sampledata") return true;
    if (is_sample_profile_keyword(keyword)) {
      profile.read_profile_id_content(in, keyword);
    } else if (keyword == "samplesize") {
      // Read as a long long so that a size such as 3000000000 is refused by the INT_MAX test
      // instead of overflowing an int. A text that is not a number leaves the stream failed, so
      // reading cannot go on.
      long long size = 0;
      if (!(in >> size) || size > INT_MAX) {
        E.error(ERROR, kReader, 66);
        return false;
      }
      // A negative size is reported, but the stream is still good: the sample keeps the size it
      // had and the next keyword is read.
      if (size < 0) {
        E.error(ERROR, kReader, 66);
        continue;
      }
      sample.sampleSize = static_cast<double>(size);
    } else if (keyword == "samplelocation") {
      std::string value;
      read_line_rest(in, value);
      read_location(value, sample.coordX, sample.coordY);
    } else {
      E.error(ERROR, kReader, 67);
      return false;
    }
  }
}

// After an external block: up to a '}', '[', letter or digit, left in the stream.
void skip_after_external_block(std::istream& in) {
  // Each round drops one unwanted character, then skips blanks and comments again. The stopping
  // character is only looked at, so a keyword that starts there is still read whole by the next
  // round of Read().
  for (int c = skip_blanks_and_comments(in); c != kEof && c != '}' && c != '[' && !is_alnum(c);
       c = skip_blanks_and_comments(in))
    in.get();
}

}  // namespace

// Reads NbSamples samples in turn: a name, the keywords, then data in braces or in an external
// file. Returns 1 when all were read and 0 at the first failure; the samples added before the
// failure stay in the list.
int Samples::Read(std::istream& in, ProfileSettings& projectProfile, Haplo_DB& haplotypeList) {
  clean();
  // The keywords of the samples act on this member, so a setting changed by one sample carries
  // over to the next.
  profile = projectProfile;
  // A double, so the running total of many int-sized samples does not overflow before
  // gene_copies_fit() judges it.
  double projectCopies = 0.0;
  for (int i = 0; i < profile.NbSamples; ++i) {
    my_string keyword;
    if (!get_next_ident(in, keyword)) {
      E.error(ERROR, kReader, 62);
      return 0;
    }
    if (!(keyword == "samplename")) {
      E.error(ERROR, kReader, 61);
      return 0;
    }
    my_string name;
    if (!get_qstring(in, name)) {
      E.error(ERROR, kReader, 62);
      return 0;
    }
    Population sample(name, i, profile);
    if (!read_sample_keywords(in, profile, sample)) return 0;

    // Taken from the sample's own profile: the keywords just read may already have changed
    // `profile` for the samples that follow.
    const bool genotypic = sample.profile.GenotypicData != 0;
    bool closed = true;
    // The character is looked at but left in the stream, because it decides the form of the data.
    // A '{' is then consumed, so that the readers start inside the block.
    const int c = skip_blanks_and_comments(in);
    if (c == '{') {
      in.get();
      log_stream() << "\tReading " << name << " ... " << std::endl;
      const long start = get_sys_clock();
      // The last argument is 0 for data inside the project file and 1 for data in an external
      // file, as in the calls below.
      const int ok = genotypic ? sample.read_genotypic_data(in, 0) : sample.read_gametic_data(in, haplotypeList, 0);
      if (!ok) {
        E.error(ERROR, kReader, 63);
        return 0;
      }
      log_stream() << "\tdone ! (" << elapsed_ms(start) << " ms)\n" << std::endl;
      closed = skip_to_closing_brace(in);
      if (!closed) E.error(ERROR, my_string::whole(std::string(kReader) + " (\"" + name.str() + "\")"), 64);
    } else if (is_alnum(c)) {
      my_string word;
      get_qstring(in, word);
      word.Upper();
      if (!(word == "EXTERN")) {
        E.error(ERROR, kReader, 63);
        return 0;
      }
      E.error(INFO, kReader, 191);
      my_string fileName;
      // Without a file name the sample stays without data.
      if (get_qstring(in, fileName)) {
        // The last character goes first, while len() still gives its position: a quoted name of 7
        // characters loses number 6, then number 0.
        if (fileName.contains('"')) {
          fileName.remove(fileName.len() - 1, 1);
          fileName.remove(0, 1);
        }
        const settings* options = profile.runSettings;
        std::ifstream file;
        my_string path;
        if (!open_older_extern_file(fileName, options ? &options->result_dir : nullptr,
                                    options ? options->cleaned_copies : nullptr, file, path)) {
          E.error(ERROR, kReader, 192);
          return 0;
        }
        const int ok =
            genotypic ? sample.read_genotypic_data(file, 1) : sample.read_gametic_data(file, haplotypeList, 1);
        if (!ok) {
          E.error(ERROR, kReader, 193);
          return 0;
        }
      }
      // Runs without a file name too, so the stream stands at the same kind of place before the
      // next sample.
      skip_after_external_block(in);
    } else {
      E.error(ERROR, kReader, 63);
      return 0;
    }

    // The limit is tested on the sum so far, so a project can be refused although each of its
    // samples fits alone.
    projectCopies += sample.sampleSize;
    if (!gene_copies_fit(projectCopies, "The samples of the project", kReader, genotypic ? 149 : 144)) return 0;
    // Must come before the typed sample is built from `sample`, or the listed one would carry the
    // name that was not made unique.
    give_unique_name(populations, sample, kReader);
    std::unique_ptr<PopGenetics> typed = new_sample_of_type(ProfileSettings::DataType, &sample);
    if (populations.Add(typed.get()) == 0) report_out_of_memory(kReader);
    typed.release();
    // A sample whose block has no closing brace is still added, since its data were read, but the
    // next sample is not looked for.
    if (!closed) return 0;
  }
  return 1;
}

// Writes the number of samples, then one name per line, by scanning the lines of text. No sample
// is built and no data are read.
bool Samples::explore(std::istream& in, ProfileSettings& projectProfile) {
  PlainOFStream out("samples.txt", std::ios::out | std::ios::trunc);
  out << projectProfile.NbSamples << std::endl;
  if (projectProfile.NbSamples < 1) return true;
  int written = 0;
  std::string raw;
  while (written < projectProfile.NbSamples && read_whole_line(in, raw)) {
    my_string line = my_string::whole(raw);
    // The whole line is lowered so that the keyword is found in any case; the name written out is
    // therefore in lower case too.
    line.Lower();
    if (!line.contains("samplename")) continue;
    // The line samplename="pop 1" gives "pop 1" with its quotes, then pop 1" and at last pop 1. If
    // the closing quote is absent, the rest of the line is kept.
    my_string name = line.extract_after('=');
    if (name.contains('"')) {
      name = name.extract_after('"');
      if (name.contains('"')) name = name.extract_before('"');
    }
    out << name << std::endl;
    ++written;
  }
  // When the input ends too early, the listing keeps the names found, fewer than the number on its
  // first line.
  if (written == projectProfile.NbSamples) return true;
  E.error(WARNING, "Samples::explore(): Unable to extract all population names", 207);
  return false;
}
