// The parts of the mismatch task that the two sequence drivers (DNA and
// RFLP) share: the sudden- and spatial-expansion blocks around the fits,
// and the observed classes on the mismatch batch lines; and the table of
// observed and expected classes of the RFLP section.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string_view>

class PopGenetics;
class SampleDriver;

// Runs one fit, printing its section; returns the fit's failed flag.
using ExpansionFit = std::function<int()>;

// The observed mean and variance of the mismatch distribution on the three
// fit lines (sudden, three- and four-parameter spatial). With
// MismatchDemogExp on: `suddenTitle`, the mean and variance, then the
// sudden-expansion fit when the variance is above 1e-7, else the text saying
// it is too small (the fit's results and batch columns then not available),
// and a line end. The same with MismatchSpatialExp on for the spatial fits
// and `spatialTitle`, the line end coming only after the too-small text. A
// fit that is not asked for has its batch columns not available.
void write_expansion_fit_blocks(SampleDriver& d, std::string_view suddenTitle, std::string_view spatialTitle,
                                const ExpansionFit& sudden, const ExpansionFit& spatial);

// With the mismatch batch switch on: the observed pairs per class 0 to
// maxDistance on the four mismatch lines (or the number of pairs alone on
// the three fit lines when the sample has no classes), then ends the lines.
void write_mismatch_class_lines(SampleDriver& d);

// The last class of the sample's mismatch distribution: lastMismatchClass,
// or maxDistance when that is 0 or less.
int last_mismatch_class(const PopGenetics& p);

// The classes 0 to `last` under a heading: the class, its observed pairs
// and its expected pairs (fixed 12, 3), classes beyond either list left
// out. When `last` is 0 or a list is empty, the single row 0, n(n - 1) / 2,
// 0 for the `sampleSize` n.
void write_mismatch_class_table(std::ostream& os, std::span<const int> observed, std::span<const double> expected,
                                int last, double sampleSize);
