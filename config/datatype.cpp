#include "config/datatype.h"

TDataType ProjectDataKind::DataType = STANDARD;
char ProjectDataKind::LocusSeparator = 0;
