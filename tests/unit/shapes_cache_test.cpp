// The display-list cache's chains without a GL context: list names come from a stand-in
// allocator, so lookups, keys, ownership and the failure paths can be checked exactly (and,
// under the sanitizers, for leaks and double frees).
#include <gtest/gtest.h>

#include "scenes/Shapes.h"

namespace {

GLuint g_nNextList = 0;
GLuint CountingGenLists(GLsizei) { return ++g_nNextList; }
GLuint FailingGenLists(GLsizei) { return 0; }

struct ShapeCacheFixture : ::testing::Test {
    GLuint (*m_pfnSaved)(GLsizei) = g_pfnShapeGenLists;
    void SetUp() override {
        ResetShapeListCache();
        g_nNextList = 100;
        g_pfnShapeGenLists = CountingGenLists;
    }
    void TearDown() override {
        ResetShapeListCache();
        g_pfnShapeGenLists = m_pfnSaved;
    }
    // A heap key of two values, as the cache takes it.
    static double* Key(double a, double b) {
        double* key = new double[2];
        key[0] = a;
        key[1] = b;
        return key;
    }
};

TEST_F(ShapeCacheFixture, NewestNodeFirstAndWholeKeysCompared) {
    EXPECT_EQ(AddShapeList(kShapeKindSphere, Key(1.0, 2.0), 2), 101u);
    EXPECT_EQ(AddShapeList(kShapeKindSphere, Key(1.0, 3.0), 2), 102u);
    EXPECT_EQ(AddShapeList(kShapeKindSphere, Key(1.0, 2.0), 2), 103u);
    const double a[2] = {1.0, 2.0}, b[2] = {1.0, 3.0}, c[2] = {2.0, 2.0};
    // Nodes are added at the head: the most recent match is found first.
    EXPECT_EQ(FindShapeList(kShapeKindSphere, a, 2), 103u);
    EXPECT_EQ(FindShapeList(kShapeKindSphere, b, 2), 102u);
    EXPECT_EQ(FindShapeList(kShapeKindSphere, c, 2), 0u);
    // Only the first n values count.
    EXPECT_EQ(FindShapeList(kShapeKindSphere, c + 1, 1), 0u);
    EXPECT_EQ(FindShapeList(kShapeKindSphere, a, 1), 103u);
    int n = 0;
    for (const ShapeListNode* p = ShapeListHead(kShapeKindSphere); p; p = p->next) ++n;
    EXPECT_EQ(n, 3);
}

TEST_F(ShapeCacheFixture, KindsHaveSeparateChainsAndBadKindsNone) {
    AddShapeList(kShapeKindSphere, Key(5.0, 0.0), 1);
    const double k[1] = {5.0};
    EXPECT_EQ(FindShapeList(2, k, 1), 0u);
    EXPECT_EQ(ShapeListHead(2), nullptr);
    for (int bad : {-1, kShapeKindCount, 1000}) {
        double* key = Key(5.0, 0.0);
        EXPECT_EQ(AddShapeList(bad, key, 1), 0u) << bad;
        delete[] key;  // a refused key stays with the caller
        EXPECT_EQ(FindShapeList(bad, k, 1), 0u);
        EXPECT_EQ(ShapeListHead(bad), nullptr);
    }
}

TEST_F(ShapeCacheFixture, NoListNameAddsNoNodeAndLeavesTheKeyWithTheCaller) {
    g_pfnShapeGenLists = FailingGenLists;
    for (int i = 0; i < 3; ++i) {
        double* key = Key(0.5, 0.0);
        EXPECT_EQ(AddShapeList(kShapeKindSphere, key, 1), 0u);
        delete[] key;
    }
    EXPECT_EQ(ShapeListHead(kShapeKindSphere), nullptr);
    const double k[1] = {0.5};
    EXPECT_EQ(FindShapeList(kShapeKindSphere, k, 1), 0u);
}

}  // namespace
