/*
 * Keeps the alleles of each locus with their counts and frequencies. A database owns an array of
 * loci and each locus an array of alleles; both are addressed by position, so a locus added by
 * index must land exactly at that index. New records go through one helper that frees them when
 * the array cannot grow. Frequency arrays are made in a separate pass that reaches only the
 * alleles present at that moment, so insertion comes first, then sizing, then the frequency
 * update.
 */
#include "input/alldb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "config/errors.h"
#include "core/numtext.h"
#include "core/random.h"

// Lengths last given to the frequency arrays, shared by all databases of the process: sizing one
// database changes them for the others too, and flushing the arrays leaves them as they are.
int TAllele::numPop = 0;
int TAllele::numGroup = 0;

namespace {

// Appends an owned record, releasing it and raising the memory message when
// the array cannot grow.
template <class T>
long add_owned(MY_TIArrayAsVector<T>& array, T* item, const char* where) {
  // Add gives the number of elements after insertion, 0 on failure. The first item thus yields
  // position 0, and a failure yields -1 if the report returns.
  long n = array.Add(item);
  if (n == 0) {
    delete item;
    report_out_of_memory(where);
  }
  return n - 1;
}

// Integer part of x, truncated towards zero, as text.
std::string truncated_text(double x) {
  // The bound lies just under the largest long long (about 9.22e18), beyond which the cast would
  // be undefined. Larger values, infinities and NaN go through the stream instead.
  if (std::isfinite(x) && std::fabs(x) < 9.0e18) return std::to_string(static_cast<long long>(x));
  std::ostringstream s;
  s << std::trunc(x);
  return s.str();
}

}  // namespace

// --- TAllele ---------------------------------------------------------------

TAllele::TAllele(const my_string& alleleName, double alleleCount, int alleleLocus)
    : name(alleleName), count(alleleCount), locus(alleleLocus) {}

TAllele::TAllele(my_string&& alleleName, double alleleCount, int alleleLocus)
    : name(std::move(alleleName)), count(alleleCount), locus(alleleLocus) {}

TAllele& TAllele::operator=(const TAllele& a) {
  if (this == &a) return *this;
  name = a.name;
  count = a.count;
  locus = a.locus;
  sourcePosition = a.sourcePosition;
  selected = a.selected;
  popFreq = a.popFreq;
  groupFreq = a.groupFreq;
  expFreq = a.expFreq;
  inbreedAcc = a.inbreedAcc;
  return *this;
}

std::ostream& operator<<(std::ostream& os, const TAllele& a) { return os << a.name; }

// --- TLocus ----------------------------------------------------------------

TLocus& TLocus::operator=(const TLocus& l) {
  // Without this test, assigning a locus to itself would flush the very alleles it is about to
  // copy. Pointers to the former alleles do not survive the assignment.
  if (this != &l) {
    alleles.Flush();
    for (long i = 0; i < l.alleles.count(); ++i)
      add_owned(alleles, new TAllele(*l.alleles[i]), "TLocus::operator=()");
  }
  assign_values(l);
  return *this;
}

// Copies the locus's own fields but not its alleles; callers deal with those separately, by
// cloning them or by overwriting them in place.
void TLocus::assign_values(const TLocus& l) {
  name = l.name;
  nameWidth = l.nameWidth;
  stats = l.stats;
  sigmaA = l.sigmaA;
  sigmaB = l.sigmaB;
  sigmaC = l.sigmaC;
  sigmaD = l.sigmaD;
  sigmaTotal = l.sigmaTotal;
  fis = l.fis;
  fst = l.fst;
  fsc = l.fsc;
  fct = l.fct;
  fit = l.fit;
  hetWithin = l.hetWithin;
}

TAllele* TLocus::find_allele_by_name(const char& c) const { return alleles[find_allele_pos_by_name(c)]; }

TAllele* TLocus::find_allele_by_name(const my_string& n) const {
  return alleles[find_allele_pos_by_name(n)];
}

