// The parts of the mismatch task that the two sequence drivers (DNA and
// RFLP) share: the sudden- and spatial-expansion blocks around the fits,
// and the observed classes on the mismatch batch lines.
#pragma once

#include <functional>
#include <string_view>

class SampleDriver;

// Runs one fit, printing its section; returns the fit's failed flag.
using ExpansionFit = std::function<int()>;

// With MismatchDemogExp on: `suddenTitle`, the observed mean and variance of
// the mismatch distribution and their columns on the mismatch batch line,
// then the sudden-expansion fit when the variance is above 1e-7, else the
// text saying it is too small (the fit's results and batch columns then not
// available), and a line end. The same with MismatchSpatialExp on for the spatial fit,
// `spatialTitle` and the spatial batch line, the line end coming only after
// the too-small text.
void write_expansion_fit_blocks(SampleDriver& d, std::string_view suddenTitle, std::string_view spatialTitle,
                                const ExpansionFit& sudden, const ExpansionFit& spatial);

// With the mismatch batch switch on: the observed pairs per class 0 to
// maxDistance on the three mismatch lines (or the number of pairs alone on
// the sudden and spatial lines when the sample has no classes), then ends
// the three lines.
void write_mismatch_class_lines(SampleDriver& d);
