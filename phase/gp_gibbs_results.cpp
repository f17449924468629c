// Result section of the ELB phase sampler: estimated haplotypes of the modal
// phases and the modal phase of every individual.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "config/references.h"
#include "config/settings.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/gp_gibbs.h"
#include "phase/pheno.h"

// Tallies both gametes of every modal phase, so an individual with two equal gametes adds 2 to one
// entry. Entries keep the order of first appearance, and the list is not emptied first: a second
// call would add to the earlier counts.
void TGenotSample::constructEstimatedHaploDB() {
  for (TGenotIndividual& m : modalPhases) {
    for (TGamete* g : {&m.gamete1, &m.gamete2}) {
      // Linear search: k ends at the matching entry, or at count() when the gamete is new, which
      // is the index it gets when added.
      long k = 0;
      while (k < estimatedHaplotypes.count() && !(estimatedHaplotypes[k] == *g)) ++k;
      if (k < estimatedHaplotypes.count()) {
        ++estimatedHaplotypes[k].count;
      } else {
        estimatedHaplotypes.Add(*g);
        estimatedHaplotypes[k].count = 1;
      }
      // The id is the zero-based index of the entry. writeResults prints it plus 1, so the number
      // beside an individual matches the row of the haplotype list.
      g->id = static_cast<int>(k);
      if (k < estimatedHaplotypes.count()) estimatedHaplotypes[k].id = static_cast<int>(k);
    }
  }
}

// Reads modalPhases, numAmbiguous and postAlphaSum, which performGibbs sets, so that must run
// first. With a null stream the haplotype list is not built either.
void TGenotSample::writeResults(std::ostream* result) {
  if (!result) return;
  std::ostream& os = *result;
  settings& s = *runSettings;
  if (numAmbiguous > 0) constructEstimatedHaploDB();
  // Leaving here also keeps a sample count of 0 out of the two divisions below.
  if (s.GibbsNumSamples == 0) {
    os << "GAMETIC PHASES NOT ESTIMATED....";
    return;
  }
  os << "\n======================================================="
     << "\nEstimation of gametic phase from multi-locus diploid data"
     << "\nbased on a Gibbs sampling strategy"
     << "\n=======================================================\n\n";
  const my_string citation = References::get_reference(my_string("ELB_Ref"));
  // The XML form closes the surrounding data element and reopens it, so that Reference stands
  // beside it and not inside.
  if (s.XMLOutput)
    os << "Reference: </data>\n<Reference>" << citation << "</Reference>\n<data>\n";
  else
    os << "Reference: <i>" << citation << "</i>" << "\n";
  os << std::fixed << std::showpoint << std::setprecision(4);
  os << "\nEstimation parameters :" << "\n=======================\n"
     << "\n\tBurnin                   : " << s.GibbsBurnIn
     << "\n\tSampling interval        : " << s.GibbsSamplingInterval
     << "\n\tNum. samples             : " << s.GibbsNumSamples
     << "\n\tAve. prior alpha         : " << s.GibbsAlphaInitValue
     << "\n\tAve. post alpha          : " << postAlphaSum / s.GibbsNumSamples
     << "\n\tEpsilon value            : " << s.GibbsEpsilonValue
     << "\n\tHet. site influence zone : " << s.GibbsHetSiteInfluenceZone
     << "\n\tWindow size              : " << 0
     << "\n\tGamma parameter          : " << s.GibbsGamma << "\n";
  // The first individual stands for the whole sample; an empty sample reports 0 loci instead of
  // reading items[0].
  const int firstLoci = phenDB->count() > 0 ? phenDB->items[0]->num_loci() : 0;
  os << "\nSample properties :" << "\n===================\n"
     << "\nNum. individuals           : " << phenDB->nb_individuals()
     << "\nNum. ambiguous individuals : " << numAmbiguous
     << "\nNum. loci                  : " << firstLoci
     << "\nNum. polymorphic loci      : " << numPolyLoci << "\n";
  if (numAmbiguous == 0) {
    os << "\n NO AMBIGUOUS INDIVIDUALS IN THIS SAMPLE, PHASE ESTIMATION SKIPPED\n\n";
    return;
  }
  os << "\nList of estimated haplotype frequencies" << "\n---------------------------------------\n\n";
  os << "   " << "[ " << "Hapl. ID" << "]\t" << std::setw(12) << "Hapl. freq." << "\t" << "Haplotype definition\n";
  os << "   " << "===========\t" << "===========\t" << "====================\n";
  // The column shows the raw tally of gametes: a haplotype found in three of them prints 3, not a
  // fraction.
  for (long k = 0; k < estimatedHaplotypes.count(); ++k) {
    os << "   " << "[ " << std::setw(5) << k + 1 << "]\t" << std::setw(12) << estimatedHaplotypes[k].count << "\t";
    writeTokens(os, estimatedHaplotypes[k]);
    os << "\n";
  }
  // 11 is the length of the name heading; longer names widen the column, and the second gamete's
  // line is padded by the same W.
  int W = 11;
  for (int i = 0; i < phenDB->count(); ++i) W = std::max(W, phenDB->items[i]->name.len());
  os << "\nEstimated gametic phase of all individuals" << "\n------------------------------------------\n";
  os << std::setw(W) << "Indiv. name\t" << std::setw(11) << "Phase freq.\t" << "[ " << "Hapl. ID" << "]" << "\t"
     << "Constituant haplotypes\n";
  os << std::setw(W) << "===========\t" << std::setw(11) << "===========\t" << "==========" << "\t"
     << "======================\n";
  // Entry 0 of the file names takes the modal phases; performGibbs writes the sampled ones from
  // entry 1 on. Unless opened here, best stays closed and the loop skips it.
  PlainOFStream best;
  if (s.GibbsOutputGamPhase && !s.phase_file_names.empty()) best = open_phase_file(s.phase_file_names[0]);
  os << std::setprecision(3);
  const int n = std::min(phenDB->nb_individuals(), numIndividuals);
  for (int i = 0; i < n; ++i) {
    const TGenotIndividual& M = modalPhases[static_cast<std::size_t>(i)];
    const my_string& name = phenDB->items[i]->name;
    // The share of samples in which the modal phase was seen: 750 of 1000 prints as 0.750.
    os << std::setw(W) << name << "\t" << std::setw(11) << static_cast<double>(M.count) / s.GibbsNumSamples << "\t"
       << "[ " << std::setw(5) << M.gamete1.id + 1 << "]\t";
    writeTokens(os, M.gamete1);
    os << "\n" << std::string(static_cast<std::size_t>(W), ' ') << "\t" << std::string(11, ' ') << "\t" << "[ "
       << std::setw(5) << M.gamete2.id + 1 << "]\t";
    writeTokens(os, M.gamete2);
    os << "\n";
    if (best.is_open()) {
      best << std::setw(W) << name << "\t" << std::setw(11) << 1 << "\t";
      writeTokens(best, M.gamete1);
      best << "\n" << std::string(static_cast<std::size_t>(W), ' ') << "\t" << std::string(11, ' ') << "\t";
      writeTokens(best, M.gamete2);
      best << "\n";
    }
  }
  os << "\n" << std::endl;
}