// Compares addresses, not names: an equal copy held by another locus gives -1.
int TLocus::get_allele_index(TAllele* a) const {
  for (long i = 0; i < alleles.count(); ++i)
    if (alleles[i] == a) return static_cast<int>(i);
  return -1;
}

bool TLocus::is_polymorph(char missing) const {
  long n = alleles.count();
  if (n < 3) return false;
  // Three or more entries stand beside the blank one, so even if one of them bears the missing
  // name, two real alleles remain, provided no name is repeated.
  if (n > 3) return true;
  // The blank allele and two others: both must be real alleles.
  const my_string missingName{std::string_view(&missing, 1)};
  return !(alleles[1]->name == missingName) && !(alleles[2]->name == missingName);
}

// Counts by name over all entries, position 0 included. A locus with the missing name, "A" and the
// recessive allele has one real allele and is not polymorphic.
bool TLocus::is_polymorph(char missing, const my_string& recessive) const {
  const my_string missingName{std::string_view(&missing, 1)};
  int real = 0;
  for (long i = 0; i < alleles.count(); ++i) {
    const my_string& n = alleles[i]->name;
    if (!(n == missingName) && !(n == recessive)) ++real;
  }
  return real > 1;
}

// Returns the new allele's position. It does not look for an allele of the same name, so a caller
// that wants names to be unique must search first.
int TLocus::append_allele(const my_string& alleleName, double alleleCount, int alleleLocus) {
  return static_cast<int>(
      add_owned(alleles, new TAllele(alleleName, alleleCount, alleleLocus), "TAlleleDB::InsertAllPos()"));
}

int TLocus::append_allele(char alleleName, double alleleCount, int alleleLocus) {
  return append_allele(my_string(std::string_view(&alleleName, 1)), alleleCount, alleleLocus);
}

int TLocus::append_allele(my_string&& alleleName, double alleleCount, int alleleLocus) {
  return static_cast<int>(add_owned(alleles, new TAllele(std::move(alleleName), alleleCount, alleleLocus),
                                    "TAlleleDB::InsertAllPos()"));
}

// --- TAlleleDB: lifetime ---------------------------------------------------

TAlleleDB::TAlleleDB() : notFound("Allele not found", 0, 0) {}

TAlleleDB::TAlleleDB(const int& n) : loci(n, 100), notFound("Allele not found", 0, 0) {}

// The assignment leaves notFound alone, so a copy keeps "UNDEF" there whatever the source holds.
TAlleleDB::TAlleleDB(const TAlleleDB& db) : notFound("UNDEF", 0, 0) { *this = db; }

TAlleleDB& TAlleleDB::operator=(const TAlleleDB& db) {
  if (this == &db) return *this;
  loci.Flush();
  for (long i = 0; i < db.loci.count(); ++i) add_owned(loci, new TLocus(*db.loci[i]), "TAlleleDB::operator=()");
  blanksMade = db.blanksMade;
  return *this;
}

// Overwrites the existing records instead of replacing them, so pointers to loci and alleles stay
// valid. All shapes are compared before anything is written: loci of 3 and 4 alleles against 3 and
// 5 give false and leave this database untouched. Names need not match; they are copied as well.
bool TAlleleDB::assign_values(const TAlleleDB& db) {
  if (db.loci.count() != loci.count()) return false;
  for (long l = 0; l < loci.count(); ++l)
    if (db.loci[l]->alleles.count() != loci[l]->alleles.count()) return false;
  for (long l = 0; l < loci.count(); ++l) {
    TLocus& to = *loci[l];
    const TLocus& from = *db.loci[l];
    to.assign_values(from);
    for (long a = 0; a < to.alleles.count(); ++a) *to.alleles[a] = *from.alleles[a];
  }
  blanksMade = db.blanksMade;
  return true;
}

// The notFound records are not exchanged; each stays with its own database.
void TAlleleDB::swap(TAlleleDB& db) noexcept {
  loci.swap(db.loci);
  std::swap(blanksMade, db.blanksMade);
}

