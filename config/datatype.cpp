/*
 * Holds the run-wide data type and locus separator, and names the type codes.
 */
#include "config/datatype.h"

TDataType ProjectDataKind::DataType = STANDARD;
char ProjectDataKind::LocusSeparator = 0;

void ProjectDataKind::forget_last_project() {
  DataType = STANDARD;
  LocusSeparator = 0;
}

const char* data_type_name(int type) {
  // Indexed by code, so the order must follow TDataType: 2 gives MICROSAT.
  static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
  return (type >= 0 && type <= 4) ? names[type] : nullptr;
}
