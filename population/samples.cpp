/*
 * Reads a project's samples section into an owned list of sample objects and writes such a list
 * back under the same keywords. The reader holds the name and size it meets until a data keyword
 * arrives, then makes a sample, has that sample read its own block and moves it into the list. A
 * name must therefore come before its data. Reading stops with 0 at the first unusable value or
 * block, and samples already added stay in the list until it is next cleaned.
 */
#include "population/samples.h"

#include <climits>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "config/settings.h"
#include "core/public.h"
#include "input/datalines.h"
#include "input/hapldb.h"
#include "input/keyvalue.h"
#include "input/proj_prep.h"
#include "population/popkind.h"
#include "population/sample_parts.h"

namespace {

constexpr const char* kReader = "Samples::NewRead()";

// The whole part of a size for the writer, within the range of its type.
long long whole_part(double value) {
  // The negated test sends NaN to 0 as well as negative sizes. The cap below keeps the cast inside
  // the range of long long, whose limit is about 9.22e18; 12.7 gives 12.
  if (!(value > 0.0)) return 0;
  return value >= 9.0e18 ? 9000000000000000000LL : static_cast<long long>(value);
}

// A number the file gives as SampleSize: finite, not negative and within an
// int, since it is kept truncated to one.
bool usable_sample_size(double value) { return value >= 0.0 && value <= INT_MAX; }

}  // namespace

Samples::~Samples() { clean(); }

void Samples::clean() {
  populations.Flush();
  // The hit table belongs to the node class, not to this object, so cleaning a list without a tree
  // must leave it alone.
  if (genealogy.holds_nodes()) TNode::clear_hits();
}

int Samples::NewReadSamples(std::istream& in, ProfileSettings& projectProfile, Haplo_DB& haplotypeList,
                            int& lineNumber, my_string& line, bool& nameSeen, bool& sizeSeen, bool& dataSeen) {
  clean();
  profile = projectProfile;
  const settings* options = profile.runSettings;
  int numRead = 0;
  bool nameRead = false;
  my_string currentName;
  double sampleSizeValue = 0.0;
  double projectCopies = 0.0;
  std::string raw;
  bool sectionEnd = false;

  while (read_whole_line(in, raw)) {
    ++lineNumber;
    line = my_string::whole(raw);
    if (line.is_null()) continue;
    my_string upper(line);
    // Keywords are sought in this copy, while `line` keeps its case for the quoted names and paths
    // taken from it.
    upper.Upper();

    if (upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]")) {
      sectionEnd = true;
      break;
    }

    if (upper.contains("SAMPLENAME")) {
      nameSeen = true;
      // A line without its equal sign is skipped: nameSeen is set, but numRead and nameRead stay
      // as they were.
      if (!checkForPresenceOfEqualSign(line, "SampleName", lineNumber)) continue;
      my_string value;
      if (!getQuotedString(line, value, "SampleName", lineNumber)) {
        // The rest of the section cannot be told apart: no sample is read
        // on part of the data.
        E.error(WARNING, kReader, 62);
        return 0;
      }
      currentName = value;
      ++numRead;
      nameRead = true;
      continue;
    }

    if (upper.contains("SAMPLESIZE")) {
      sizeSeen = true;
      if (!checkForPresenceOfEqualSign(line, "SampleSize", lineNumber)) continue;
      double value = 0.0;
      if (!getValue(line, value, "SampleSize", lineNumber) || !usable_sample_size(value)) {
        E.error(WARNING, kReader, 66);
        return 0;
      }
      // Kept from one sample to the next: a sample without its own SampleSize starts from the last
      // one given, or from 0 before the first.
      sampleSizeValue = value;
      continue;
    }

    if (!upper.contains("SAMPLEDATA")) continue;

    if (!nameRead) {
      E.error(WARNING, kReader, 207);
      log_stream() << "Warning: Keyword \"SampleName\" not found while data is defined for population #"
                   << numRead + 1 << std::endl;
      return 0;
    }
    dataSeen = true;
    // Read straight into the sample object of the data type's class.
    std::unique_ptr<PopGenetics> sample = new_sample_of_type(ProfileSettings::DataType);
    // Set before the block is read, because the block readers use the profile to parse contents,
    // the name in their messages and the size to scale relative frequencies.
    sample->profile = profile;
    sample->name = currentName;
    sample->sampleIndex = numRead - 1;
    sample->sampleSize = static_cast<int>(sampleSizeValue);

    std::ifstream externFile;
    const bool external = raw.find("EXTERN") != std::string::npos;
    int blockLine = lineNumber;
    int externLine = 0;
    if (external) {
      E.error(INFO, kReader, 191);
      my_string fileName;
      my_string path;
      // A name that cannot be read leaves nothing to open: the sample stays
      // empty, as with a file that cannot be opened.
      const bool named = getQuotedString(line, fileName, "Extern sample data", lineNumber) != 0;
      const my_string projectDir = options ? options->project_dir : my_string();
      const cleaner* copies = options ? options->cleaned_copies : nullptr;
      if (named && open_extern_file(fileName, projectDir, copies, externFile, path)) {
        log_stream() << "\tReading sample data for population \"" << sample->name << "\" in external file\""
                     << path << "\"" << std::endl;
      } else {
        log_stream() << "\tWarning: External file \"" << (named ? path : fileName) << "\" listed on line "
                     << lineNumber << " cannot be open. Check that it exists...\n"
                     << std::endl;
      }
    }

    log_stream() << "\tReading " << sample->name << " ... " << std::endl;
    const long start = get_sys_clock();
    std::istream& block = external ? static_cast<std::istream&>(externFile) : in;
    // An inline block goes on from the project's line count and an external file starts from 0, so
    // messages give the line within the stream being read. Only the inline count is carried back
    // to lineNumber afterwards.
    int& blockCounter = external ? externLine : blockLine;
    const int ok = profile.GenotypicData != 0
                       ? sample->New_read_genotypic_data(block, external, blockCounter, line)
                       : sample->New_read_gametic_data(block, haplotypeList, external, blockCounter, line);
    if (!ok) {
      E.error(ERROR, kReader, 63);
      return 0;
    }
    if (!external) lineNumber = blockLine;
    log_stream() << "\tdone ! (" << elapsed_ms(start) << " ms)\n" << std::endl;
    // Added once the block is read, since finishing a block also deals with the sample size. The
    // total is a double, so it can pass the range of an int and still be checked.
    projectCopies += sample->sampleSize;
    if (!gene_copies_fit(projectCopies, "The samples of the project", kReader, profile.GenotypicData ? 149 : 144))
      return 0;

    give_unique_name(populations, *sample, kReader);
    // The pointer keeps ownership until Add has succeeded; releasing it afterwards leaves the list
    // as sole owner, which avoids a double deletion in Flush.
    if (populations.Add(sample.get()) == 0) report_out_of_memory("Samples::NewReadSamples()");
    sample.release();
    // The next data block needs a name of its own, or it stops with 207.
    nameRead = false;
  }

  if (!sectionEnd) line = "";
  // The samples actually listed are the samples of the project, whichever
  // line ended the section.
  if (ProfileSettings::DataType == DNA) ProfileSettings::LocusSeparator = '\0';
  if (numRead != profile.NbSamples) {
    E.error(WARNING, kReader, 95);
    log_stream() << "Warning: " << numRead << " samples are actually listed in project file, while \n"
                 << profile.NbSamples << " are defined in the [[Profile]] section. Adjusting no. of samples...\n"
                 << std::endl;
    profile.NbSamples = numRead;
  }
  return 1;
}