void TAlleleDB::destroy() {
  loci.Flush();
  blanksMade = 0;
}

void TAlleleDB::leave_to_exit() {
  // With ownership off, the flush forgets the records without deleting them, which saves the time
  // of freeing them one by one. They stay allocated until the process ends. Ownership is then
  // restored so that loci added later are freed as usual.
  loci.ownsElements = false;
  loci.Flush();
  loci.ownsElements = true;
  blanksMade = 0;
}

// Drops the loci held; none is carried over to the new size.
void TAlleleDB::resize(const int& n) {
  loci.Flush();
  loci.Reallocate(n);
}

// --- TAlleleDB: insertion --------------------------------------------------

TLocus* TAlleleDB::append_locus(my_string locusName) {
  long pos = add_owned(loci, new TLocus(std::move(locusName), 0), "TAlleleDB::InsertAllPos()");
  return loci[pos];
}

namespace {

// A site of sequences holds the blank and a base or two: storage for six
// alleles from the start, as much as the second allele would make.
constexpr long kSiteRoom = 6;

// "Locus <index>", one such name per site of sequences. The sites come one
// after the other: the digits of the last name are counted up in place
// rather than formatted anew.
class SiteLocusNames {
public:
  my_string operator()(int locus) {
    // The quick path leaves length_ as it is, so it holds only while the number of digits stays
    // the same. A step such as 9 to 10 has to be refused by count_up_digits and written by format.
    if (locus != last_ + 1 || last_ < 0 || !count_up_digits(text_ + kPrefix, text_ + length_, '\0')) format(locus);
    last_ = locus;
    return my_string(std::string_view(text_, length_));
  }

private:
  static constexpr std::size_t kPrefix = 6;  // "Locus "
  void format(int locus) {
    // The prefix takes 6 characters and a 32-bit int at most 11, so 24 bytes suffice and the
    // conversion cannot run out of room.
    const std::to_chars_result end = std::to_chars(text_ + kPrefix, text_ + sizeof text_, locus);
    length_ = static_cast<std::size_t>(end.ptr - text_);
  }
  char text_[24] = "Locus ";
  std::size_t length_ = kPrefix;
  // With -2, the next index would be -1, so a first call for locus 0 goes to format.
  int last_ = -2;
};

// The names of loci appended one at a time (index-keyed insertions).
my_string site_locus_name(int locus) {
  // One counter serves all databases. Moving to another one merely breaks the sequence and formats
  // the name anew, but calls must not overlap between threads.
  static SiteLocusNames names;
  return names(locus);
}

}  // namespace

// With 5 loci held, index 5 is appended as "Locus 5"; another index gives null once the error call
// returns, so the result needs a check.
TLocus* TAlleleDB::append_locus_for_insert(int locus) {
  if (locus == num_loci()) return append_locus(site_locus_name(locus));
  // A locus beyond the next one (or a negative one) would be stored at a
  // position other than its index: refuse it.
  E.error(ERROR, "TAlleleDB::InsertAllPos()", 1);
  return nullptr;
}

// Numbering goes on from the loci already held. Each new locus starts with `allele` at position 0
// and a count of zero; n of 0 or less adds nothing.
void TAlleleDB::append_site_loci(int n, const my_string& allele) {
  SiteLocusNames names;
  for (int i = 0; i < n; ++i) {
    const int index = num_loci();
    TLocus* l = new TLocus(names(index), kSiteRoom);
    // On failure add_owned has already deleted l, so it must not be touched again.
    if (add_owned(loci, l, "TAlleleDB::InsertAllPos()") < 0) return;
    l->append_allele(allele, 0.0, index);
  }
}

// A linear search; when names are repeated the first locus wins.
TLocus* TAlleleDB::find_locus(const my_string& locusName) const {
  for (long i = 0; i < loci.count(); ++i)
    if (loci[i]->name == locusName) return loci[i];
  return nullptr;
}

