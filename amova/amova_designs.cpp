// The AMOVA designs at the individual level.
#include <ostream>

#include "amova/amova.h"
#include "core/report.h"

namespace {
void design_not_available(const char* name) {
  log_stream() << "\tThe AMOVA design " << name << " is not available in this build\n";
}
}  // namespace

// WAIT FOR THE DESIGNS: each fixes its degrees of freedom, sums of squares,
// variance components and fixation indices, prints its table, tests the
// components by permutations and completes the batch line.
int Amova::AMOVA_1G_P_I() {
  design_not_available("AMOVA_1G_P_I");
  return 0;
}
int Amova::AMOVA_G_P_I() {
  design_not_available("AMOVA_G_P_I");
  return 0;
}
int Amova::AMOVA_1G_1P_I() {
  design_not_available("AMOVA_1G_1P_I");
  return 0;
}
