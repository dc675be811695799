// The primitive shapes on a real GL context: DrawAxisQuad's six variants face the origin
// (culling and winding agree with the normal), other planes draw nothing, and DrawCachedSphere
// keeps one display list per distinct radius and replays it.
#include <cmath>
#include <cstddef>
#include <new>

#include "scene_test_gl.h"
#include "scenes/Shapes.h"

namespace {

// Non-throwing allocations of this program: when set to n, the n-th one from now fails (1: the
// next one), so the cache's key and node allocations can be made to fail one at a time.
int g_nFailNothrowAt = 0;

// True for the allocation that is to fail.
bool NothrowAllocationFails() { return g_nFailNothrowAt > 0 && --g_nFailNothrowAt == 0; }

}  // namespace

// The non-throwing forms, replaced for this test program; all others stay the library's.
void* operator new(std::size_t nSize, const std::nothrow_t&) noexcept {
    if (NothrowAllocationFails()) return nullptr;
    return ::operator new(nSize);
}
void* operator new[](std::size_t nSize, const std::nothrow_t&) noexcept {
    if (NothrowAllocationFails()) return nullptr;
    return ::operator new[](nSize);
}

namespace {

using scenetest::CountOf;
using scenetest::Feedback;
using scenetest::FeedbackPrimitive;
using scenetest::FeedbackVertex;

// One variant: the plane, the three arguments and where the quad's centre lies.
struct QuadCase {
    int plane;
    float x, y, z;
    float cx, cy, cz;  // centre of the quad
    float nx, ny, nz;  // expected normal, toward the origin
};

const QuadCase kQuadCases[] = {
    {1, 4, 6, 3, 0, 0, 3, 0, 0, -1},     // z > 0
    {1, 4, 6, -3, 0, 0, -3, 0, 0, 1},    // z <= 0
    {2, 3, 6, 4, 3, 0, 0, -1, 0, 0},     // x > 0
    {2, -3, 6, 4, -3, 0, 0, 1, 0, 0},    // x <= 0
    {3, 4, 3, 6, 0, 3, 0, 0, -1, 0},     // y > 0
    {3, 4, -3, 6, 0, -3, 0, 0, 1, 0},    // y <= 0
};

// The number of chain nodes of a kind.
int ChainLength(int kind) {
    int n = 0;
    for (const ShapeListNode* p = ShapeListHead(kind); p; p = p->next) ++n;
    return n;
}

// Looks from eye toward centre with a 90-degree perspective.
void LookFrom(float ex, float ey, float ez, const QuadCase& c) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, 1.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Up is any axis perpendicular to the view.
    float ux = 0, uy = 1, uz = 0;
    if (c.plane == 3) {
        uy = 0;
        uz = 1;
    }
    gluLookAt(ex, ey, ez, c.cx, c.cy, c.cz, ux, uy, uz);
}

// Draws the quad white on black and returns whether the centre pixel is lit.
bool CentreIsDrawn(const QuadCase& c) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    DrawAxisQuad(c.plane, c.x, c.y, c.z, 1, 1, true);
    glFinish();
    scenetest::Pixel p = scenetest::ReadPixel(scenetest::kSize / 2, scenetest::kSize / 2);
    return p.r > 200 && p.g > 200 && p.b > 200;
}

struct AxisQuadTest : scenetest::GLFixture {};

TEST_F(AxisQuadTest, EveryVariantFacesTheOriginWithItsNormal) {
    for (const QuadCase& c : kQuadCases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane << " at " << c.cx << "," << c.cy
                                        << "," << c.cz);
        scenetest::ResetView();
        std::vector<FeedbackPrimitive> prims = Feedback([&] { DrawAxisQuad(c.plane, c.x, c.y, c.z, 2, 3, true); });
        std::vector<FeedbackVertex> v = scenetest::Corners(prims);
        ASSERT_EQ(v.size(), 4u);

        GLfloat n[4];
        glGetFloatv(GL_CURRENT_NORMAL, n);
        EXPECT_FLOAT_EQ(n[0], c.nx);
        EXPECT_FLOAT_EQ(n[1], c.ny);
        EXPECT_FLOAT_EQ(n[2], c.nz);

        // The winding's normal (counter-clockwise front) points the same way.
        float w[3];
        scenetest::WindingNormal(prims, w);
        EXPECT_GT(w[0] * c.nx + w[1] * c.ny + w[2] * c.nz, 0.0f);

        // Centred on the normal axis; the texture corners (0,0), (u,0), (u,v), (0,v) follow each
        // other around the rectangle.
        float sx = 0, sy = 0, sz = 0;
        for (const FeedbackVertex& p : v) {
            sx += p.x / 4;
            sy += p.y / 4;
            sz += p.z / 4;
        }
        EXPECT_NEAR(sx, c.cx, 1e-3);
        EXPECT_NEAR(sy, c.cy, 1e-3);
        EXPECT_NEAR(sz, c.cz, 1e-3);
        FeedbackVertex t00 = scenetest::CornerWithTex(v, 0, 0);
        FeedbackVertex t20 = scenetest::CornerWithTex(v, 2, 0);
        FeedbackVertex t23 = scenetest::CornerWithTex(v, 2, 3);
        FeedbackVertex t03 = scenetest::CornerWithTex(v, 0, 3);
        EXPECT_NEAR(t00.x + t23.x, 2 * c.cx, 1e-3) << "(0,0) and (u,v) are opposite corners";
        EXPECT_NEAR(t00.y + t23.y, 2 * c.cy, 1e-3);
        EXPECT_NEAR(t00.z + t23.z, 2 * c.cz, 1e-3);
        EXPECT_NEAR(t20.x + t03.x, 2 * c.cx, 1e-3);
        EXPECT_NEAR(t20.y + t03.y, 2 * c.cy, 1e-3);
        EXPECT_NEAR(t20.z + t03.z, 2 * c.cz, 1e-3);

        // Seen from the origin with back faces culled it is drawn; from behind it is culled,
        // though it would be drawn there without culling.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        LookFrom(0, 0, 0, c);
        EXPECT_TRUE(CentreIsDrawn(c)) << "from the origin";
        LookFrom(2 * c.cx, 2 * c.cy, 2 * c.cz, c);
        EXPECT_FALSE(CentreIsDrawn(c)) << "from behind";
        glDisable(GL_CULL_FACE);
        EXPECT_TRUE(CentreIsDrawn(c)) << "from behind, culling off";
    }
}

