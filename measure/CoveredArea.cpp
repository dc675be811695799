// Triangle coverage per pixel: the triangle clipped to each pixel's square, its area by the
// shoelace formula.
#include "measure/CoveredArea.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the part of the polygon where sign * (coordinate axis of a point - limit) >= 0.
std::vector<AreaPoint> ClipHalfPlane(const std::vector<AreaPoint>& in, bool bAxisX, double limit, double sign) {
    std::vector<AreaPoint> out;
    const size_t n = in.size();
    if (n == 0) return out;
    // Cutting a convex polygon with one line adds at most one point, so this reserve spares any
    // reallocation.
    out.reserve(n + 2);
    auto side = [&](const AreaPoint& p) { return sign * ((bAxisX ? p.x : p.y) - limit); };
    for (size_t i = 0; i < n; ++i) {
        const AreaPoint& a = in[i];
        const AreaPoint& b = in[(i + 1) % n];
        double sa = side(a), sb = side(b);
        if (sa >= 0) out.push_back(a);
        // A point on the line counts as inside. The ends lie on different sides here, so sa - sb
        // cannot be zero. With limit 1 and sign 1, an edge from x = 0.5 to x = 2 has sa = -0.5 and
        // sb = 1, so t = 1/3 and the crossing is at x = 1.
        if ((sa >= 0) != (sb >= 0)) {
            double t = sa / (sa - sb);
            AreaPoint c{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            // The crossing lies on the line exactly.
            if (bAxisX) c.x = limit; else c.y = limit;
            out.push_back(c);
        }
    }
    return out;
}

// Sums the cross product of each edge, the last point joined to the first. The sum's sign depends
// on the winding, which fabs removes.
double ShoelaceArea(const std::vector<AreaPoint>& p) {
    double twice = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const AreaPoint& a = p[i];
        const AreaPoint& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5;
}

}  // namespace

// Four cuts, each fed the result of the one before: sign 1 keeps what lies above a lower limit, -1
// what lies below an upper one.
double ClippedPolygonArea(const std::vector<AreaPoint>& polygon, double x0, double y0, double x1, double y1) {
    std::vector<AreaPoint> p = ClipHalfPlane(polygon, true, x0, 1.0);
    p = ClipHalfPlane(p, true, x1, -1.0);
    p = ClipHalfPlane(p, false, y0, 1.0);
    p = ClipHalfPlane(p, false, y1, -1.0);
    return p.size() < 3 ? 0.0 : ShoelaceArea(p);
}

std::vector<double> TriangleCoverage(const AreaPoint (&t)[3], int nWidth, int nHeight) {
    std::vector<double> coverage;
    if (nWidth <= 0 || nHeight <= 0) return coverage;
    coverage.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight), 0.0);
    const std::vector<AreaPoint> polygon = {t[0], t[1], t[2]};
    double minX = std::min({t[0].x, t[1].x, t[2].x}), maxX = std::max({t[0].x, t[1].x, t[2].x});
    double minY = std::min({t[0].y, t[1].y, t[2].y}), maxY = std::max({t[0].y, t[1].y, t[2].y});
    // A triangle whose bounds miss the picture gives a full list of zeros, not an empty list.
    if (!(maxX > 0.0 && maxY > 0.0 && minX < nWidth && minY < nHeight)) return coverage;
    // The pixels the bounds touch, held to the picture: x from -0.3 to 2.5 in a picture 2 wide
    // gives columns 0 to 1.
    int i0 = std::max(0, static_cast<int>(std::floor(minX))), i1 = std::min(nWidth - 1, static_cast<int>(std::floor(maxX)));
    int j0 = std::max(0, static_cast<int>(std::floor(minY))), j1 = std::min(nHeight - 1, static_cast<int>(std::floor(maxY)));
    for (int j = j0; j <= j1; ++j) {
        // The triangle's part in this row first, so each pixel clips a small polygon.
        std::vector<AreaPoint> row = ClipHalfPlane(polygon, false, j, 1.0);
        row = ClipHalfPlane(row, false, j + 1.0, -1.0);
        if (row.size() < 3) continue;
        for (int i = i0; i <= i1; ++i) {
            std::vector<AreaPoint> cell = ClipHalfPlane(row, true, i, 1.0);
            cell = ClipHalfPlane(cell, true, i + 1.0, -1.0);
            // Rounding may take a full pixel's area slightly above 1, hence the min.
            if (cell.size() >= 3)
                coverage[static_cast<size_t>(j) * static_cast<size_t>(nWidth) + static_cast<size_t>(i)] =
                    std::min(1.0, ShoelaceArea(cell));
        }
    }
    return coverage;
}
