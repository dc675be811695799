// The drawn box of objects filled by hand, and the normals a binary STL file's triangles get from
// their stored normals: the cases where a quick path over many points could give another result
// than taking the points one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/readers.h"
#include "model3ds/C3dsModel.h"

namespace {

struct BoxCase {
    const char* what;
    std::vector<Vector3> vertices;
    std::vector<Face3ds> faces;
    bool drawn;
    Vector3 lo, hi;  // compared bit for bit, the signs of zeros included
};

bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Text(const Vector3& v) {
    char s[96];
    std::snprintf(s, sizeof s, "(%g, %g, %g)", v.x, v.y, v.z);
    return s;
}

// Points that are not finite are left out; a face naming a missing vertex draws nothing, its
// other corners included; where zeros of both signs reach a side, the lower side takes the zero
// named last and the upper side the zero named first (each vertex counted where a face first
// names it).
TEST(DrawnBoxTest, LeavesOutWhatIsNotDrawnAndKeepsTheZerosOfTheFacesOrder) {
    const float inf = INFINITY, nan = NAN;
    const BoxCase cases[] = {
        {"points that are not finite",
         {{1, 2, 3}, {nan, 0, 0}, {4, 5, 6}, {0, inf, 0}, {2, -1, 7}},
         {{{0, 1, 2}}, {{2, 3, 4}}},
         true,
         {1, -1, 3},
         {4, 5, 7}},
        {"a face naming a missing vertex",
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {-50, 50, -50}},
         {{{0, 1, 2}}, {{3, 2, 7}}, {{3, -1, 0}}},
         true,
         {1, 1, 1},
         {3, 3, 3}},
        {"nothing but missing vertices", {{1, 1, 1}}, {{{0, 1, 2}}}, false, {0, 0, 0}, {0, 0, 0}},
        {"only points that are not finite", {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}}, {{{0, 1, 2}}}, false, {0, 0, 0}, {0, 0, 0}},
        {"+0 named before -0 at the lower side",
         {{0.0f, 1, 1}, {-0.0f, 2, 2}, {1, 3, 3}},
         {{{0, 1, 2}}},
         true,
         {-0.0f, 1, 1},
         {1, 3, 3}},
        {"-0 named before +0 at the lower side, and named again after it",
         {{0.0f, 1, 1}, {-0.0f, 2, 2}, {1, 3, 3}},
         {{{1, 0, 2}}, {{1, 1, 1}}},
         true,
         {0.0f, 1, 1},
         {1, 3, 3}},
        {"zeros of both signs at the upper side",
         {{-1, -0.0f, 1}, {-2, 0.0f, 2}, {-3, -4, 3}},
         {{{2, 1, 0}}},
         true,
         {-3, -4, 1},
         {-1, 0.0f, 3}},
        {"zeros of one sign only",
         {{-0.0f, -0.0f, 5}, {-0.0f, -1, 6}, {1, -0.0f, 7}},
         {{{0, 1, 2}}},
         true,
         {-0.0f, -1, 5},
         {1, -0.0f, 7}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        Object3ds object;
        object.vertices = c.vertices;
        object.faces = c.faces;
        model.m_model.objects.push_back(object);
        // A second object, drawn, far to one side: the boxes of the objects are joined.
        Object3ds other;
        other.vertices = {{100, 100, 100}, {101, 100, 100}, {100, 101, 100}};
        other.faces = {{{0, 1, 2}}};
        model.m_model.objects.push_back(other);
        model.ComputeDrawnBounds();
        Vector3 lo, hi;
        ASSERT_TRUE(model.DrawnBounds(lo, hi));
        EXPECT_TRUE(SameBits(lo, c.drawn ? c.lo : Vector3{100, 100, 100})) << Text(lo);
        EXPECT_TRUE(SameBits(hi, Vector3{101, 101, 100})) << Text(hi);
        // The object alone.
        model.m_model.objects.pop_back();
        model.ComputeDrawnBounds();
        ASSERT_EQ(model.DrawnBounds(lo, hi), c.drawn);
        if (!c.drawn) continue;
        EXPECT_TRUE(SameBits(lo, c.lo)) << Text(lo) << " signs " << std::signbit(lo.x) << std::signbit(lo.y) << std::signbit(lo.z);
        EXPECT_TRUE(SameBits(hi, c.hi)) << Text(hi) << " signs " << std::signbit(hi.x) << std::signbit(hi.y) << std::signbit(hi.z);
    }
}