int TAlleleDB::InsertAllPos(const int& locus, const char& allele, double& count, const int& /*ignored*/) {
  // The cast makes a temporary, which cannot bind to a double reference, so the overload taking
  // the count by value is chosen and the caller's variable stays unchanged.
  return InsertAllPos(locus, allele, static_cast<double>(count));
}

int TAlleleDB::InsertAllPos(const int& locus, const my_string& allele, double& count,
                            const int& /*ignored*/) {
  return InsertAllPos(locus, allele, static_cast<double>(count));
}

int TAlleleDB::InsertAllPos(const my_string& locusName, const my_string& allele, double count) {
  TLocus* l = find_locus(locusName);
  if (!l) l = append_locus(locusName);
  // Searches by address, since names may be repeated. The loop ends because l was either found in
  // this array or just appended to it.
  int position = 0;
  while (loci[position] != l) ++position;
  return add_to_locus(l, allele, count, position);
}

// --- TAlleleDB: lookups ----------------------------------------------------

TAllele* TAlleleDB::operator()(const int& locus, const int& allele) const {
  const TLocus* l = loci[locus];
  return l ? l->alleles[allele] : nullptr;
}

TAllele* TAlleleDB::operator()(const int& locus, const my_string& name) const {
  const TLocus* l = loci[locus];
  return l ? l->find_allele_by_name(name) : nullptr;
}

TAllele* TAlleleDB::operator()(const my_string& locusName, const int& allele) const {
  const TLocus* l = find_locus(locusName);
  return l ? l->alleles[allele] : nullptr;
}

TAllele* TAlleleDB::operator()(const my_string& locusName, const my_string& name) const {
  const TLocus* l = find_locus(locusName);
  return l ? l->find_allele_by_name(name) : nullptr;
}

// --- TAlleleDB: frequency arrays -------------------------------------------

void TAlleleDB::flush_freq_vectors(TAllele::FrequencyList TAllele::* member) {
  for (long i = 0; i < loci.count(); ++i)
    for (long j = 0; j < loci[i]->alleles.count(); ++j) {
      // Swapping with an empty list gives the memory back, whereas clear() would usually keep the
      // capacity.
      TAllele::FrequencyList none;
      (loci[i]->alleles[j]->*member).swap(none);
    }
}

void TAlleleDB::create_freq_vectors(TAllele::FrequencyList TAllele::* member, int n, int& numStatic,
                                    const char* where) {
  // A negative n would turn into a huge unsigned size, so it counts as zero.
  std::size_t size = static_cast<std::size_t>(n < 0 ? 0 : n);
  try {
    for (long i = 0; i < loci.count(); ++i)
      for (long j = 0; j < loci[i]->alleles.count(); ++j) {
        TAllele::FrequencyList fresh(size, 0.0);
        (loci[i]->alleles[j]->*member).swap(fresh);
      }
  } catch (const std::bad_alloc&) {
    // Alleles already handled have new arrays and the rest old ones. Dropping them all avoids a
    // mix of lengths and frees memory before the report.
    flush_freq_vectors(member);
    report_out_of_memory(where);
  } catch (const std::length_error&) {
    flush_freq_vectors(member);
    report_out_of_memory(where);
  }
  numStatic = n;
}

void TAlleleDB::create_pop_freq_vector(const int& n) {
  create_freq_vectors(&TAllele::popFreq, n, TAllele::numPop, "TAlleleDB::create_pop_freq_vector");
}

void TAlleleDB::create_group_freq_vector(const int& n) {
  create_freq_vectors(&TAllele::groupFreq, n, TAllele::numGroup, "TAlleleDB::create_group_freq_vector");
}

void TAlleleDB::flush_pop_freq_vector() { flush_freq_vectors(&TAllele::popFreq); }

void TAlleleDB::flush_group_freq_vector() { flush_freq_vectors(&TAllele::groupFreq); }

// --- TAlleleDB: expected frequencies ---------------------------------------

