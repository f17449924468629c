// Analyses between the samples of a pass that the run calls around the
// per-sample analyses, beside the Project members that run them.
#pragma once

class Samples;
class settings;

// The assignment test of the samples of a pass, when TaskNumber asks for it.
// Genotypes of known phase are tested as of unknown phase: the phase flags
// of the settings and of the samples are 0 while it runs and get their
// values back after it.
void run_assignment_test(settings& options, Samples& passSamples);
