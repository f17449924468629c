// The members of settings that write text: the settings summary of the result
// document, distance names, the linkage significance table, the progress
// hook and a log line.
#include "config/settings_print.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <string>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/numtext.h"
#include "core/report.h"
#include "core/trimat.h"

// Turns run parameters and test results into plain text on output streams. Free functions do the
// formatting from plain arguments, and the settings members feed them fields and choose the
// stream. The largest member walks through the task bits of TaskNumber and writes one block for
// each requested task, while an optional second settings object tells it which of the requested
// permutation tests will really run. Where a stream pointer is null, the member concerned writes
// nothing. The flag below starts as false and, when set, makes print_message return at once.
bool silentVelmora = false;

void Listen2World() {}

// Takes the order of magnitude of the threshold: 0.001 gives log10 = -3, minus 0.1 is -3.1,
// truncated to -3, so the result is 3. The 0.1 keeps an exact power of ten from losing a digit if
// log10 comes out as -2.9999999. Values between powers round down: 0.0005 gives -3.40 and also
// yields 3. The threshold must be above zero, because the logarithm of zero is infinite and cannot
// be cast to int; the caller tests this first.
int significant_digits_for_output(double threshold) {
  return std::abs(static_cast<int>(std::trunc(std::log10(threshold) - 0.1)));
}

// Returns null when the code has no name for the data type, so a caller must test the result
// before streaming it.
const char* distance_method_name(TDataType type, int code) {
  switch (type) {
    case DNA:
      // DNA codes index DistanceNames directly. The other types count from 0 again and need a
      // mapping: RFLP code 1 is entry 3, and MICROSAT codes 0 and 1 are entries 7 and 8.
      return code >= 0 && code <= 6 ? DistanceNames[code].text() : nullptr;
    case RFLP:
      return code == 0 ? DistanceNames[0].text() : code == 1 ? DistanceNames[3].text() : nullptr;
    case MICROSAT:
      return code == 0 ? DistanceNames[7].text() : code == 1 ? DistanceNames[8].text() : nullptr;
    case STANDARD:
      // The code is ignored for this type, so even an out-of-range one gets this name.
      return "Pairwise differences";
    default:
      return nullptr;
  }
}

// Writes a square matrix with one row and one column per locus. The mode sets both cell width and
// content: 1 prints the p-values, 2 prints a plus or minus against the level. pValue receives
// positions from 0 to numLoci - 1, not the locus numbers held in loci, and is asked for both (r,
// c) and (c, r).
void write_diseq_table(std::ostream& out, int mode, double level, int numLoci, const int* loci,
                       const std::function<double(int, int)>& pValue) {
  const int w = mode == 1 ? 7 : mode == 2 ? 3 : 2;
  const std::string blanks(10, ' ');
  // The ten blanks match the row label, which is eight characters of locus number plus " |". Each
  // column takes its width plus one separator, so three loci in mode 1 give (7 + 1) * 3 = 24
  // dashes. The max stops a negative count from becoming a huge unsigned length.
  const std::string rule = blanks + std::string(static_cast<std::size_t>((w + 1) * std::max(numLoci, 0)), '-') + "\n";
  // Unlike setw, setprecision stays in force on the stream, so the p-values in the cells below are
  // written with precision 4 too, as is later output on this stream until something changes it.
  out << "\nTable of significant linkage disequilibrium (significance level=" << std::setprecision(4) << level
      << "):\n\n";
  out << rule;
  out << "Locus  #" << std::setw(2) << "|";
  for (int i = 0; i < numLoci; ++i) out << std::setw(w) << loci[i] << "|";
  out << "\n";
  // With no loci the table ends after its header, and loci is never read, so it need not point to
  // anything.
  if (numLoci < 1) {
    out << "\n" << blanks << "\n";
    return;
  }
  out << rule;
  for (int r = 0; r < numLoci; ++r) {
    out << std::setw(8) << loci[r] << " |";
    for (int c = 0; c < numLoci; ++c) {
      // Compares locus numbers rather than positions. pValue is therefore not called on the
      // diagonal, nor for two positions that hold the same locus number.
      if (loci[r] == loci[c])
        out << std::setw(w) << "*" << " ";
      else if (mode == 1)
        out << std::setw(w) << pValue(r, c) << " ";
      else if (mode == 2)
        out << std::setw(w) << (level > pValue(r, c) ? "+" : "-") << " ";
    }
    out << "\n";
  }
}

