// Molecular diversity of a sample from its inter-haplotype distance matrix:
// the frame the RFLP, microsatellite and standard samples share around the
// sums of moldiv.h.
#pragma once

class PopGenetics;
class settings;

// The four results of a sample, wherever the sample keeps them.
struct DiversityFields {
  double& mean;       // mean number of pairwise differences
  double& meanSd;
  double& perSite;    // the mean per usable site or locus
  double& perSiteSd;
};

// From the sums over pairs of the current distances, computed first when
// there are none (compute_pair_distances, flag 0). For an empty list ERROR
// 108 from whereEmpty and result 0; without distances ERROR 122 from
// whereNoMatrix and result 1; when the first
// haplotype has no allelic content nothing is computed and the result is
// 1. Otherwise the results from the gene-copy weighted sum of the pairwise
// distances times sumFactor (over the sample size and its usable sites),
// and 1.
int sample_molecular_diversity(PopGenetics& p, settings& options, const char* whereEmpty, const char* whereNoMatrix,
                               double sumFactor, DiversityFields out);

// The same from the gene-copy weighted sum of the pairwise distances, had
// without a matrix; nothing is computed for an empty list or a first
// haplotype without allelic content. 1.
int sample_molecular_diversity_from_sum(PopGenetics& p, double pairSum, double sumFactor, DiversityFields out);
