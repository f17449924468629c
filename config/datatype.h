// Kind of genetic data of the project under analysis. The project profile
// (input/) derives from ProjectDataKind, so ProfileSettings::DataType and
// ProjectDataKind::DataType name the same run-wide value.
#pragma once

enum TDataType { DNA = 0, RFLP = 1, MICROSAT = 2, STANDARD = 3, FREQUENCY = 4 };

// The name of a data type code as the project file writes it ("DNA",
// "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"); null for any other code.
const char* data_type_name(int type);

struct ProjectDataKind {
  // Data type of the project last read.
  static TDataType DataType;
  // Locus separator of the project last read; 0 stands for none.
  static char LocusSeparator;
  // Both back to their values before any project is read, so that a project
  // does not inherit the last one's kind of data.
  static void forget_last_project();
};