TEST_F(AxisQuadTest, BackWallOfTheRoom) {
    std::vector<FeedbackVertex> v =
        scenetest::Corners(Feedback([] { DrawAxisQuad(1, 40, 40, -20, 1, 1, true); }));
    ASSERT_EQ(v.size(), 4u);
    FeedbackVertex first = scenetest::CornerWithTex(v, 0, 0);
    EXPECT_NEAR(first.x, -20, 1e-3);
    EXPECT_NEAR(first.y, -20, 1e-3);
    EXPECT_NEAR(first.z, -20, 1e-3);
    FeedbackVertex third = scenetest::CornerWithTex(v, 1, 1);
    EXPECT_NEAR(third.x, 20, 1e-3);
    EXPECT_NEAR(third.y, 20, 1e-3);
    GLfloat n[4];
    glGetFloatv(GL_CURRENT_NORMAL, n);
    EXPECT_FLOAT_EQ(n[2], 1.0f);
}

TEST_F(AxisQuadTest, PlaneCoordinateZeroTakesTheVariantForZeroOrLess) {
    Feedback([] { DrawAxisQuad(3, 4, 0, 4, 1, 1, true); });
    GLfloat n[4];
    glGetFloatv(GL_CURRENT_NORMAL, n);
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    EXPECT_FLOAT_EQ(n[2], 0.0f);
}

TEST_F(AxisQuadTest, OtherPlanesDrawNothingAndNormalsOffKeepTheNormal) {
    glNormal3f(0.25f, 0.5f, 0.75f);
    glTexCoord2f(0.125f, 0.375f);
    for (int plane : {0, 4, -1, 100}) {
        std::vector<FeedbackPrimitive> prims = Feedback([&] { DrawAxisQuad(plane, 4, 4, 4, 1, 1, true); });
        EXPECT_TRUE(prims.empty()) << plane;
    }
    GLfloat n[4], t[4];
    glGetFloatv(GL_CURRENT_NORMAL, n);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
    EXPECT_FLOAT_EQ(n[0], 0.25f);
    EXPECT_FLOAT_EQ(n[2], 0.75f);
    EXPECT_FLOAT_EQ(t[0], 0.125f);
    EXPECT_FLOAT_EQ(t[1], 0.375f);
    // Without normals the quad is drawn and the normal in effect stays.
    std::vector<FeedbackPrimitive> prims = Feedback([] { DrawAxisQuad(1, 4, 4, 3, 1, 1, false); });
    EXPECT_EQ(scenetest::Corners(prims).size(), 4u);
    glGetFloatv(GL_CURRENT_NORMAL, n);
    EXPECT_FLOAT_EQ(n[1], 0.5f);
}

struct SphereCacheTest : scenetest::GLFixture {
    void SetUp() override {
        scenetest::GLFixture::SetUp();
        ResetShapeListCache();
    }
    void TearDown() override {
        g_pfnShapeGenLists = glGenListsDefault;
        ResetShapeListCache();
        scenetest::GLFixture::TearDown();
    }
    static GLuint glGenListsDefault(GLsizei range) { return glGenLists(range); }
    static GLuint FailingGenLists(GLsizei) { return 0; }
};