void TAlleleDB::assign_rand_exp_freq() {
  for (long i = 0; i < loci.count(); ++i) {
    MY_TIArrayAsVector<TAllele>& alleles = loci[i]->alleles;
    double sum = 0;
    for (long j = 0; j < alleles.count(); ++j) {
      long next = 1;
      // A positive argument makes ran3 go on with its sequence; a negative one would reseed it. It
      // is set again for each draw because ran3 takes it by pointer and may change it.
      alleles[j]->expFreq = ran3(&next);
      sum += alleles[j]->expFreq;
    }
    // Scales the draws to add up to 1: 0.2 and 0.6 become 0.25 and 0.75. The test avoids dividing
    // by zero when the locus has no alleles or all draws are zero.
    if (sum > 0)
      for (long j = 0; j < alleles.count(); ++j) alleles[j]->expFreq /= sum;
  }
}

// Clears the estimate and its accumulator together, so that nothing gathered earlier enters the
// next update; popFreq is kept.
void TAlleleDB::reset_exp_freq() {
  for (long i = 0; i < loci.count(); ++i)
    for (long j = 0; j < loci[i]->alleles.count(); ++j) {
      loci[i]->alleles[j]->expFreq = 0;
      loci[i]->alleles[j]->inbreedAcc = 0;
    }
}

// One update step: popFreq[0] is the fixed starting value, popFreq[1] the estimate of the step
// before. With 0.5 in the first, 0.1 accumulated and f = 0.8, the new estimate is 0.5; from a
// former 0.45 that adds 0.05 to the total change returned.
double TAlleleDB::update_all_freq_with_inbreeding(const double& f) {
  // A sum of absolute changes cannot be negative, so -1 marks an unusable f; nothing has been
  // altered then.
  if (f <= 0) return -1;
  double total = 0;
  for (long i = 0; i < loci.count(); ++i)
    for (long j = 0; j < loci[i]->alleles.count(); ++j) {
      TAllele& a = *loci[i]->alleles[j];
      if (a.popFreq.size() < 2) continue;  // no p0 and p1 to work on
      double updated = (a.popFreq[0] - a.inbreedAcc) / f;
      a.expFreq = updated;
      // Measured before the next line overwrites the former estimate; in the other order the
      // change would come out as zero.
      total += std::fabs(updated - a.popFreq[1]);
      a.popFreq[1] = updated;
      a.inbreedAcc = 0;
    }
  return total;
}

// --- table writer ----------------------------------------------------------

std::ostream& operator<<(std::ostream& os, TAlleleDB& db) {
  if (db.num_loci() == 0) return os;
  long rows = 0;
  for (long i = 0; i < db.loci.count(); ++i) {
    TLocus& l = *db.loci[i];
    int longest = 0;
    for (long j = 0; j < l.alleles.count(); ++j) longest = std::max(longest, l.alleles[j]->name.len());
    // One more than the longest name leaves a space before it: "A" and "ACG" give a width of 4.
    // Storing the width is why the database is not const here.
    l.nameWidth = longest + 1;
    rows = std::max(rows, l.alleles.count());
  }
  if (rows == 0) return os;
  os.flags(os.flags() | std::ios::right);
  for (long r = 0; r < rows; ++r) {
    for (long i = 0; i < db.loci.count(); ++i) {
      const TLocus& l = *db.loci[i];
      if (r < l.alleles.count()) {
        const TAllele& a = *l.alleles[r];
        // The count is read as a proportion and cut, not rounded: 0.999 prints as 99%.
        os << std::setw(l.nameWidth) << a.name << std::setw(4) << truncated_text(100 * a.count) << "%|";
      } else {
        // Fills the place of a locus with fewer alleles, as wide as a real cell, so that the
        // columns stay aligned.
        os << std::setw(l.nameWidth) << ' ' << std::setw(4) << ' ' << " |";
      }
    }
    os << std::endl;
  }
  return os;
}