void Samples::build_ext_name(my_string& out, const my_string& name) const {
  out = older_extern_path(name, profile.runSettings ? &profile.runSettings->result_dir : nullptr);
}

std::ostream& operator<<(std::ostream& os, Samples& samples) {
  os << "\n\t[[Samples]]\n\n";
  for (long i = 0; i < samples.populations.count(); ++i) os << *samples.populations[i];
  return os << "\n\n";
}

void Print(Population& sample, void* stream) {
  if (!stream) return;
  std::ostream& os = *static_cast<std::ostream*>(stream);
  const bool genotypic = sample.profile.GenotypicData != 0;
  // Genotypic samples count two gene copies per individual: a sampleSize of 40 is written as 20,
  // while a haplotypic 40 stays 40.
  const double size = genotypic ? 0.5 * sample.sampleSize : sample.sampleSize;
  os << "\t\tSampleName=\"" << sample.name << "\"\n";
  os << "\t\tSampleSize=" << whole_part(size) << "\n";
  os << "\t\tSampleData={\n";
  // A genotypic sample without genotype records falls through to its haplotype list.
  if (genotypic && sample.phenotypes.count() > 0) {
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) os << *sample.phenotypes.items[g];
  } else {
    for (long i = 0; i < sample.haplotypes.count(); ++i) {
      const PHaploDef& entry = *sample.haplotypes[i];
      // A width lasts for one output only, so it is set anew for each field of each entry.
      os << std::right << std::setw(16);
      if (entry.def)
        os << entry.def->id;
      else
        os << "ERROR";
      os << std::setw(10) << entry.count << "\n";
    }
  }
  os << "\t\t}\n";
}

void PrintName(Population& sample, void* stream) {
  if (stream) *static_cast<std::ostream*>(stream) << sample.name;
}
