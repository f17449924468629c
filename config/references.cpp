/*
 * Looks up literature citations by key in a fixed table and writes them into the result document,
 * as XML elements or as italic HTML lines. The public constructors and write_references go through
 * write_reference, which picks the surrounding markup from xmlOutput and the position in the list.
 * It hands over to put_citation, which takes the escaped text from xml_citation and sends the
 * whole piece to the stream. In XML a citation stands outside the data element, so the data
 * element must be open when a single citation or a list begins, and it is open again afterwards.
 * Only get_reference bypasses this path and returns the table's text unescaped.
 */
#include "config/references.h"

#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/escape.h"
#include "config/xml.h"

namespace {

// One row of the table. Both pointers refer to string literals, which live as long as the program,
// so views made from them can be kept without copying.
struct Citation {
  // Must be unique in the table: the search stops at the first match, so a second row with the
  // same key would never be reached.
  const char* key;
  // Plain text without markup. xml_citation passes it through esc::xml_text before it is printed,
  // so a new entry should be typed as it reads and not escaped by hand.
  const char* text;
};

// Keys are the authors' names; a suffix tells apart several papers of one
// author group.
constexpr Citation kCitations[] = {
    {"Beaumont_Nichols",
     "Beaumont, M. A. and R. A. Nichols. 1996. Evaluating loci for use in the genetic analysis of population "
     "structure. Proceedings of the Royal Society of London B 263: 1619-1626."},
    {"Chakraborty",
     "Chakraborty, R. 1990. Mitochondrial DNA polymorphism reveals hidden heterogeneity within some Asian "
     "populations. American Journal of Human Genetics 47: 87-94."},
    {"Cockerham", "Cockerham, C. C. 1969. Variance of gene frequencies. Evolution 23: 72-84."},
    {"Dempster_Laird_Rubin",
     "Dempster, A. P., N. M. Laird and D. B. Rubin. 1977. Maximum likelihood from incomplete data via the EM "
     "algorithm. Journal of the Royal Statistical Society B 39: 1-38."},
    {"Di_Rienzo_et_al",
     "Di Rienzo, A., A. C. Peterson, J. C. Garza, A. M. Valdes, M. Slatkin and N. B. Freimer. 1994. Mutational "
     "processes of simple-sequence repeat loci in human populations. Proceedings of the National Academy of "
     "Sciences USA 91: 3166-3170."},
    {"Efron", "Efron, B. 1979. Bootstrap methods: another look at the jackknife. Annals of Statistics 7: 1-26."},
    {"ELB_Ref",
     "Excoffier, L., G. Laval and D. Balding. 2003. Gametic phase estimation over large genomic regions using an "
     "adaptive window approach. Human Genomics 1: 7-19."},
    {"Ewens_1972",
     "Ewens, W. J. 1972. The sampling theory of selectively neutral alleles. Theoretical Population Biology 3: "
     "87-112."},
    {"Excoffier_2004",
     "Excoffier, L. 2004. Patterns of DNA sequence diversity and genetic structure after a range expansion: "
     "lessons from the infinite-island model. Molecular Ecology 13: 853-864."},
    {"Excoffier_Hofer_Foll",
     "Excoffier, L., T. Hofer and M. Foll. 2009. Detecting loci under selection in a hierarchically structured "
     "population. Heredity 103: 285-298."},
    {"Excoffier_Slatkin",
     "Excoffier, L. and M. Slatkin. 1995. Maximum-likelihood estimation of molecular haplotype frequencies in a "
     "diploid population. Molecular Biology and Evolution 12: 921-927."},
    {"Excoffier_Smouse",
     "Excoffier, L. and P. E. Smouse. 1994. Using allele frequencies and geographic subdivision to reconstruct "
     "gene trees within a species: molecular variance parsimony. Genetics 136: 343-359."},
    {"Excoffier_Smouse_Quattro",
     "Excoffier, L., P. E. Smouse and J. M. Quattro. 1992. Analysis of molecular variance inferred from metric "
     "distances among DNA haplotypes: application to human mitochondrial DNA restriction data. Genetics 131: "
     "479-491."},
    {"Fu",
     "Fu, Y.-X. 1997. Statistical tests of neutrality of mutations against population growth, hitchhiking and "
     "background selection. Genetics 147: 915-925."},
    {"Gaggiotti_Excoffier",
     "Gaggiotti, O. E. and L. Excoffier. 2000. A simple method of removing the effect of a bottleneck and unequal "
     "population sizes on pairwise genetic distances. Proceedings of the Royal Society of London B 267: 81-87."},
    {"Garza_Williamson",
     "Garza, J. C. and E. G. Williamson. 2001. Detection of reduction in population size using data from "
     "microsatellite loci. Molecular Ecology 10: 305-318."},
    {"Goldstein_et_al_1",
     "Goldstein, D. B., A. Ruiz Linares, L. L. Cavalli-Sforza and M. W. Feldman. 1995. An evaluation of genetic "
     "distances for use with microsatellite loci. Genetics 139: 463-471."},
    {"Goldstein_et_al_2",
     "Goldstein, D. B., A. Ruiz Linares, L. L. Cavalli-Sforza and M. W. Feldman. 1995. Genetic absolute dating "
     "based on microsatellites and the origin of modern humans. Proceedings of the National Academy of Sciences "
     "USA 92: 6723-6727."},
    {"Goudet_et_al",
     "Goudet, J., M. Raymond, T. de Meeus and F. Rousset. 1996. Testing differentiation in diploid populations. "
     "Genetics 144: 1933-1940."},
    {"Guo_Thompson",
     "Guo, S. W. and E. A. Thompson. 1992. Performing the exact test of Hardy-Weinberg proportion for multiple "
     "alleles. Biometrics 48: 361-372."},
    {"Harpending",
     "Harpending, H. C. 1994. Signature of ancient population growth in a low-resolution mitochondrial DNA "
     "mismatch distribution. Human Biology 66: 591-600."},
    {"Hedrick",
     "Hedrick, P. W. 1987. Gametic disequilibrium measures: proceed with caution. Genetics 117: 331-341."},
    {"Hill_Robertson",
     "Hill, W. G. and A. Robertson. 1968. Linkage disequilibrium in finite populations. Theoretical and Applied "
     "Genetics 38: 226-231."},
    {"Hudson_1990",
     "Hudson, R. R. 1990. Gene genealogies and the coalescent process. Oxford Surveys in Evolutionary Biology 7: "
     "1-44."},
    {"Hudson_Slatkin_Maddison",
     "Hudson, R. R., M. Slatkin and W. P. Maddison. 1992. Estimation of levels of gene flow from DNA sequence "
     "data. Genetics 132: 583-589."},
    {"Jin_Nei",
     "Jin, L. and M. Nei. 1990. Limitations of the evolutionary parsimony method of phylogenetic analysis. "
     "Molecular Biology and Evolution 7: 82-102."},
    {"Jukes_Cantor",
     "Jukes, T. H. and C. R. Cantor. 1969. Evolution of protein molecules. Pp. 21-132 in H. N. Munro (ed.), "
     "Mammalian Protein Metabolism. Academic Press, New York."},
    {"Kimura_1980",
     "Kimura, M. 1980. A simple method for estimating evolutionary rates of base substitutions through "
     "comparative studies of nucleotide sequences. Journal of Molecular Evolution 16: 111-120."},
    {"Kimura_Crow",
     "Kimura, M. and J. F. Crow. 1964. The number of alleles that can be maintained in a finite population. "
     "Genetics 49: 725-738."},
    {"Kingman", "Kingman, J. F. C. 1982. The coalescent. Stochastic Processes and their Applications 13: 235-248."},
    {"Levene",
     "Levene, H. 1949. On a matching problem arising in genetics. Annals of Mathematical Statistics 20: 91-94."},
    {"Lewontin_1964",
     "Lewontin, R. C. 1964. The interaction of selection and linkage. I. General considerations; heterotic "
     "models. Genetics 49: 49-67."},
    {"Lewontin_Kojima",
     "Lewontin, R. C. and K. Kojima. 1960. The evolutionary dynamics of complex polymorphisms. Evolution 14: "
     "458-472."},
    {"Long_Williams_Urbanek",
     "Long, J. C., R. C. Williams and M. Urbanek. 1995. An E-M algorithm and testing strategy for multiple-locus "
     "haplotypes. American Journal of Human Genetics 56: 799-810."},
    {"Mantel",
     "Mantel, N. 1967. The detection of disease clustering and a generalized regression approach. Cancer Research "
     "27: 209-220."},
    {"Michalakis_Excoffier",
     "Michalakis, Y. and L. Excoffier. 1996. A generic estimation of population subdivision using distances "
     "between alleles with special reference for microsatellite loci. Genetics 142: 1061-1064."},
    {"Nei_1973",
     "Nei, M. 1973. Analysis of gene diversity in subdivided populations. Proceedings of the National Academy of "
     "Sciences USA 70: 3321-3323."},
    {"Nei_1987", "Nei, M. 1987. Molecular Evolutionary Genetics. Columbia University Press, New York."},
    {"Nei_Kumar", "Nei, M. and S. Kumar. 2000. Molecular Evolution and Phylogenetics. Oxford University Press, New York."},
    {"Nei_Li",
     "Nei, M. and W.-H. Li. 1979. Mathematical model for studying genetic variation in terms of restriction "
     "endonucleases. Proceedings of the National Academy of Sciences USA 76: 5269-5273."},
    {"Nei_Tajima",
     "Nei, M. and F. Tajima. 1981. DNA polymorphism detectable by restriction endonucleases. Genetics 97: "
     "145-163."},
    {"Ohta_Kimura",
     "Ohta, T. and M. Kimura. 1973. A model of mutation appropriate to estimate the number of electrophoretically "
     "detectable alleles in a finite population. Genetical Research 22: 201-204."},
    {"Paetkau_et_al_1995",
     "Paetkau, D., W. Calvert, I. Stirling and C. Strobeck. 1995. Microsatellite analysis of population structure "
     "in Canadian polar bears. Molecular Ecology 4: 347-354."},
    {"Paetkau_et_al_1997",
     "Paetkau, D., L. P. Waits, P. L. Clarkson, L. Craighead and C. Strobeck. 1997. An empirical evaluation of "
     "genetic distance statistics using microsatellite data from bear (Ursidae) populations. Genetics 147: "
     "1943-1957."},
    {"Prim",
     "Prim, R. C. 1957. Shortest connection networks and some generalizations. Bell System Technical Journal 36: "
     "1389-1401."},
    {"Ray_Currat_Excoffier",
     "Ray, N., M. Currat and L. Excoffier. 2003. Intra-deme molecular diversity in spatially expanding "
     "populations. Molecular Biology and Evolution 20: 76-86."},
    {"Raymond_Rousset",
     "Raymond, M. and F. Rousset. 1995. An exact test for population differentiation. Evolution 49: 1280-1283."},
    {"Reynolds_Weir_Cockerham",
     "Reynolds, J., B. S. Weir and C. C. Cockerham. 1983. Estimation of the coancestry coefficient: basis for a "
     "short-term genetic distance. Genetics 105: 767-779."},
    {"Rogers",
     "Rogers, A. R. 1995. Genetic evidence for a Pleistocene population explosion. Evolution 49: 608-615."},
    {"Rogers_Harpending",
     "Rogers, A. R. and H. Harpending. 1992. Population growth makes waves in the distribution of pairwise "
     "genetic differences. Molecular Biology and Evolution 9: 552-569."},
    {"Schneider_Excoffier",
     "Schneider, S. and L. Excoffier. 1999. Estimation of past demographic parameters from the distribution of "
     "pairwise differences when the mutation rates vary among sites: application to human mitochondrial DNA. "
     "Genetics 152: 1079-1089."},
    {"Slatkin_1991",
     "Slatkin, M. 1991. Inbreeding coefficients and coalescence times. Genetical Research 58: 167-175."},
    {"Slatkin_1994a",
     "Slatkin, M. 1994. Linkage disequilibrium in growing and stable populations. Genetics 137: 331-336."},
    {"Slatkin_1994b",
     "Slatkin, M. 1994. An exact test for neutrality based on the Ewens sampling distribution. Genetical Research "
     "64: 71-74."},
    {"Slatkin_1995",
     "Slatkin, M. 1995. A measure of population subdivision based on microsatellite allele frequencies. Genetics "
     "139: 457-462."},
    {"Slatkin_1996",
     "Slatkin, M. 1996. A correction to the exact test based on the Ewens sampling distribution. Genetical "
     "Research 68: 259-260."},
    {"Slatkin_Excoffier",
     "Slatkin, M. and L. Excoffier. 1996. Testing for linkage disequilibrium in genotypic data using the "
     "Expectation-Maximization algorithm. Heredity 76: 377-383."},
    {"Slatkin_Hudson",
     "Slatkin, M. and R. R. Hudson. 1991. Pairwise comparisons of mitochondrial DNA sequences in stable and "
     "exponentially growing populations. Genetics 129: 555-562."},
    {"Smouse_Long_Sokal",
     "Smouse, P. E., J. C. Long and R. R. Sokal. 1986. Multiple regression and correlation extensions of the "
     "Mantel test of matrix correspondence. Systematic Zoology 35: 627-632."},
    {"Tajima_1983",
     "Tajima, F. 1983. Evolutionary relationship of DNA sequences in finite populations. Genetics 105: 437-460."},
    {"Tajima_1989",
     "Tajima, F. 1989. Statistical method for testing the neutral mutation hypothesis by DNA polymorphism. "
     "Genetics 123: 585-595."},
    {"Tajima_1993",
     "Tajima, F. 1993. Measurement of DNA polymorphism. Pp. 37-59 in N. Takahata and A. G. Clark (eds.), "
     "Mechanisms of Molecular Evolution. Japan Scientific Societies Press, Tokyo; Sinauer Associates, "
     "Sunderland, MA."},
    {"Tajima_Nei",
     "Tajima, F. and M. Nei. 1984. Estimation of evolutionary distance between nucleotide sequences. Molecular "
     "Biology and Evolution 1: 269-285."},
    {"Tamura",
     "Tamura, K. 1992. Estimation of the number of nucleotide substitutions when there are strong "
     "transition-transversion and G+C-content biases. Molecular Biology and Evolution 9: 678-687."},
    {"Tamura_Nei",
     "Tamura, K. and M. Nei. 1993. Estimation of the number of nucleotide substitutions in the control region of "
     "mitochondrial DNA in humans and chimpanzees. Molecular Biology and Evolution 10: 512-526."},
    {"Waser_Strobeck",
     "Waser, P. M. and C. Strobeck. 1998. Genetic signatures of interpopulation dispersal. Trends in Ecology and "
     "Evolution 13: 43-44."},
    {"Watterson_1975",
     "Watterson, G. A. 1975. On the number of segregating sites in genetical models without recombination. "
     "Theoretical Population Biology 7: 256-276."},
    {"Watterson_1978", "Watterson, G. A. 1978. The homozygosity test of neutrality. Genetics 88: 405-417."},
    {"Watterson_1986",
     "Watterson, G. A. 1986. The homozygosity test after a change in population size. Genetics 112: 899-907."},
    {"Weir_1996", "Weir, B. S. 1996. Genetic Data Analysis II. Sinauer Associates, Sunderland, MA."},
    {"Weir_Cockerham",
     "Weir, B. S. and C. C. Cockerham. 1984. Estimating F-statistics for the analysis of population structure. "
     "Evolution 38: 1358-1370."},
    {"Weir_Hill", "Weir, B. S. and W. G. Hill. 2002. Estimating F-statistics. Annual Review of Genetics 36: 721-750."},
    {"Wright", "Wright, S. 1951. The genetical structure of populations. Annals of Eugenics 15: 323-354."},
};

// Returns a pointer into the static table, valid for the whole run, or null when no row has this
// key. Callers must test for null before reading the text.
const Citation* find_citation(std::string_view key) {
  // A linear scan that does not rely on the order of the rows, so a new entry may go anywhere. The
  // comparison is on whole contents, not on pointers or prefixes: "Tajima" finds nothing, although
  // "Tajima_1983", "Tajima_1989" and "Tajima_1993" are present, while "Fu" finds its own row.
  for (const Citation& c : kCitations)
    if (key == c.key) return &c;
  return nullptr;
}

// The citation of `key`; empty when unknown.
std::string_view citation(std::string_view key) {
  const Citation* c = find_citation(key);
  // The null case needs its own branch, since a string_view may not be built from a null character
  // pointer. The view returned otherwise refers to the table and does not depend on the caller's
  // key.
  return c ? std::string_view(c->text) : std::string_view();
}

// The citation as XML text; each key's text is made once, as most are
// cited again for every sample. Empty for an unknown key.
std::string_view xml_citation(std::string_view key) {
  // One cache per thread, so no lock is needed. Entries are added and never removed, which bounds
  // the map by the number of rows in the table. The views handed out stay valid until the thread
  // ends, because an unordered_map keeps its elements in place when it rehashes; a container that
  // moves its elements would leave earlier views dangling.
  thread_local std::unordered_map<std::string_view, std::string> made;
  // The lookup compares characters, so a key held in a temporary string of the caller finds an
  // entry stored under the table's own key.
  auto it = made.find(key);
  if (it == made.end()) {
    const Citation* c = find_citation(key);
    // Unknown keys are not stored, so each further request for one scans the table again. Storing
    // the caller's view here would be wrong, as its characters may be gone by the next call.
    if (!c) return {};
    // Keyed by the table's own text, which outlives the map.
    it = made.emplace(std::string_view(c->key), esc::xml_text(c->text)).first;
  }
  // Returns a view of the string held in the map, not a copy. It must not be handed to another
  // thread that could outlive this one.
  return it->second;
}

// The citation of `key` between `before` and `after`, written at once; an
// unknown key cites nothing between them.
void put_citation(std::ostream& out, std::string_view before, std::string_view key, std::string_view after) {
  // Kept between calls so that its memory can be reused for the next citation. It is per thread,
  // so two threads writing to different streams do not share the buffer.
  thread_local std::string line;
  // Replaces whatever the previous call left, which makes this the step that must come first. The
  // arguments must not be views of this buffer, since they would change while it is being built.
  line.assign(before);
  // For an unknown key this appends nothing, but the texts before and after are still written. The
  // tags therefore stay balanced and the document gets an empty reference.
  line += xml_citation(key);
  line += after;
  out << line;
}

// The form for a method that cites one publication. In XML it both closes and reopens the data
// element in a single call, so it needs no companion call, unlike the entries of a list.
void write_reference(std::ostream& out, std::string_view key) {
  // The "Reference: " label is still written inside the open data element; the element is closed
  // only after it, so that the citation becomes its sibling and not its child.
  if (xmlOutput)
    put_citation(out, "Reference: </data>\n<Reference>", key, "</Reference>\n<data>\n");
  else
    put_citation(out, "Reference: <i>", key, "</i>\n");
}

// Writes one entry of a list. In XML the calls depend on each other: position 0 leaves the data
// element, 1 stays outside it, and 2 enters it again, so a list needs exactly one first and one
// last entry, in that order. xmlOutput must keep its value throughout the list, or the closing and
// reopening would not match.
void write_reference(std::ostream& out, std::string_view key, int position) {
  // HTML has no element to leave and reopen, so the position plays no part here and every entry
  // gets the same indented italic line, without a label.
  if (!xmlOutput) {
    put_citation(out, "           <i>", key, "</i>\n");
    return;
  }
  // Any other position writes nothing in XML, because it does not say whether the data element has
  // to be closed or reopened.
  if (position < 0 || position > 2) return;
  // The two choices are independent: only position 0 closes the data element before the citation
  // and only position 2 reopens it after. A middle entry gets just its own Reference element.
  put_citation(out, position == 0 ? "</data>\n<Reference>" : "<Reference>", key,
               position == 2 ? "</Reference>\n<data>\n" : "</Reference>\n");
}

}  // namespace

