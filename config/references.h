// Literature citations printed under the title of each method's output. A
// method passes the key of each publication it cites; the citation goes into
// the result document as a "Reference" element (XML) or in italics (HTML).
#pragma once

#include <array>
#include <initializer_list>
#include <ostream>
#include <span>

#include "core/cstring.h"

// Writing object: built on the stack for the effect of its constructor.
class References {
public:
  // "Reference: " and the citation of `key`.
  References(std::ostream& out, const my_string& key);
  // One entry of a list of citations: position 0 first, 1 middle, 2 last.
  References(std::ostream& out, const my_string& key, int position);

  // Citation text of `key` (exact, case-sensitive match); empty when unknown.
  static my_string get_reference(my_string key);
};

// Writes the citations of one method in the calling order of a list: one key
// alone in the single form, several as first, middle ones and last.
void write_references(std::ostream& out, std::span<const char* const> keys);
inline void write_references(std::ostream& out, std::initializer_list<const char*> keys) {
  write_references(out, std::span<const char* const>(keys.begin(), keys.size()));
}

// The keys that each method cites, in the order they are printed.
namespace RefKeys {
using K = const char*;
inline constexpr std::array<K, 1> StandardIndices{"Nei_1987"};
inline constexpr std::array<K, 2> StandardIndicesMicrosat{"Nei_1987", "Garza_Williamson"};
inline constexpr std::array<K, 5> MolecularDiversity{"Nei_1987", "Tajima_1983", "Tajima_1993", "Watterson_1975",
                                                     "Ewens_1972"};
inline constexpr std::array<K, 5> Mismatch{"Slatkin_Hudson", "Rogers_Harpending", "Harpending",
                                           "Schneider_Excoffier", "Excoffier_2004"};
inline constexpr std::array<K, 5> HaplotypeFrequencies{"Dempster_Laird_Rubin", "Excoffier_Slatkin",
                                                       "Long_Williams_Urbanek", "Efron", "ELB_Ref"};
inline constexpr std::array<K, 3> LinkageDisequilibrium{"Lewontin_Kojima", "Slatkin_1994a", "Slatkin_Excoffier"};
inline constexpr std::array<K, 2> HardyWeinberg{"Guo_Thompson", "Levene"};
inline constexpr std::array<K, 2> TajimaD{"Tajima_1989", "Hudson_1990"};
inline constexpr std::array<K, 5> EwensWatterson{"Ewens_1972", "Watterson_1978", "Watterson_1986", "Slatkin_1994b",
                                                 "Slatkin_1996"};
inline constexpr std::array<K, 1> Chakraborty{"Chakraborty"};
inline constexpr std::array<K, 1> FuFs{"Fu"};
inline constexpr std::array<K, 1> MinimumSpanningTree{"Prim"};
inline constexpr std::array<K, 1> MinimumSpanningNetwork{"Excoffier_Smouse"};
// Jukes and Cantor, gamma, distance computation, Tamura, Kimura 2P, Tajima and
// Nei, Tamura and Nei.
inline constexpr std::array<K, 7> DistanceMethods{"Jukes_Cantor", "Jin_Nei", "Nei_Kumar", "Tamura",
                                                  "Kimura_1980", "Tajima_Nei", "Tamura_Nei"};
inline constexpr std::array<K, 3> Amova{"Weir_Cockerham", "Excoffier_Smouse_Quattro", "Weir_1996"};
inline constexpr std::array<K, 2> AmovaMicrosat{"Slatkin_1995", "Michalakis_Excoffier"};
inline constexpr std::array<K, 1> PopSpecificFst{"Weir_Hill"};
inline constexpr std::array<K, 1> PairwiseDifferences{"Nei_Li"};
inline constexpr std::array<K, 1> DivergenceTimes{"Gaggiotti_Excoffier"};
inline constexpr std::array<K, 1> CoancestryCoefficient{"Reynolds_Weir_Cockerham"};
inline constexpr std::array<K, 1> LinearisedFst{"Slatkin_1995"};
inline constexpr std::array<K, 1> DeltaMuSquared{"Goldstein_et_al_2"};
inline constexpr std::array<K, 2> ExactDifferentiation{"Raymond_Rousset", "Goudet_et_al"};
inline constexpr std::array<K, 2> Mantel{"Mantel", "Smouse_Long_Sokal"};
inline constexpr std::array<K, 2> Assignment{"Paetkau_et_al_1995", "Waser_Strobeck"};
inline constexpr std::array<K, 2> SpatialExpansion{"Excoffier_2004", "Ray_Currat_Excoffier"};
inline constexpr std::array<K, 2> SelectionScan{"Beaumont_Nichols", "Excoffier_Hofer_Foll"};
inline constexpr std::array<K, 1> GibbsPhase{"ELB_Ref"};
inline constexpr std::array<K, 1> EmHaplotypes{"Excoffier_Slatkin"};
}  // namespace RefKeys
