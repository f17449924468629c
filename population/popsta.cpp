#include "population/popsta.h"

PopulStandard::PopulStandard(const Population& p) {
  PopGenetics::initialize();
  Population::operator=(p);
}

PopulStandard& PopulStandard::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}