// Uses citation and not xml_citation, so the result is the plain table text; a caller that puts it
// into a document has to escape it itself.
my_string References::get_reference(my_string key) { return my_string(citation(key.view())); }

// All the work happens during construction and the object keeps no members, so neither the stream
// nor the key needs to outlive the call.
References::References(std::ostream& out, const my_string& key) { write_reference(out, key.view()); }

// Building these objects one by one puts the order of positions in the caller's hands;
// write_references works the positions out from the number of keys.
References::References(std::ostream& out, const my_string& key, int position) {
  write_reference(out, key.view(), position);
}

// Each key must be a non-null, terminated string, as it is turned into a string_view on the way.
// An empty span writes nothing at all, so the data element is left untouched.
void write_references(std::ostream& out, std::span<const char* const> keys) {
  const std::size_t n = keys.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A lone key cannot use the list form: it would be given position 0, and the data element
    // would be closed and never reopened. With two or more keys the first is never also the last,
    // so testing i == 0 first is enough. RefKeys::TajimaD, with two keys, gets positions 0 and 2
    // and no middle; RefKeys::Mismatch, with five, gets 0, 1, 1, 1, 2.
    if (n == 1)
      write_reference(out, keys[i]);
    else
      write_reference(out, keys[i], i == 0 ? 0 : (i + 1 == n ? 2 : 1));
  }
}
