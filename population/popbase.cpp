/*
 * Fills a genetic sample, copies and pools it, writes it as project text and estimates its
 * computing work. Genotype texts or EM estimates become haplotype entries in two steps: the
 * definition is found or added in the project's shared list, which raises its total count, then
 * EntryAdder counts it in the sample's own list. The sample owns its entries but not the
 * definitions or the allele database they refer to, so those have to outlive it. For allele
 * vectors, make_all_blanks comes before build_allele_vectors, so that the blank allele takes
 * position 0 at its locus.
 */
#include "population/popbase.h"

#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <unordered_map>

#include "config/errors.h"
#include "config/html_out.h"
#include "config/settings.h"
#include "input/alldb.h"
#include "input/dmat.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/haplclasses.h"

namespace {

// Adds counts to the entries of a list by definition: the entry that
// points to the definition grows, else one is appended. The entries are
// found through a map, so that filling a list of n entries stays linear.
class EntryAdder {
public:
  explicit EntryAdder(PHaploDefList& list) : list_(list) {
    // Entries already in the list are indexed first, so add() grows them too. Where two of them
    // share a definition, try_emplace keeps the earlier position and later counts go to that one.
    // The list must not be changed by other code while the adder is in use, or the stored
    // positions no longer match.
    for (long i = 0; i < list.count(); ++i) position_.try_emplace(list[i]->def, i);
  }
  void add(HaploDef* def, int count) {
    // list_.count() is the index a new entry will get once appended, so one lookup both finds an
    // existing position and reserves the next one.
    const auto [it, added] = position_.try_emplace(def, list_.count());
    if (!added) {
      list_[it->second]->count += count;
      return;
    }
    auto entry = std::make_unique<PHaploDef>(PHaploDef{def, count});
    if (list_.Add(entry.get()) == 0) {
      // Takes the reserved position back, since no entry was appended there; a later add() of this
      // definition would otherwise index a slot that does not exist.
      position_.erase(it);
      report_out_of_memory("Population::add_to_entry()");
      return;
    }
    // From here the list owns the entry; releasing it only after a successful Add avoids a leak on
    // failure and a double delete on success.
    entry.release();
  }

private:
  PHaploDefList& list_;
  std::unordered_map<const HaploDef*, long> position_;
};

// The definition of `content` in the project list, its total count raised
// by `count`; a new definition "h<n>" (n = its position from 1) when the
// list has none.
HaploDef* find_or_add_definition(Haplo_DB& list, const my_string& content, int count) {
  // Content decides, not the id: two samples with the same allelic text share one definition, and
  // totalCount runs over all samples that come through here.
  if (HaploDef* def = list.find(content)) {
    def->totalCount += count;
    return def;
  }
  auto def = std::make_unique<HaploDef>();
  def->id = my_string(std::string_view("h" + std::to_string(list.count() + 1)));
  def->content = content;
  def->totalCount = count;
  HaploDef* added = def.release();
  list.add(added);
  return added;
}

// Entries of `list` appended as copies into `into`.
void append_entries(PHaploDefList& into, const PHaploDefList& list) {
  for (long i = 0; i < list.count(); ++i) {
    // Copies the definition pointer and the count, not the definition, so both lists refer to the
    // same project definitions while their counts can change separately.
    auto entry = std::make_unique<PHaploDef>(*list[i]);
    if (into.Add(entry.get()) == 0) report_out_of_memory("Population::operator=()");
    entry.release();
  }
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

Population::Population() = default;

Population::Population(const my_string& name, const int& index, ProfileSettings& profile)
    : profile(profile), name(name), sampleIndex(index) {}

Population::Population(const my_string& name) : name(name) {}

// Delegating to the default constructor gives currentList the address of the new object's own
// haplotypes and leaves assignFreqs null; the assignment does not touch either, so a copy never
// points into its source's list.
Population::Population(const Population& other) : Population() { *this = other; }

Population::~Population() { clean(); }

void Population::test_methods(settings& /*options*/) {}

void Population::clean_bnum() {}

void Population::initialize() {
  name = "";
  sampleIndex = -1;
  alleleDB = nullptr;
  ssdWithin = ssdWithinPerCopy = ssdWithinIndividuals = 0.0;
  numHaplotypes = 0;
  sampleSize = invSampleSize = 0.0;
  lastTestDf = 0;
  haplotypesFromGenotypes = 0;
  isPooledGroup = false;
  coordX = coordY = 0.0;
  geoLabel = "";
  recessive = 0;
  clean();
}

void Population::clean() {
  DeletePermutationVectors();
  phenotypes.items.Flush();
  haplotypes.Flush();
  geneCopies.Flush();
  haploDB.empty();
  // Swapping with a temporary vector gives the memory back, whereas clear() may keep the capacity.
  std::vector<int>().swap(polymorphicLoci);
}

void Population::DeletePermutationVectors() {
  std::vector<double>().swap(permCounts);
  std::vector<int>().swap(presentHaplotypes);
  numPresent = 0;
}

int Population::first_haplotype_loci() const {
  // An empty list or a first entry without a definition counts as 0 loci, so callers can use the
  // result as an array size without checks of their own.
  return haplotypes.count() > 0 && haplotypes[0]->def ? haplotypes[0]->def->num_loci() : 0;
}

Population& Population::operator=(const Population& other) {
  // Needed because initialize() below empties this object: a self-assignment would wipe the data
  // before they could be copied.
  if (this == &other) return *this;
  initialize();
  name = other.name;
  sampleIndex = other.sampleIndex;
  sampleSize = other.sampleSize;
  invSampleSize = other.invSampleSize;
  numHaplotypes = other.numHaplotypes;
  haplotypeClasses = other.haplotypeClasses;
  ssdWithin = other.ssdWithin;
  ssdWithinPerCopy = other.ssdWithinPerCopy;
  ssdWithinIndividuals = other.ssdWithinIndividuals;
  recessive = other.recessive;
  lastTestDf = other.lastTestDf;
  isPooledGroup = other.isPooledGroup;
  coordX = other.coordX;
  coordY = other.coordY;
  geoLabel = other.geoLabel;
  haploDB = other.haploDB;
  phenotypes = other.phenotypes;
  profile = other.profile;
  append_entries(haplotypes, other.haplotypes);
  if (other.haplotypes.count() > 0 && !other.polymorphicLoci.empty()) {
    // The flags are sized by the source's first haplotype, not by its flag array. With 5 loci and
    // 3 source flags the last two stay 0; with 7 source flags only the first 5 are taken.
    const std::size_t n = static_cast<std::size_t>(other.first_haplotype_loci());
    try {
      polymorphicLoci.assign(n, 0);
    } catch (const std::bad_alloc&) {
      std::vector<int>().swap(polymorphicLoci);
      report_out_of_memory("Population::operator=()");
    }
    // Flags beyond the source's own array stay 0.
    for (std::size_t l = 0; l < n && l < other.polymorphicLoci.size(); ++l) polymorphicLoci[l] = other.polymorphicLoci[l];
  }
  return *this;
}

// ---------------------------------------------------------------- text helpers

std::vector<std::string> split_loci(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Once the last piece is reached, end is text.size() and start moves one past it, which ends the
  // loop. With '/' the text "/12//7/" gives "12" and "7", so the index of a piece counts only the
  // non-empty ones.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

void rm_mult_delim(const my_string& source, my_string& target, char delimiter) {
  // The result is built apart and assigned at the end, so source and target may be the same
  // string. A run at the start or end shrinks to one delimiter but does not vanish: "//1//2"
  // becomes "/1/2".
  std::string out;
  out.reserve(static_cast<std::size_t>(source.len()));
  for (char c : source.view())
    if (c != delimiter || out.empty() || out.back() != delimiter) out.push_back(c);
  // Data text: kept whole, however long.
  target = my_string::whole(out);
}

void Population::rm_blanks_at_end(char* text) {
  // Works in place, so the text has to be a writable, terminated buffer. "ab \t# note" becomes
  // "ab"; a text of blanks only, or one that starts with '#', becomes empty.
  if (!text) return;
  std::size_t n = 0;
  while (text[n] != '\0' && text[n] != '#') ++n;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  text[n] = '\0';
}

// ---------------------------------------------------------------- blanks, gametes, alleles

void Population::make_all_blanks(const char& separator) {
  if (!alleleDB || alleleDB->blanksMade) return;
  alleleDB->blanksMade = 1;
  const bool genotypic = profile.GenotypicData != 0;
  const bool empty = genotypic ? phenotypes.items.count() == 0 : haplotypes.count() == 0;
  if (empty) {
    E.error(WARNING, "Population::make_all_blanks()", 152);
    return;
  }
  // The first record serves as the template for the number of loci: one per character without a
  // separator, else one per non-empty piece.
  const HaploDef* first = genotypic ? nullptr : haplotypes[0]->def;
  const my_string& templ = genotypic ? phenotypes.items[0]->content[0] : (first ? first->content : my_string());
  if (separator == '\0') {
    alleleDB->resize(templ.len());
    alleleDB->append_site_loci(templ.len(), profile.RecessiveAllele);
    return;
  }
  // The blank is entered with weight 0.0 and has to come back at position 0; another position is
  // logged as error 153. Hence this step precedes build_allele_vectors, which enters the observed
  // alleles.
  const std::vector<std::string> loci = split_loci(templ.view(), separator);
  for (int i = 0; i < static_cast<int>(loci.size()); ++i)
    if (alleleDB->InsertAllPos(i, profile.RecessiveAllele, 0.0) != 0)
      E.error(ERROR, "Population::make_all_blanks()", 153);
}

void Population::convertAlleleStringsToHaplotypes() {
  for (long g = 0; g < phenotypes.items.count(); ++g) {
    const TPhenotype& genotype = *phenotypes.items[g];
    for (const my_string& text : genotype.content) {
      HaploDef temporary;
      temporary.content = text;
    }
  }
}

void Population::phen_to_gam(Haplo_DB* list, ProfileSettings* /*profile*/, settings* options) {
  if (!list) return;
  const long tasks = options ? options->TaskNumber : 0;
  // Single gene copies are listed only for AMOVA or pairwise FST; for other tasks geneCopies ends
  // up empty.
  const bool perCopy = (tasks & (settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST)) != 0;
  haplotypes.Flush();
  // Two gametes per genotype is the upper bound of distinct haplotypes, so the list need not grow
  // while it is filled.
  haplotypes.Reallocate(static_cast<int>(2 * phenotypes.items.count()));
  // The gene-copy list is rebuilt too, so that a second call cannot double it.
  geneCopies.Flush();
  const char separator = ProfileSettings::LocusSeparator;
  // Created after the flush, so its map starts empty and holds no positions from the old list.
  EntryAdder entries(haplotypes);
  for (long g = 0; g < phenotypes.items.count(); ++g) {
    const TPhenotype& genotype = *phenotypes.items[g];
    const int count = static_cast<int>(genotype.count);
    HaploDef* defs[2];
    for (int c = 0; c < 2; ++c) {
      my_string text;
      // Runs of separators are reduced first, so that "1//2" and "1/2" reach the same definition
      // instead of two.
      if (separator != '\0')
        rm_mult_delim(genotype.content[static_cast<std::size_t>(c)], text, separator);
      else
        text = genotype.content[static_cast<std::size_t>(c)];
      defs[c] = find_or_add_definition(*list, text, count);
    }
    // One entry of count 1 per gene copy, with the two gametes of an individual next to each
    // other: a genotype a/b of count 2 gives a, b, a, b.
    if (perCopy) {
      for (int k = 0; k < count; ++k) {
        for (HaploDef* def : defs) {
          auto entry = std::make_unique<PHaploDef>(PHaploDef{def, 1});
          if (geneCopies.Add(entry.get()) == 0) report_out_of_memory("Population::phen_to_gam()");
          entry.release();
        }
      }
    }
    // A homozygote passes the same definition twice and so gets both shares in one entry: count 3
    // with equal gametes gives an entry of 6.
    entries.add(defs[0], count);
    entries.add(defs[1], count);
  }
  haplotypesFromGenotypes = 1;
  numHaplotypes = static_cast<int>(haplotypes.count());
}

int Population::build_allele_vectors(const char& separator) {
  // Has to come first, because the builders below weight each allele by the genotype's relative
  // frequency. Without an allele database this conversion is the only effect.
  phenotypes.convert_freq_to_real();
  if (!alleleDB) return 1;
  for (long g = 0; g < phenotypes.items.count(); ++g) {
    if (separator != '\0')
      build_pseudo_hapl1(*phenotypes.items[g], *alleleDB, separator);
    else
      build_pseudo_hapl0(*phenotypes.items[g], *alleleDB, separator);
  }
  return 1;
}

void build_pseudo_hapl0(TPhenotype& genotype, TAlleleDB& db, char separator) {
  // Each of the two chromosomes carries half the genotype's frequency. At 0.2 every allele is
  // entered with 0.1, and a homozygous locus enters its allele twice, 0.2 in all.
  const double weight = 0.5 * genotype.relativeFreq;
  for (std::size_t c = 0; c < 2; ++c) {
    const my_string& text = genotype.content[c];
    auto h = std::make_unique<TPopHaplotype>(separator, text.len());
    for (int i = 0; i < text.len(); ++i) {
      const int pos = db.InsertAllPos(i, text[i], weight);
      // An allele that could not be entered keeps its locus slot empty.
      if (h->alleles.Add(db(i, pos)) == 0) report_out_of_memory("build_pseudo_hapl0()");
    }
    genotype.alleles[c] = std::move(h);
  }
}

void build_pseudo_hapl1(TPhenotype& genotype, TAlleleDB& db, char separator) {
  const double weight = 0.5 * genotype.relativeFreq;
  try {
    for (int c = 0; c < 2; ++c) {
      const std::vector<std::string> pieces = split_loci(genotype.content[static_cast<std::size_t>(c)].view(), separator);
      TPopHaplotype h(separator, static_cast<int>(pieces.size()));
      for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const int pos = db.InsertAllPos(i, my_string::whole(pieces[static_cast<std::size_t>(i)]), weight);
        // Thrown so that a refused Add ends in the same handler as a failed allocation; the
        // remaining loci and chromosomes of this genotype are then not built.
        if (h.alleles.Add(db(i, pos)) == 0) throw std::bad_alloc();
      }
      genotype.set_pseudo_hapl(h, c);
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("build_pseudo_hapl1()");
  }
}

// ---------------------------------------------------------------- pooling and list transfers

Population& Population::operator+=(const Population& other) {
  // The kind of pooling follows from the other sample's contents, not from a profile: genotypes
  // are appended as separate records without merging, while haplotypes are merged by allelic
  // content.
  if (other.phenotypes.items.count() > 0) {
    // The count is read before anything is appended, so that pooling a sample with itself ends
    // after its original records.
    const long n = other.phenotypes.items.count();
    for (long g = 0; g < n; ++g) {
      auto copy = std::make_unique<TPhenotype>(*other.phenotypes.items[g]);
      if (phenotypes.items.Add(copy.get()) == 0) report_out_of_memory("Population::operator+=()");
      copy.release();
    }
  } else {
    const long n = other.haplotypes.count();
    for (long i = 0; i < n; ++i) {
      const PHaploDef entry = *other.haplotypes[i];
      PHaploDef* same = nullptr;
      for (long j = 0; j < haplotypes.count() && !same; ++j) {
        const HaploDef* mine = haplotypes[j]->def;
        // Contents are compared rather than pointers, so definitions with different ids but the
        // same alleles still merge. An entry without a definition matches nothing and is appended
        // as it is.
        if (mine && entry.def && mine->hasSameAllelicContent(*entry.def)) same = haplotypes[j];
      }
      if (same) {
        same->count += entry.count;
      } else {
        auto added = std::make_unique<PHaploDef>(entry);
        if (haplotypes.Add(added.get()) == 0) report_out_of_memory("Population::operator+=()");
        added.release();
      }
    }
    numHaplotypes = static_cast<int>(haplotypes.count());
  }
  sampleSize += other.sampleSize;
  // The inverse follows every change of the size and is 0 for an empty pool, which avoids a
  // division by zero.
  invSampleSize = sampleSize != 0.0 ? 1.0 / sampleSize : 0.0;
  alleleDB = other.alleleDB;
  assignFreqs = other.assignFreqs;
  recessive = other.recessive;
  return *this;
}

void Population::haplotype_transf(Haplo_DB& list) {
  if (haplotypes.count() > 0) {
    // Earlier entries are dropped, with warning 156, rather than added to. sampleSize and
    // numHaplotypes are not updated here.
    haplotypes.Flush();
    E.error(WARNING, "Population::haplotype_transf()", 156);
  }
  for (int i = 0; i < list.count(); ++i) {
    // The count is the definition's total over the project, not this sample's share. If Add fails,
    // the loop stops, the pointer frees the entry, and the comparison of counts below logs warning
    // 157.
    auto entry = std::make_unique<PHaploDef>(PHaploDef{list[i], list[i]->totalCount});
    if (haplotypes.Add(entry.get()) == 0) break;
    entry.release();
  }
  if (haplotypes.count() != list.count()) E.error(WARNING, "Population::haplotype_transf()", 157);
}

int Population::check_phaplodef_redond() {
  try {
    // The sums are gathered in a separate list, since the entries have to be read before
    // haplotypes is flushed; they are then put back in the order in which each definition first
    // appeared.
    PHaploDefList merged;
    EntryAdder into(merged);
    for (long i = 0; i < haplotypes.count(); ++i) into.add(haplotypes[i]->def, haplotypes[i]->count);
    haplotypes.Flush();
    EntryAdder back(haplotypes);
    for (long i = 0; i < merged.count(); ++i) back.add(merged[i]->def, merged[i]->count);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PopGenetics::check_phaplodef_redond()");
  }
  return 1;
}

void Population::h_pop_db_to_gam(Haplo_DB* list, PHaploDefList* target) {
  if (!list) return;
  PHaploDefList& into = target ? *target : haplotypes;
  EntryAdder entries(into);
  const char separator = ProfileSettings::LocusSeparator;
  for (int k = 0; k < haploDB.count(); ++k) {
    const TPopHaplotype& h = *haploDB.items[k];
    // Rounds the expected number of gene copies to the nearest integer: a frequency of 0.25 among
    // 10 copies gives 2.5 + 0.5, so 3. Haplotypes expected in less than half a copy get 0 and are
    // left out.
    const int n = static_cast<int>(h.freq * sampleSize + 0.5);
    if (n <= 0) continue;
    std::string content;
    bool complete = true;
    for (int l = 0; l < h.num_loci(); ++l) {
      const TAllele* a = h.allele(l);
      if (!a) {
        complete = false;
        break;
      }
      if (l > 0 && separator != '\0') content.push_back(separator);
      content.append(a->name.view());
    }
    // A haplotype with an empty allele slot has no full text to look up, so it is reported and
    // skipped before any count is raised.
    if (!complete) {
      E.error(ERROR, "Population::h_pop_db_to_gam()", 160);
      continue;
    }
    HaploDef* def = find_or_add_definition(*list, my_string::whole(content), n);
    entries.add(def, n);
  }
  numHaplotypes = static_cast<int>(into.count());
  // Rounding can shift the total: four haplotypes at 0.25 of 10 copies count 3 each, so the size
  // becomes 12 and agrees with the entries again. Entries that were in the target before are part
  // of the sum.
  double total = 0.0;
  for (long i = 0; i < into.count(); ++i) total += into[i]->count;
  sampleSize = total;
}

// ---------------------------------------------------------------- writer

std::ostream& operator<<(std::ostream& os, const Population& p) {
  const bool genotypic = p.profile.GenotypicData != 0;
  // sampleSize counts gene copies, two per diploid individual, while the project file states
  // individuals for genotypic data: 40 copies are written as 20.
  const int size = static_cast<int>(genotypic ? 0.5 * p.sampleSize : p.sampleSize);
  os << "\t\tSampleName=\"" << p.name << "\"\n";
  os << "\t\tSampleSize=" << size << "\n";
  os << "\t\tSampleData={" << "\n";
  os << std::fixed << std::setprecision(2) << std::right;
  const TPhenDB& genotypes = p.phenotypes;
  if (genotypes.items.count() > 0 && genotypic) {
    for (long g = 0; g < genotypes.items.count(); ++g) {
      const TPhenotype& r = *genotypes.items[g];
      os << std::setw(16) << r.name << std::setw(10) << r.count << "\t" << r.content[0] << "\n";
      // The width 26 is the name's 16 plus the count's 10, so the second chromosome lines up under
      // the first.
      os << std::setw(26) << " " << "\t" << r.content[1] << "\n";
    }
  } else if (genotypes.items.count() > 0) {
    // Each chromosome of a haploid record is a line of its own.
    my_string stem = p.name.convert_blank_to_underline();
    // Runs on across records and grows only for chromosomes that are written, so the ids built
    // from it are unique and without gaps within the sample.
    int line = 1;
    for (long g = 0; g < genotypes.items.count(); ++g) {
      const TPhenotype& r = *genotypes.items[g];
      for (const my_string& chromosome : r.content) {
        if (chromosome.is_null()) continue;
        const std::string id = std::string(stem.view()) + "_" + std::to_string(line++);
        os << std::setw(30) << id << std::setw(10) << r.count << "\t" << chromosome << "\n";
      }
    }
  } else {
    for (long i = 0; i < p.haplotypes.count(); ++i) {
      const PHaploDef& entry = *p.haplotypes[i];
      if (!entry.def) {
        os << std::setw(16) << "ERROR" << std::setw(10) << entry.count << "\n";
        continue;
      }
      os << std::setw(16) << entry.def->id << std::setw(10) << entry.count;
      if (!entry.def->content.is_null()) os << "\t" << entry.def->content;
      os << "\n";
    }
  }
  return os << "\t\t}" << std::endl;
}

// ---------------------------------------------------------------- anchors, shared haplotypes, names

void Population::print_population_anchor(int level, settings& options, const char* kind) {
  const std::string suffix = std::string("_") + (kind ? kind : "") + std::to_string(sampleIndex);
  write_js_entry(options.result_stream, options.tree_script_name, options.run_stamp, options.result_file_name, level,
                 suffix.c_str(), name.text(), false);
}

int Population::print_out_redondant(Population* other, std::ostream* out, const DistMat& matrix) {
  if (!other || !out) return 1;
  // Collects the matrix rows of both samples so that the zero-distance groups are formed among
  // these haplotypes only, then hands over to the overload that writes the lines. Entries without
  // a definition have no row and are passed over.
  std::vector<int> rows;
  for (const Population* p : {static_cast<const Population*>(this), static_cast<const Population*>(other)})
    for (long i = 0; i < p->haplotypes.count(); ++i)
      if (const HaploDef* def = p->haplotypes[i]->def) rows.push_back(def->matrixIndex);
  return print_out_redondant(other, out, ZeroDistances::among(matrix.matrix, rows));
}

my_string Population::get_small_name() const {
  std::string small(name.view().substr(0, 6));
  if (name.len() > 8) {
    int taken = 0;
    // Stops at index 6 so that no character of the prefix is taken twice. "Population12" becomes
    // "Popula21n"; a name of 7 or 8 characters is just cut to 6.
    for (int k = name.len() - 1; k >= 6 && taken < 3; --k) {
      if (name[k] == ' ') continue;
      small.push_back(name[k]);
      ++taken;
    }
  }
  return my_string(std::string_view(small));
}

// ---------------------------------------------------------------- loci and work

int Population::evaluate_nb_loci() {
  if (profile.GenotypicData != 0) {
    if (phenotypes.items.count() == 0) return 0;
    const my_string& first = phenotypes.items[0]->content[0];
    const char separator = ProfileSettings::LocusSeparator;
    // Counts loci by the same rule as make_all_blanks, so the result matches the loci set up in
    // the allele database when both look at the same first genotype.
    if (separator != '\0') return static_cast<int>(split_loci(first.view(), separator).size());
    return first.len();
  }
  return first_haplotype_loci();
}

long double sample_work_estimate(const settings& s, const SampleWorkInput& sample) {
  using ll = long long;
  // Held in 64 bits so that the integer products of loci, steps and starts below are formed in
  // that width before they join the floating sum.
  const ll L = sample.numLoci;
  const bool unknownPhase = sample.genotypic && !sample.phaseKnown;
  const long tasks = s.TaskNumber;
  // A window of fewer than one locus stands for one window per locus.
  const ll windows = s.EMWinSize > 0 ? L / s.EMWinSize : L;
  long double w = 0.0L;
  if ((tasks & settings::TASK_HAPLOTYPE_FREQUENCIES) && unknownPhase) {
    const ll starts = s.InitialConditionsEM;
    if (s.ComputeAllHaplotypesEM != 0) {
      // With 10 loci, a window of 3 and 50 starts there are 10 / 3 = 3 windows: 5000 units without
      // the zipper, 15000 with it, and 300000 with 20 random locus orders.
      if (s.EMUseZipper == 0)
        w += 100 * starts;
      else if (s.EMUseZipper == 1 && s.EMLociRandOrder == 0)
        w += windows * 100 * starts;
      else if (s.EMUseZipper == 1)
        w += static_cast<ll>(s.EMNumZipRandOrders) * 100 * windows * starts;
    }
    if (s.GibbsInferGamPhase != 0) {
      w += s.GibbsBurnIn / 5;
      w += 30 * static_cast<ll>(s.GibbsNumSamples);
    }
    const ll reps = s.NumBootstrapReplicatesEM;
    const ll bootStarts = s.NumInitCondBootstrapEM;
    w += L * 100 * reps * bootStarts;
    if (s.ComputeAllSubHaplotypesEM != 0) {
      constexpr long double e = 2.718281828459045L;
      constexpr long double e2 = 7.38905609893065L;
      // t grows with the number of locus pairs and u with the number of loci; each is charged once
      // per start and again per bootstrap replicate and start. For 4 loci, t is 6 * 7.389, about
      // 44.3, and u about 10.9.
      const long double t = static_cast<long double>(L * (L - 1) / 2) * e2;
      const long double u = static_cast<long double>(L) * e;
      w += starts * t + t * reps * bootStarts + bootStarts * u * reps + starts * u;
    }
  }
  const bool sequences = sample.dataType == DNA || sample.dataType == RFLP;
  if ((tasks & settings::TASK_MISMATCH) && sequences && !unknownPhase) {
    if (s.MismatchDemogExp) w += s.NumBootExpDem;
    if (s.MismatchSpatialExp) w += s.NumBootExpDem;
  }
  if ((tasks & settings::TASK_LINKAGE) && s.MakeExactTestLD != 0) {
    // Both forms grow with the number of locus pairs, L * (L - 1) / 2. Known phase with 10 loci
    // and 10000 steps gives 90 * 10000 * 0.5 / 1000 = 450 units; unknown phase also multiplies by
    // the EM starts.
    if (unknownPhase)
      w += 100.0L * L * (L - 1) * 0.5L * s.InitialCondEMLD * (static_cast<long double>(s.MarkovChainStepsLD) + 1);
    else
      w += static_cast<long double>(L * (L - 1)) * s.MarkovChainStepsLD * 0.5L / 1000;
  }
  if ((tasks & settings::TASK_HARDY_WEINBERG) && s.MakeHWExactTest != 0) {
    // The divisions are whole-number ones, so remainders drop out: with 1500 steps and 3 loci,
    // case 0 adds 4500 / 1000 = 4, case 2 adds 1 + 4 = 5, and the default adds 1.
    const ll steps = s.MarkovChainStepsHW;
    switch (s.TypeOfTestHW) {
      case 0: w += L * steps / 1000; break;
      case 2: w += steps / 1000 + L * steps / 1000; break;
      default: w += steps / 1000; break;
    }
  }
  if (tasks & settings::TASK_PAIRWISE_FST) w += s.NumPermutationsFST / 100;
  if (tasks & settings::TASK_EWENS_WATTERSON) w += s.NumIterationsNeutralityTests / 100;
  if (tasks & settings::TASK_FU_FS) w += s.NumSimulFuTest / 50;
  if (tasks & settings::TASK_TAJIMA) w += s.NumSimulFuTest / 50;
  return w;
}

void Population::evaluate_work(settings* options) {
  if (!options) return;
  // Not part of the estimate: the sample takes over the recessive setting here, for later use by
  // its own methods.
  recessive = options->RecessiveAllelesEM;
  SampleWorkInput input;
  input.numLoci = evaluate_nb_loci();
  input.genotypic = profile.GenotypicData != 0;
  input.phaseKnown = profile.GameticPhase != 0;
  input.dataType = ProfileSettings::DataType;
  // Adds to a total shared by all samples, so each sample should pass through here once per run; a
  // second call counts its work twice.
  settings::global_work_to_do += static_cast<double>(sample_work_estimate(*options, input));
}