TEST_F(SphereCacheTest, FirstCallCompilesWhileDrawingSecondReplays) {
    // The first call draws the sphere while it compiles it (seen in feedback mode).
    EXPECT_GT(CountOf(Feedback([] { DrawCachedSphere(0.6); }), GL_POLYGON_TOKEN), 100);
    ResetShapeListCache();

    // On screen: the same picture from the first and from the second call.
    glClearColor(0, 0, 0, 1);
    glScalef(40, 40, 40);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawCachedSphere(0.6);
    int nFirst = scenetest::LitPixels();
    EXPECT_GT(nFirst, 1000);
    ASSERT_EQ(ChainLength(kShapeKindSphere), 1);
    GLuint list = ShapeListHead(kShapeKindSphere)->list;
    EXPECT_TRUE(glIsList(list));
    EXPECT_EQ(ShapeListHead(kShapeKindSphere)->key[0], 0.6);
    double key = 0.6;
    EXPECT_EQ(FindShapeList(kShapeKindSphere, &key, 1), list);

    glClear(GL_COLOR_BUFFER_BIT);
    DrawCachedSphere(0.6);
    EXPECT_EQ(scenetest::LitPixels(), nFirst);
    EXPECT_EQ(ChainLength(kShapeKindSphere), 1);
    // The second call only calls the list: with the list emptied it draws nothing.
    glNewList(list, GL_COMPILE);
    glEndList();
    glClear(GL_COLOR_BUFFER_BIT);
    DrawCachedSphere(0.6);
    EXPECT_EQ(scenetest::LitPixels(), 0);
    EXPECT_EQ(ChainLength(kShapeKindSphere), 1);
}

TEST_F(SphereCacheTest, OneNodePerDistinctRadiusExactKeys) {
    for (int round = 0; round < 3; ++round) {
        DrawCachedSphere(static_cast<double>(0.02f));
        DrawCachedSphere(0.2);
        DrawCachedSphere(0.6);
        DrawCachedSphere(0.8);
    }
    EXPECT_EQ(ChainLength(kShapeKindSphere), 4);
    // The newest node is first.
    EXPECT_EQ(ShapeListHead(kShapeKindSphere)->key[0], 0.8);
    // The double 0.02 differs from the float 0.02 widened: a list of its own.
    DrawCachedSphere(0.02);
    EXPECT_EQ(ChainLength(kShapeKindSphere), 5);
    double keyDouble = 0.02, keyFloat = static_cast<double>(0.02f);
    GLuint a = FindShapeList(kShapeKindSphere, &keyDouble, 1);
    GLuint b = FindShapeList(kShapeKindSphere, &keyFloat, 1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    double unknown = 0.7;
    EXPECT_EQ(FindShapeList(kShapeKindSphere, &unknown, 1), 0u);
    EXPECT_EQ(FindShapeList(3, &keyDouble, 1), 0u) << "other kinds have their own chains";
}

TEST_F(SphereCacheTest, WithoutListNamesTheSphereIsDrawnDirectlyAndNothingIsCached) {
    g_pfnShapeGenLists = FailingGenLists;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(CountOf(Feedback([] { DrawCachedSphere(0.33); }), GL_POLYGON_TOKEN), 100) << i;
        EXPECT_EQ(ChainLength(kShapeKindSphere), 0);
    }
    g_pfnShapeGenLists = glGenListsDefault;
    DrawCachedSphere(0.2);
    ASSERT_EQ(ChainLength(kShapeKindSphere), 1);
    g_pfnShapeGenLists = FailingGenLists;
    glClearColor(0, 0, 0, 1);
    for (int i = 0; i < 3; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        DrawCachedSphere(0.33);
        EXPECT_GT(scenetest::LitPixels(), 0) << i;
    }
    EXPECT_EQ(ChainLength(kShapeKindSphere), 1) << "a failing allocator never grows the chain";
    double key = 0.33;
    EXPECT_EQ(AddShapeList(kShapeKindSphere, &key, 1), 0u);
    // Cached radii still replay.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScalef(40, 40, 40);
    DrawCachedSphere(0.2);
    EXPECT_GT(scenetest::LitPixels(), 100);
}

TEST_F(SphereCacheTest, FailedKeyOrNodeAllocationDrawsTheSphereDirectly) {
    // The key is the first allocation of a call for a new radius, the node the second.
    for (int nFail : {1, 2}) {
        g_nFailNothrowAt = nFail;
        int nPolygons = CountOf(Feedback([] { DrawCachedSphere(0.45); }), GL_POLYGON_TOKEN);
        EXPECT_EQ(g_nFailNothrowAt, 0) << "allocation " << nFail << " was not made";
        g_nFailNothrowAt = 0;
        EXPECT_GT(nPolygons, 100) << "allocation " << nFail << " failed";
        EXPECT_EQ(ChainLength(kShapeKindSphere), 0) << "allocation " << nFail << " failed";
    }
    // With allocations back the radius is cached; a failing key for it still draws the sphere.
    DrawCachedSphere(0.45);
    ASSERT_EQ(ChainLength(kShapeKindSphere), 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScalef(40, 40, 40);
    g_nFailNothrowAt = 1;
    DrawCachedSphere(0.45);
    g_nFailNothrowAt = 0;
    EXPECT_GT(scenetest::LitPixels(), 100);
    EXPECT_EQ(ChainLength(kShapeKindSphere), 1);
}

}  // namespace