void PutF32(std::vector<unsigned char>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(bits >> (8 * k)));
}

// Each triangle's three corners get one normal: its stored normal when that has a usable length
// (kept as it is when within a millionth of unit length, else made unit), else the face's own
// from its winding. Seven triangles: the reader works on several at once, and the last few
// make a shorter step.
TEST(StlNormalsTest, EachTriangleTakesItsStoredNormalMadeUnitOrElseItsOwn) {
    const float inf = INFINITY, nan = NAN;
    const float nearUnit = 1.0000005f;
    struct Triangle {
        const char* what;
        Vector3 stored;
        bool clockwise;  // seen from +z: its own normal is (0, 0, -1), else (0, 0, 1)
        Vector3 want;
        bool exact;      // the very bits of want
    };
    const Triangle triangles[] = {
        {"unit", {0, 0, 1}, true, {0, 0, 1}, true},
        {"within a millionth of unit", {0, 0, nearUnit}, false, {0, 0, nearUnit}, true},
        {"five long", {0, 0, -5}, false, {0, 0, -1}, true},
        {"three, four, zero", {3, 4, 0}, false, {0.6f, 0.8f, 0}, false},
        {"zero", {0, 0, 0}, true, {0, 0, -1}, true},
        {"not a number", {nan, 0, 1}, false, {0, 0, 1}, true},
        {"infinite", {0, inf, 0}, true, {0, 0, -1}, true},
    };
    const int count = static_cast<int>(sizeof triangles / sizeof triangles[0]);
    for (bool tiny : {false, true}) {
        // The second file gives the zero's triangle a stored normal too short to be a direction.
        SCOPED_TRACE(tiny ? "with a stored normal of length 1e-20" : "");
        ModelSource source;
        source.path = "normals.stl";
        source.bytes.assign(80, ' ');
        for (int k = 0; k < 4; ++k) source.bytes.push_back(static_cast<unsigned char>(count >> (8 * k)));
        std::vector<Vector3> corners;
        for (int t = 0; t < count; ++t) {
            const Triangle& tri = triangles[t];
            const Vector3 stored = tiny && t == 4 ? Vector3{1e-20f, 0, 0} : tri.stored;
            for (float v : {stored.x, stored.y, stored.z}) PutF32(source.bytes, v);
            const float x = 10.0f * static_cast<float>(t);
            const Vector3 a{x, 0, 2}, b{x + 1, 0, 2}, c{x, 1, 2};
            for (const Vector3& p : {a, tri.clockwise ? c : b, tri.clockwise ? b : c}) {
                corners.push_back(p);
                for (float v : {p.x, p.y, p.z}) PutF32(source.bytes, v);
            }
            source.bytes.push_back(0);
            source.bytes.push_back(0);
        }
        C3dsModel model;
        const ModelReadResult result = ReadStl(source, model);
        ASSERT_TRUE(result.loaded);
        EXPECT_TRUE(result.messages.empty());
        ASSERT_EQ(model.m_model.ObjectCount(), 1);
        const Object3ds& object = model.m_model.objects[0];
        ASSERT_EQ(object.VertexCount(), 3 * count);
        ASSERT_EQ(object.normals.size(), object.vertices.size());
        ASSERT_EQ(object.FaceCount(), count);
        EXPECT_EQ(std::memcmp(object.vertices.data(), corners.data(), corners.size() * sizeof(Vector3)), 0);
        for (int t = 0; t < count; ++t) {
            const Triangle& tri = triangles[t];
            SCOPED_TRACE(tri.what);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(object.faces[static_cast<size_t>(t)].vertexIndex[k], 3 * t + k);
            for (int k = 0; k < 3; ++k) {
                const Vector3& n = object.normals[static_cast<size_t>(3 * t + k)];
                if (tri.exact) {
                    EXPECT_TRUE(SameBits(n, tri.want)) << Text(n);
                } else {
                    EXPECT_NEAR(n.x, tri.want.x, 1e-6f);
                    EXPECT_NEAR(n.y, tri.want.y, 1e-6f);
                    EXPECT_NEAR(n.z, tri.want.z, 1e-6f);
                }
            }
        }
    }
}

}  // namespace