// Puts a whole percentage before the task text. The value is truncated, so 2 of 3 shows 66%, and
// capped, so 12 of 10 shows 100%. With a total of zero or less the percentage is left out, which
// also avoids dividing by zero.
std::string progress_text(double done, double toDo, const my_string& task) {
  std::string text;
  if (toDo > 0) {
    int p = static_cast<int>(100.0 * done / toDo);
    if (p > 100) p = 100;
    text = std::to_string(p) + "% : ";
  }
  return text + task.str();
}

// ---------------------------------------------------------------- members

void settings::print_distance_method(std::ostream& out, int code) const {
  if (const char* name = distance_method_name(ProjectDataKind::DataType, code)) out << name << "\n";
}

// The blocks and values come from this object, that is, the settings as requested. The fitted
// object may be null and only decides whether a permutation count is replaced by a skip notice. A
// task dropped by the fitting therefore still gets its block.
void settings::print_pretty_settings(std::ostream& out, const settings* fitted) const {
  // False only for genotypic data with unknown gametic phase. Several blocks below change their
  // content, or shrink to a heading, depending on it.
  const bool haploidOrPhased = genotypic_data == 0 || gametic_phase != 0;
  auto yes_no = [](int flag) { return flag ? "Yes" : "No"; };
  // The permutation count of a test, unless the fitting refused the count
  // or dropped the task: such a test runs none.
  const settings& run = fitted ? *fitted : *this;
  // The asked flag keeps a deliberate zero apart from a refused count. For pairwise Fst, a
  // requested 0 prints "0", while a requested 1000 that was fitted to 0 prints the skip notice.
  // Without a fitted object the count is always printed. The stream is returned so that the caller
  // can go on chaining.
  auto permutations = [fitted](long count, bool asked, bool runs, std::ostream& os) -> std::ostream& {
    if (fitted && asked && !runs) return os << "none, the test is skipped";
    return os << count;
  };
  // These flags are read from run, so without a fitted object they describe this object itself,
  // and permutations then ignores them.
  const bool ldRuns = (run.TaskNumber & TASK_LINKAGE) && run.MarkovChainStepsLD >= 1;
  const bool amovaRuns =
      (run.TaskNumber & TASK_AMOVA) && (run.HaplAMOVA || run.LocByLocAMOVA) && run.NumPermutationsAMOVA > 0;
  const bool fstRuns = (run.TaskNumber & TASK_PAIRWISE_FST) && run.NumPermutationsFST > 0;
  const bool mantelAsked = (TaskNumber & TASK_MANTEL) != 0;
  const bool mantelRuns = (run.TaskNumber & TASK_MANTEL) != 0;

  TXmlTag title("title");
  if (xmlOutput) out << title.open() << "\n";
  out << "==============================\n"
      << "Settings used for Calculations\n"
      << "==============================\n"
      << "\n";
  if (xmlOutput) out << title.close() << "\n";

  out << " General settings:\n"
      << " -----------------\n"
      << "        Deletion Weight                = " << StreamDouble{DeletionWeight} << "\n"
      << "        Transition Weight Weight       = " << StreamDouble{TransitionWeight} << "\n"
      << "        Tranversion Weight Weight      = " << StreamDouble{TranversionWeight} << "\n"
      << "        Epsilon Value                  = " << StreamDouble{EpsilonValue} << "\n";
  // Guards the logarithm in significant_digits_for_output, which needs a positive threshold.
  if (FrequencyThreshold > 0)
    out << "        Significant digits for output  = " << significant_digits_for_output(FrequencyThreshold) << "\n";
  else
    out << "        Significant digits for output  = unspecified\n";
  out << (InferHaplotypeDefinitionFromDistanceMatrix ? "        Infer haplotype definition from distance matrix\n"
                                                     : "        Use original haplotype definition\n");
  out << "        Alllowed level of missing data = " << StreamDouble{AllowedLevelOfMissingData} << "\n"
      << "\n";

  out << " Active Tasks:\n"
      << " -------------\n"
      << "\n";

  if (TaskNumber & TASK_STANDARD_INDICES)
    out << "    Standard indices:\n"
        << "    -----------------\n"
        << "\n";

  if (TaskNumber & TASK_MOLECULAR_DIVERSITY) {
    out << "    Molecular Diversity:\n"
        << "    --------------------\n"
        << "        Molecular Distance :";
    print_distance_method(out, DistanceMethod);
    out << "        GammaA Value       = " << StreamDouble{GammaAValue} << "\n"
        << "        Theta estimators   : \n";
    // ComputeTheta is a bit set, so the estimators combine freely: a value of 5 lists Theta(Hom)
    // and Theta(k).
    if (ComputeTheta & 1) out << "            Theta(Hom)\n";
    if (ComputeTheta & 2) out << "            Theta(S)\n";
    if (ComputeTheta & 4) out << "            Theta(k)\n";
    if (ComputeTheta & 8) out << "            Theta(Pi)\n";
    out << "\n";
    if (PrintMinSpannNetworkPop) out << "        Compute minimum spanning network between haplotypes\n";
    if (PrintHaplDistMat) out << "        Print out inter-haplotypic distance matrix\n";
  }

  if (TaskNumber & TASK_MISMATCH) {
    out << "    Mismatch Distribution:\n"
        << "    ----------------------\n";
    if (haploidOrPhased) {
      out << "        Molecular Distance             : ";
      print_distance_method(out, MismatchDistanceMethod);
      out << "        GammaA Value                   = " << StreamDouble{MismatchGammaAValue} << "\n"
          << "        Number of bootstrap replicates : " << NumBootExpDem << "\n";
    }
    out << "\n";
  }

  if (TaskNumber & TASK_HAPLOTYPE_FREQUENCIES) {
    out << "    Haplotypic Frequency estimation:\n"
        << "    --------------------------------\n"
        << "        Make estimations at the:\n";
    // With haploid or phased data the haplotypic level is listed unconditionally, and the
    // iteration, bootstrap and recessive settings are left out. They appear only in the other
    // branch, for unknown phase.
    if (haploidOrPhased) {
      out << "            Haplotypic level\n";
      if (ComputeAllAllelesEM) out << "            Locus level\n";
    } else {
      if (ComputeAllHaplotypesEM) out << "            Haplotypic level\n";
      if (ComputeAllSubHaplotypesEM) out << "            Pairs of loci\n";
      if (ComputeAllAllelesEM) out << "            Locus level\n";
      if (!ComputeAllAllelesEM && !ComputeAllHaplotypesEM) out << "            no Estimation selected\n";
      out << "        Initial Conditions               = " << InitialConditionsEM << "\n"
          << "        Maximum No. Of Iterations        = " << MaximumNumOfIterationsEM << "\n"
          << "        Bootstrap Replicates             = " << NumBootstrapReplicatesEM << "\n"
          << "        Initial Conditions for Bootstrap = " << NumInitCondBootstrapEM << "\n"
          << (RecessiveAllelesEM ? "        Recessive Data\n" : "        No recessive Data\n")
          << (CompactHaplotypeDataBaseEM ? "        Compact Haplotypes\n" : "        Do not Compact Haplotypes\n");
    }
    out << "\n";
  }

  // These three lines depend on their own flags and not on a bit of TaskNumber, so they can appear
  // without any task block around them.
  if (ComputePopSFS) out << "        Compute Site Frequency Spectrum within populations\n";
  if (ComputeJointSFS) out << "        Compute joint Site Frequency Spectrum between all pairs of populations\n";
  if (ComputeMultiSFS) out << "        Compute joint multidimensional Site Frequency Spectrum\n";

  if (TaskNumber & TASK_LINKAGE) {
    out << "    Linkage disequilibrium test:\n"
        << "    ----------------------------\n";
    // MarkovChainStepsLD serves both branches: as the chain length here, and as the permutation
    // count when the phase is unknown. Only the second use goes through permutations and can show
    // the skip notice. As asked is passed as true there, a requested 0 also shows the notice once
    // a fitted object is given.
    if (haploidOrPhased)
      out << "        No. of steps in Markov chain      = " << MarkovChainStepsLD << "\n"
          << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsLD << "\n"
          << "        Required precision on Probability = " << StreamDouble{PrecisionOnPValueLD} << "\n"
          << "        D and D' coefficients for all pairs of alleles : " << yes_no(ComputeDvalues) << "\n";
    else
      permutations(MarkovChainStepsLD, true, ldRuns, out << "        No. of permutations          = ")
          << "\n"
          << "        No. of Initial conditions    = " << InitialCondEMLD << "\n";
    // print_diseq_table uses the same two fields, the flag as its table mode and the level as its
    // threshold.
    if (PrintFlagHistogramLD)
      out << "        Print Histogram and table : Yes\n"
          << "        Significance level        = " << StreamDouble{SignificanceLevelLD} << "\n";
    else
      out << "        Print Histogram and table : No\n";
    out << "\n";
  }

  if (TaskNumber & TASK_HARDY_WEINBERG) {
    out << "    Hardy-Weinberg equilibrium test:\n"
        << "    --------------------------------\n";
    // Haploid data gets the heading alone, since the chain settings and the test type are written
    // only for genotypic data.
    if (genotypic_data) {
      out << "        No. of steps in Markov chain      = " << MarkovChainStepsHW << "\n"
          << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsHW << "\n"
          << "        Required precision on Probability = " << StreamDouble{PrecisionOnPValueHW} << "\n";
      if (TypeOfTestHW == 0) out << "        Test association at the Locus level\n";
      if (TypeOfTestHW == 1) out << "        Test association at the Haplotype level\n";
      if (TypeOfTestHW == 2) out << "        Test association at the Locus and Haplotype levels\n";
    }
    out << "\n";
  }

  if (TaskNumber & TASK_TAJIMA)
    out << "    Tajima's selective neutrality test\n"
        << "    -----------------------------------\n"
        << "\n";

  if (TaskNumber & TASK_EWENS_WATTERSON) {
    out << "    Ewens-Watterson neutrality test\n"
        << "    --------------------------------\n";
    if (haploidOrPhased) out << "        No. of Simultated Samples = " << NumIterationsNeutralityTests << "\n";
    out << "\n";
  }

  if (TaskNumber & TASK_CHAKRABORTY)
    out << "    Chakraborty's amalgammation test\n"
        << "    --------------------------------\n"
        << "\n";

  if (TaskNumber & TASK_FU_FS) {
    out << "    Fu's Neutraliy test:\n"
        << "    --------------------\n";
    if (haploidOrPhased) out << "        No. of Simultated Samples = " << NumSimulFuTest << "\n";
    out << "\n";
  }

  // Kept in a variable because the distance matrix block further down needs the same condition.
  // The task bit alone is not enough: one of the two AMOVA kinds must be selected too.
  const bool amovaBlock = (TaskNumber & TASK_AMOVA) && (HaplAMOVA || LocByLocAMOVA);
  if (amovaBlock) {
    out << "    Analysis of Molecular Variance:\n"
        << "    -------------------------------\n"
        << "        No. of Permutations = ";
    permutations(NumPermutationsAMOVA, NumPermutationsAMOVA != 0, amovaRuns, out) << "\n";
    if (genotypic_data && gametic_phase && IncludeIndividualLevel) out << "        Include Individual level\n";
    if (PrintMinSpannNetworkGlob)
      out << "        Compute minimum spanning network between all haplotypes in the sample\n";
    if (PrintDistanceMatrix) out << "        Print out inter-haplotypic distance matrix\n";
    out << "\n";
  }

  if (TaskNumber & TASK_PAIRWISE_FST) {
    out << "    Population pairwise Fst values:\n"
        << "    -------------------------------\n";
    if (PrintMissIntermatchs) out << "        Compute pairwise differences\n";
    if (UnequalPopSizeDiv) out << "        Compute relative population sizes\n";
    if (PrintConcestryCoeff) out << "        Compute coancestry coefficients\n";
    if (PrintSlatkinsDist) out << "        Compute Slatkin's distances\n";
    // The label is streamed while the arguments are evaluated, before the body of permutations
    // runs, so it always precedes the count.
    permutations(NumPermutationsFST, NumPermutationsFST != 0, fstRuns,
                 out << "        No. of permutations for significance = ")
        << "\n";
    // The Mantel count is shown in this block even if that test was not requested. In that case
    // asked is false and the plain number is printed.
    permutations(NumPermMantel, mantelAsked, mantelRuns, out << "        No. of permutations for Mantel test  = ")
        << "\n\n";
  }

  // AMOVA and pairwise Fst share one description of the distance matrix, written once even when
  // both are requested. The choices are exclusive and tested in order: conventional F-statistics
  // hide the other two, and the pre-defined matrix is what remains.
  if (amovaBlock || (TaskNumber & TASK_PAIRWISE_FST)) {
    out << "       Distance matrix:\n";
    if (ComputeConventionalFST) {
      out << "            Compute F-statistics on haplotype frequencies only\n";
    } else if (ComputeDistanceMatrixAMOVA) {
      out << "            Compute distance matrix\n"
          << "            Molecular distance : ";
      print_distance_method(out, DistanceMethodAMOVA);
      out << "            Gamma a value      = " << StreamDouble{GammaAValueAMOVA} << "\n";
    } else {
      out << "            Use pre-defined distance matrix\n";
    }
    out << "\n";
  }

  if (TaskNumber & TASK_EXACT_DIFFERENTIATION)
    out << "    Exact test of population differentiation:\n"
        << "    -----------------------------------------\n"
        << "        No. of steps in Markov chain      = " << NumPermutPopDiff << "\n"
        << "        No. of Dememorisation Steps       = " << NumDememoPopDiff << "\n"
        << "        Required precision on Probability = " << StreamDouble{PrecProbPopDiff} << "\n"
        << "        Print Histogram and table : " << yes_no(PrintHistoPopDiff) << "\n"
        << "        Significance level        = " << StreamDouble{SignLevelPopDiff} << "\n"
        << "\n";

  if (TaskNumber & TASK_ASSIGNMENT) {
    out << "\n"
        << "    Assignement of individual genotypes to populations\n"
        << "    --------------------------------------------------\n"
        << "\n";
    // Only the notice is written here. The method is const, so the task bit stays set.
    if (haploidOrPhased)
      out << "\n"
          << "      Test is only possible for genotypic data with unknown gametic phase, skipping task...\n"
          << "\n";
  }

  if (mantelAsked)
    permutations(NumPermMantel, true, mantelRuns,
                 out << "\n"
                     << "    Correlation between distance matrices.\n"
                     << "    --------------------------------------------------------\n"
                     << "\n"
                     << "        No. of Permutations for significance = ")
        << "\n";
}

// Sends the table to the result document, with the p-values looked up by position in pValues. The
// result is 1 whether or not anything was written, so it cannot tell a caller that the stream was
// absent.
int settings::print_diseq_table(TriMat& pValues, int numLoci, int* loci) {
  // No result document attached: nothing to write into.
  if (!result_stream) return 1;
  write_diseq_table(*result_stream, PrintFlagHistogramLD, SignificanceLevelLD, numLoci, loci,
                    [&pValues](int r, int c) { return pValues(r, c); });
  return 1;
}

void settings::print_message() {
  if (silentVelmora) return;
  // Composed for a front end that shows progress; this program has none.
  [[maybe_unused]] const std::string line = progress_text(global_work_done, global_work_to_do, message);
}

// Text is dropped silently when _AOS_ is null. The text pointer itself is not checked and must
// point to a valid string.
void settings::print_info(const char* text) {
  if (_AOS_) *_AOS_ << text << "\n";
}
