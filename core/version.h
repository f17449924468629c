// Program version, printed in the usage banner and in message 195.
#pragma once

#define VELSUMSTAT_MAJOR_VERSION "1"
#define VELSUMSTAT_VERSION "1.0"
#define VELSUMSTAT_DATE "December 2026"
