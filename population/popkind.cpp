/*
 * Picks the sample class for a data type and builds it on the heap, empty or filled from a given
 * Population, with ownership passing to the caller.
 */
#include "population/popkind.h"

#include "population/popdna.h"
#include "population/popmic.h"
#include "population/poprflp.h"
#include "population/popsta.h"

namespace {
template <class Sample>
std::unique_ptr<PopGenetics> make(const Population* from) {
  // A null `from` selects the default constructor.
  return from ? std::make_unique<Sample>(*from) : std::make_unique<Sample>();
}
}  // namespace

std::unique_ptr<PopGenetics> new_sample_of_type(TDataType type, const Population* from) {
  switch (type) {
    case DNA: return make<PopulDNA>(from);
    case RFLP: return make<PopulRFLP>(from);
    case MICROSAT: return make<PopulMicrosat>(from);
    default: return make<PopulStandard>(from);
  }
}
