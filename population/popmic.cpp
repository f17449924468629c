#include "population/popmic.h"

PopulMicrosat::PopulMicrosat() {
  meanPairwiseDiff = 0.0;
  meanPairwiseDiffSd = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& p) : PopulMicrosat() { Population::operator=(p); }

PopulMicrosat& PopulMicrosat::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}
