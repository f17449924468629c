// A haplotype definition: an id and the allelic content it names over all
// loci. Definitions are shared: samples, gene-copy lists and the user
// distance matrix point to the definitions of the project's haplotype list
// (Haplo_DB, input/hapldb.h). Once the allele database exists, each
// definition holds one allele record per locus, so that two definitions are
// compared allele by allele by pointer.
#pragma once

#include <iosfwd>

#include "core/arrays.h"
#include "core/cstring.h"

class ProfileSettings;
class TAllele;
class TAlleleDB;

class HaploDef {
public:
  HaploDef() = default;
  HaploDef(const HaploDef& h) { *this = h; }
  // Copies id, matrix row, content and total count; the allele pointers are
  // shared with the source, never the alleles copied.
  HaploDef& operator=(const HaploDef& h);
  ~HaploDef() = default;

  // Same id (the equality of list searches).
  bool operator==(const HaploDef& h) const { return id == h.id; }

  // Validates `text` for the project's data type and stores it as content:
  // DNA, RFLP and MICROSAT keep their valid characters (a blank that is not
  // the locus separator is dropped, '#' starts a comment, a line end stops),
  // STANDARD keeps the text as it stands, FREQUENCY keeps nothing. Trailing
  // blanks go. 1 on success; 0 after the invalid-data message, or silently
  // for an empty content. The content is left unchanged on failure.
  int read_data(const my_string& text, const ProfileSettings& profile);
  // The same over the rest of the current line of `in` (older formats); a
  // last line without its line end counts as a line.
  int read_data(std::istream& in, const ProfileSettings& profile);

  // 1 when both hold the very same allele records, locus by locus; 0 when
  // they differ anywhere or in their number of loci. A definition without
  // allele records (FREQUENCY data, or not built yet) matches only itself.
  int hasSameAllelicContent(const HaploDef& other) const;

  // Enters the content into the database, one allele per locus, each with
  // `count`, and keeps the pointers. Separator 0: one locus per character;
  // otherwise one per non-empty piece between separators (a line end also
  // ends a piece). `flag` is passed on to the insertion, which ignores it.
  void build_haplovect(TAlleleDB* db, const char& separator, int flag, double count);

  int num_loci() const { return static_cast<int>(haplovect.count()); }

  MY_TArrayAsVector<TAllele*> haplovect{10, 10};  // not owned
  int matrixIndex = -1;  // row in the user distance matrix, -1 = none
  my_string id;
  my_string content;
  int totalCount = 0;  // copies summed over all samples
};

// Id, a tab and the content; a blank and the id when there is no content.
std::ostream& operator<<(std::ostream& os, const HaploDef& h);
