// Allele frequencies of every sample of a pass, locus by locus, as plain
// text tables for other programs: the sample names ("PopNames.txt"), one
// table per locus ("AllFreqLocus_<l>.txt") and one long table of all loci
// ("AllAlleleFreqs.txt").
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class PopGenetics;
class settings;

// Writes the three kinds of file: the sample names and the locus tables in
// the folder of the result document, the long table in the project's folder;
// the last two are appended to when settings::append_results is set. Sorts
// the pooled alleles of every locus by name. The body of
// Samples::computeAndOutputAlleFreqPerPop.
void compute_and_output_allele_freqs_per_pop(const std::vector<PopGenetics*>& samples, settings& options);

// Layouts; samples and loci count from 1.
// "Pop_<s>", a tab and the name, one line per sample.
void write_pop_names(std::ostream& os, const std::vector<std::string>& names);
// Items right-aligned in 12 characters: "Allele" and "Pop_<s>"; then the
// name and the frequencies with 5 decimals.
void write_locus_header(std::ostream& os, int numSamples);
void write_locus_row(std::ostream& os, const std::string& allele, const std::vector<double>& freq);
// "Locus_<l>", the allele and each frequency to 5 significant digits, each
// followed by a tab.
void write_all_freqs_row(std::ostream& os, int locus, const std::string& allele, const std::vector<double>& freq);
