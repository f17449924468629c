// Distances between the positions of samples: along a great circle of the
// Earth, or city-block on a grid; and whether a line meets a segment.
#pragma once

// Great-circle distance in km between two positions given as latitude and
// longitude in degrees, on a sphere of radius 6371.03 km; 0 for positions
// that are exactly equal.
double great_circle_distance(double latitude1, double longitude1, double latitude2, double longitude2);

// City-block distance between two points of a grid; 0 when they differ by
// less than 1e-7 in both coordinates.
double grid_distance(double x1, double y1, double x2, double y2);

// Whether the line through (x1, y1) and (x2, y2) meets the segment from
// (x3, y3) to (x4, y4); parallel lines (slopes closer than 1e-7) never do.
bool line_meets_segment(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

// (x - low) / (high - low); 0 for a range of width 0.
double normalized(double x, double low, double high);
