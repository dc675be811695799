// Vertex normals: the worked examples, degenerate and unused vertices, the direction rule, and
// the single pass against the per-vertex scan, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "model3ds/normals.h"

namespace {

// An object that holds copies of the given vertices and faces (system axes).
struct TestObject {
    Object3ds object{};
    TestObject(const std::vector<Vector3>& vertices, const std::vector<std::array<int32_t, 3>>& faces) {
        object.vertices = vertices;
        object.faces.resize(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
            for (int k = 0; k < 3; ++k) object.faces[i].vertexIndex[k] = faces[i][k];
    }
};

void ExpectVector(Vector3 got, Vector3 want, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

typedef void (*Builder)(Object3ds&);

}  // namespace

// Both builders give the normals of the worked examples: one counter-clockwise triangle, and
// two triangles of different areas sharing a vertex, weighted by area.
TEST(Normals, WorkedExamplesForBothBuilders) {
    const float s17 = std::sqrt(17.0f);
    for (Builder build : {&BuildObjectNormals, &BuildObjectNormalsReference}) {
        TestObject one({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        build(one.object);
        for (int i = 0; i < 3; ++i) ExpectVector(one.object.normals[i], {0, 0, 1});

        TestObject two({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}, {0, 3, 4}});
        build(two.object);
        ExpectVector(two.object.normals[0], {0, 1 / s17, 4 / s17});
        ExpectVector(two.object.normals[1], {0, 0, 1});
        ExpectVector(two.object.normals[2], {0, 0, 1});
        ExpectVector(two.object.normals[3], {0, 1, 0});
        ExpectVector(two.object.normals[4], {0, 1, 0});
    }
}

// Reversing the corner order reverses the normal: the normal points to the side from which
// the corners run counter-clockwise.
TEST(Normals, ClockwiseCornersPointTheOtherWay) {
    TestObject object({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}});
    BuildObjectNormals(object.object);
    for (int i = 0; i < 3; ++i) ExpectVector(object.object.normals[i], {0, 0, -1});
}

// Degenerate faces add nothing but do not disturb their neighbours; vertices without a face, or
// whose face normals cancel, get the zero vector; empty objects get arrays of their size.
TEST(Normals, DegenerateUnusedAndEmpty) {
    TestObject object({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {7, 7, 7}, {3, 3, 3}},
                      {{0, 1, 2}, {0, 1, 3}, {1, 1, 2}, {5, 5, 5}});
    BuildObjectNormals(object.object);
    ExpectVector(object.object.normals[0], {0, 0, 1});
    ExpectVector(object.object.normals[1], {0, 0, 1});
    ExpectVector(object.object.normals[2], {0, 0, 1});
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(object.object.normals[i].x, 0.0f);
        EXPECT_EQ(object.object.normals[i].y, 0.0f);
        EXPECT_EQ(object.object.normals[i].z, 0.0f);
    }

