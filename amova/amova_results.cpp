/*
 * Fills and clears the record that one analysis leaves behind. The setter overwrites the numbers
 * but appends the per-population values, so a record that takes a second analysis needs
 * clear_population_values first. Neither method touches the null distributions or the locus
 * number.
 */
#include "amova/amova_results.h"

amova_results::amova_results() = default;

void amova_results::set_amova_results(int dfA_, double ssdAG_, double sigmaA_, int dfB_, double ssdAP_,
                                      double sigmaB_, int dfC_, double ssdWP_, double sigmaC_, int dfD_,
                                      double ssdWI_, double sigmaD_, int dfTotal_, double ssdTotal_,
                                      double sigmaTotal_, double fst_, double fsc_, double fct_, double fit_,
                                      double fis_, double pFST_, double pFSC_, double pFCT_, double pFIT_,
                                      double pFIS_, const double* popFSTValues, const double* popFISValues,
                                      const double* thirdValues, int count) {
  dfA = dfA_;
  ssdAG = ssdAG_;
  sigmaA = sigmaA_;
  dfB = dfB_;
  ssdAP = ssdAP_;
  sigmaB = sigmaB_;
  dfC = dfC_;
  ssdWP = ssdWP_;
  sigmaC = sigmaC_;
  dfD = dfD_;
  ssdWI = ssdWI_;
  sigmaD = sigmaD_;
  dfTotal = dfTotal_;
  ssdTotal = ssdTotal_;
  sigmaTotal = sigmaTotal_;
  fst = fst_;
  fsc = fsc_;
  fct = fct_;
  fit = fit_;
  fis = fis_;
  pFST = pFST_;
  pFSC = pFSC_;
  pFCT = pFCT_;
  pFIT = pFIT_;
  pFIS = pFIS_;
  // Each of the three arrays is optional: a null pointer leaves its vector as it was. An array
  // that is given must hold at least count values; a count of 0 appends nothing.
  for (int i = 0; i < count; ++i) {
    if (popFSTValues) popFST.Add(popFSTValues[i]);
    if (popFISValues) popFIS.Add(popFISValues[i]);
    if (thirdValues) popThird.Add(thirdValues[i]);
  }
  type = 0;
}

void amova_results::clear_population_values() {
  popFST.Reallocate(1);
  popFIS.Reallocate(11);
  popThird.Reallocate(11);
}
