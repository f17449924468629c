// Gametic phase of one sample by the ELB sampler.
#include "config/settings.h"
#include "phase/gp_gibbs.h"
#include "phase/pheno.h"
#include "population/popgen.h"

bool PopGenetics::comp_gam_phase_Gibbs(settings& s) {
  // Without a phase set drawn there are no modal phases to write.
  if (s.GibbsNumSamples < 0 || s.GibbsSamplingInterval < 1) return false;
  TPhenDB individualsOnly;
  individualsOnly = phenotypes;
  individualsOnly.explode_base();
  gibbsSample.reset();
  gibbsSample = std::make_unique<TGenotSample>(individualsOnly, alleleDB, s, profile.MissingData);
  gibbsSample->performGibbs();
  if (s.stop_requested) return false;
  if (s.GibbsNumSamples != 0) gibbsSample->writeResults(s.result_stream);
  return true;
}
