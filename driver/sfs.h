// Site-frequency spectra of the samples of a pass written for demographic
// inference: per sample, per pair and over all samples, of derived and of
// minor-allele counts, and bootstrap replicates over loci under "bootSFS/".
#pragma once

#include <vector>

class PopGenetics;
class settings;

// Writes the spectra that the settings select (ComputePopSFS,
// ComputeJointSFS, ComputeMultiSFS) for the observed loci and NumBootSFS
// bootstrap replicates into the folder of the result document. Reads the
// pooled allele database of the pass and the project's allele database;
// sorts the pooled alleles of every locus by name. The body of
// Samples::computeAndOutputSFS.
void compute_and_output_sfs(const std::vector<PopGenetics*>& samples, settings& options);

// order[i] = a locus drawn uniformly from 0 .. n-1, for i = 0 .. n-1, from
// the run-wide random stream.
void bootstrapLoci(int* order, int n);
