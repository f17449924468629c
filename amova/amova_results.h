// The record one analysis of molecular variance leaves behind: degrees of
// freedom, sums of squares and variance components by source, fixation
// indices with their p-values, the null distributions of the components and
// the population-specific values. It outlives the analysis that filled it.
#pragma once

#include "core/arrays.h"

// Kind of analysis that filled a record (`amova_results::type`).
enum AmovaResultType {
  AMOVA_RESULT_NONE = 0,
  AMOVA_RESULT_1G_P_H = 1,
  AMOVA_RESULT_1G_P_I = 2,
  AMOVA_RESULT_G_P_H = 3,
  AMOVA_RESULT_G_P_I = 4,
  AMOVA_RESULT_G_P_IH = 5,
  AMOVA_RESULT_1G_1P_I = 6,
  AMOVA_RESULT_1G_P_IH = 7,
  AMOVA_RESULT_G_P_RIH = 8,
  AMOVA_RESULT_1G_P_RIH = 9
};

class amova_results {
public:
  // Empty vectors, every number from dfA to pFIS 0; locus and type are left
  // to the users.
  amova_results();
  amova_results(const amova_results&) = delete;
  amova_results& operator=(const amova_results&) = delete;
  ~amova_results() = default;

  // Stores the 25 numbers, appends the first `count` values of each given
  // per-population array to popFST, popFIS and popThird, and sets type 0
  // (the caller sets the real type once the analysis returned).
  void set_amova_results(int dfA, double ssdAG, double sigmaA, int dfB, double ssdAP, double sigmaB, int dfC,
                         double ssdWP, double sigmaC, int dfD, double ssdWI, double sigmaD, int dfTotal,
                         double ssdTotal, double sigmaTotal, double fst, double fsc, double fct, double fit,
                         double fis, double pFST, double pFSC, double pFCT, double pFIT, double pFIS,
                         const double* popFSTValues, const double* popFISValues, const double* thirdValues,
                         int count);
  // Empties the three per-population vectors, so that a record reused by a
  // second analysis holds only that analysis' values.
  void clear_population_values();

  int locus = 0;
  int type = 0;
  int dfA = 0;
  double ssdAG = 0.0;
  double sigmaA = 0.0;
  int dfB = 0;
  double ssdAP = 0.0;
  double sigmaB = 0.0;
  int dfC = 0;
  double ssdWP = 0.0;
  double sigmaC = 0.0;
  int dfD = 0;
  double ssdWI = 0.0;
  double sigmaD = 0.0;
  int dfTotal = 0;
  double ssdTotal = 0.0;
  double sigmaTotal = 0.0;
  double fst = 0.0;
  double fsc = 0.0;
  double fct = 0.0;
  double fit = 0.0;
  double fis = 0.0;
  double pFST = 0.0;
  double pFSC = 0.0;
  double pFCT = 0.0;
  double pFIT = 0.0;
  double pFIS = 0.0;
  // Permuted values of Va .. Vd in permutation order.
  MY_TArrayAsVector<double> nullVa{0, 1000};
  MY_TArrayAsVector<double> nullVb{0, 1000};
  MY_TArrayAsVector<double> nullVc{0, 1000};
  MY_TArrayAsVector<double> nullVd{0, 1000};
  // Per population, structure order.
  MY_TArrayAsVector<double> popFST{0, 10};
  MY_TArrayAsVector<double> popFIS{10, 10};
  MY_TArrayAsVector<double> popThird{10, 10};
};