    TestObject cancelling({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    BuildObjectNormals(cancelling.object);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::isnan(cancelling.object.normals[i].x));
    for (int i = 0; i < 3; ++i) ExpectVector(cancelling.object.normals[i], {0, 0, 0}, 0.0f);

    TestObject noFaces({{1, 2, 3}, {4, 5, 6}}, {});
    BuildObjectNormals(noFaces.object);
    ASSERT_EQ(noFaces.object.normals.size(), 2u);
    ExpectVector(noFaces.object.normals[1], {0, 0, 0}, 0.0f);

    TestObject nothing({}, {});
    BuildObjectNormals(nothing.object);
    EXPECT_TRUE(nothing.object.normals.empty());
}

// The single pass gives exactly the bits of the per-vertex scan on irregular meshes: shared
// vertices, repeated corners, degenerate faces, widely varying magnitudes.
TEST(Normals, SinglePassMatchesThePerVertexScanBitForBit) {
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::uniform_int_distribution<int> vertexCountDist(1, 60);
        const int vertexCount = vertexCountDist(random);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        std::uniform_int_distribution<int> exponent(-20, 20);
        std::vector<Vector3> vertices;
        for (int i = 0; i < vertexCount; ++i) {
            const float scale = std::ldexp(1.0f, exponent(random));
            vertices.push_back({coordinate(random) * scale, coordinate(random) * scale, coordinate(random)});
        }
        std::uniform_int_distribution<int> index(0, vertexCount - 1);
        std::vector<std::array<int32_t, 3>> faces;
        for (int j = 0; j < 3 * vertexCount; ++j) faces.push_back({index(random), index(random), index(random)});
        TestObject single(vertices, faces), reference(vertices, faces);
        BuildObjectNormals(single.object);
        BuildObjectNormalsReference(reference.object);
        EXPECT_EQ(std::memcmp(single.object.normals.data(), reference.object.normals.data(), sizeof(Vector3) * vertexCount), 0);
    }
}

// The same on values at the ends of the float range, where sums overflow, squares underflow and
// lengths are zero, infinite or NaN, for every vertex count from 1 to 13 (the normals are finished
// several at a time, so each count leaves a different remainder).
TEST(Normals, SinglePassMatchesThePerVertexScanOnExtremeValues) {
    const float values[] = {0.0f, -0.0f, 1e-45f, -1e-39f, 1e-20f, 1.0f, -3e19f, 1e38f, -3.4e38f, INFINITY, -INFINITY, NAN};
    std::mt19937 random(99);
    for (int vertexCount = 1; vertexCount <= 13; ++vertexCount)
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(vertexCount) + " vertices, round " + std::to_string(round));
            std::vector<Vector3> vertices;
            auto value = [&] { return values[random() % (round < 10 ? 9 : 12)]; };
            for (int i = 0; i < vertexCount; ++i) vertices.push_back({value(), value(), value()});
            std::uniform_int_distribution<int> index(0, vertexCount - 1);
            std::vector<std::array<int32_t, 3>> faces;
            for (int j = 0; j < 2 * vertexCount; ++j) faces.push_back({index(random), index(random), index(random)});
            TestObject single(vertices, faces), reference(vertices, faces);
            BuildObjectNormals(single.object);
            BuildObjectNormalsReference(reference.object);
            ASSERT_EQ(std::memcmp(single.object.normals.data(), reference.object.normals.data(), sizeof(Vector3) * vertexCount), 0);
            for (int i = 0; i < vertexCount; ++i) ASSERT_TRUE(std::isfinite(single.object.normals[i].x));
        }
}

// The builder on the model visits every object and leaves a model without objects untouched.
TEST(Normals, ModelBuilderVisitsEveryObject) {
    C3dsModel model;
    model.BuildVertexNormals(model.m_model);
    EXPECT_TRUE(model.m_model.objects.empty());

    TestObject a({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    TestObject b({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}});
    Model3ds m{};
    m.objects = {a.object, b.object};
    model.BuildVertexNormals(m);
    ExpectVector(m.objects[0].normals[0], {0, 0, 1});
    ExpectVector(m.objects[1].normals[2], {0, 1, 0});
}

// The vector operations: Cross follows the right-hand rule, Normalize never gives NaN and keeps
// precision for components whose squares a float cannot hold.
TEST(Normals, VectorOperations) {
    ExpectVector(Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0);
    ExpectVector(Cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0);
    ExpectVector(Subtract({1, 2, 3}, {3, 2, 1}), {-2, 0, 2}, 0);
    ExpectVector(Add({1, 2, 3}, {3, 2, 1}), {4, 4, 4}, 0);
    ExpectVector(Divide({2, 4, -6}, -2), {-1, -2, 3}, 0);
    ExpectVector(Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
    ExpectVector(Normalize({3e30f, 0, 4e30f}), {0.6f, 0, 0.8f});
    ExpectVector(Normalize({3e-30f, 0, 4e-30f}), {0.6f, 0, 0.8f});
    ExpectVector(Normalize({0, 0, 0}), {0, 0, 0}, 0);
    ExpectVector(Normalize({std::nanf(""), 1, 0}), {0, 0, 0}, 0);
    ExpectVector(Normalize({INFINITY, 1, 0}), {0, 0, 0}, 0);
}
