// The exact area of each pixel that a triangle covers, in double precision: what an ideal
// renderer with infinitely many samples per pixel would blend.
#pragma once

#include <vector>

struct AreaPoint {
    double x;
    double y;
};

// The covered fraction (0 to 1) of every pixel of a nWidth x nHeight picture, in window
// coordinates: pixel (i, j) is the square [i, i + 1] x [j, j + 1], j counted from the bottom,
// and the list runs row by row from the bottom. The triangle may have either winding and may
// reach outside the picture. Empty for a non-positive size.
std::vector<double> TriangleCoverage(const AreaPoint (&triangle)[3], int nWidth, int nHeight);

// The area of the part of a convex polygon inside the axis-aligned box [x0, x1] x [y0, y1].
double ClippedPolygonArea(const std::vector<AreaPoint>& polygon, double x0, double y0, double x1, double y1);
