// Model drawing of what faces carry, on a real GL context: a group per material with its own
// colour and texture state, corner normals where the file has smoothing masks, and the texture
// matrix of a tiled material.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "scene_test_gl.h"
#include "support/writer3ds.h"

namespace {

using scenetest::Feedback;
using scenetest::FeedbackPrimitive;

struct DrawFacesTest : scenetest::GLFixture {};

// The five-material cube draws each side in its material's colour, the textured side white
// under the texture of its slot, one glBegin/glEnd batch per group.
TEST_F(DrawFacesTest, EachGroupIsDrawnInItsOwnMaterial) {
    w3ds::BoxOptions box;
    box.sideMaterials = {"ORANGE", "YELLOW", "CYAN", "VIOLET", "PICTURE", "ORANGE"};
    C3dsModel model;
    ASSERT_TRUE(w3ds::LoadBytes(
        model, w3ds::SceneFile({w3ds::SimpleMaterial("ORANGE", 255, 102, 0), w3ds::SimpleMaterial("YELLOW", 255, 255, 0),
                                w3ds::SimpleMaterial("CYAN", 0, 255, 255), w3ds::SimpleMaterial("VIOLET", 153, 0, 255),
                                w3ds::SimpleMaterial("PICTURE", 51, 51, 51, "picture.bmp"), w3ds::BoxObject("cube", box)})));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    model.m_model.materials[4].texture = texture;
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 12u);
    const float want[12][3] = {{1, 0.4f, 0}, {1, 0.4f, 0}, {1, 0.4f, 0}, {1, 0.4f, 0}, {1, 1, 0}, {1, 1, 0},
                               {0, 1, 1},    {0, 1, 1},    {0.6f, 0, 1}, {0.6f, 0, 1}, {1, 1, 1}, {1, 1, 1}};
    for (size_t i = 0; i < prims.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(prims[i].vertices[static_cast<size_t>(k)].r, want[i][0], 1e-3) << "triangle " << i;
            EXPECT_NEAR(prims[i].vertices[static_cast<size_t>(k)].g, want[i][1], 1e-3) << "triangle " << i;
            EXPECT_NEAR(prims[i].vertices[static_cast<size_t>(k)].b, want[i][2], 1e-3) << "triangle " << i;
        }
    // The last group is the textured one: its state is what the drawing leaves.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    glDeleteTextures(1, &texture);
}

// Under a light from +z, a flat-sided box's corners are lit by their side's normal: the side
// facing the light fully, the sides across it not at all; with smooth vertex normals the same
// side's corners are lit less than fully.
TEST_F(DrawFacesTest, CornerNormalsLightEachSideAsAFlatSide) {
    auto litFront = [&](bool flat) {
        w3ds::BoxOptions box;
        box.sharedCorners = true;
        if (flat) box.sideMasks = {1, 2, 4, 8, 16, 32};
        C3dsModel model;
        EXPECT_TRUE(w3ds::LoadBytes(model, w3ds::SceneFile({w3ds::BoxObject("box", box)})));
        const float direction[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        std::vector<FeedbackPrimitive> prims = Feedback([&] {
            glEnable(GL_LIGHTING);
            model.DrawObjects();
        });
        glDisable(GL_LIGHTING);
        // Faces 10 and 11 are the file's +z side, the system's +y; faces 4 and 5 (file -y)
        // face the light (system +z).
        float least = 1;
        for (size_t i = 4; i < 6 && i < prims.size(); ++i)
            for (const auto& v : prims[i].vertices) least = std::min(least, v.r);
        return least;
    };
    EXPECT_NEAR(litFront(true), 0.8f, 0.01f) << "flat: every corner of the side facing the light fully lit";
    EXPECT_LT(litFront(false), 0.6f) << "smooth: the corners' normals lean away from the light";
}

// Red runs along a row of the pbuffer.
int RedRuns(int row) {
    int runs = 0;
    bool inRed = false;
    for (int x = 0; x < scenetest::kSize; ++x) {
        const scenetest::Pixel p = scenetest::ReadPixel(x, row);
        const bool red = p.r > 200 && p.b < 60;
        if (red && !inRed) ++runs;
        inRed = red;
    }
    return runs;
}

// A tiled material's coordinates go through the texture matrix (scale, turn about the centre,
// offset) and the texture repeats: a red-and-blue texture scaled 4 times across a quad shows
// four red runs along a row (five when offset by a quarter tile), untiled one; turned by 90
// degrees, the stripes run along the rows: of a row a quarter up and one a quarter down, one is
// red and the other blue. The matrix and its mode are restored.
TEST_F(DrawFacesTest, TiledMaterialRepeatsItsTexture) {
    struct Case {
        const char* what;
        w3ds::Chunk map;
        int runs;  // along the middle row; -1: the turned case
    };
    const Case cases[] = {
        {"tiled 4 x 1", w3ds::TiledTextureMap("t.bmp", 4, 1), 4},
        {"tiled 4 x 1, offset by a quarter tile", w3ds::TiledTextureMap("t.bmp", 4, 1, 0.25f, 0), 5},
        {"untiled", w3ds::TextureMap("t.bmp"), 1},
        {"turned 90 degrees: the stripes run along the row", w3ds::TiledTextureMap("t.bmp", 1, 1, 0, 0, 90), -1},
    };
    // A 2 x 2 texture: red on the left, blue on the right, sampled without filtering.
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    const GLuint texture = scenetest::TwoByTwoTexture(texels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        // A quad across the whole view (file z up becomes the system's y), coordinates 0..1.
        ASSERT_TRUE(w3ds::LoadBytes(
            model, w3ds::SceneFile({w3ds::Material({w3ds::MaterialName("M"), c.map}),
                                    w3ds::Object("q", {w3ds::Mesh({w3ds::VertexList({{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}, {-40, 0, 40}}),
                                                                   w3ds::TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                                   w3ds::FaceList({{{0, 1, 2}}, {{0, 2, 3}}},
                                                                                  {w3ds::FaceMaterial("M", {0, 1})})})})})));
        model.m_model.materials[0].texture = texture;
        scenetest::ResetView();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        model.DrawObjects();
        glFinish();
        if (c.runs >= 0) {
            EXPECT_EQ(RedRuns(scenetest::kSize / 2), c.runs);
        } else {
            EXPECT_EQ(RedRuns(scenetest::kSize / 4) + RedRuns(3 * scenetest::kSize / 4), 1);
        }
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat matrix[16];
        glGetFloatv(GL_TEXTURE_MATRIX, matrix);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    glDeleteTextures(1, &texture);
}

}  // namespace

namespace {

// The extent of what a feedback pass drew: its box's lowest and highest corner.
void Extent(const std::vector<FeedbackPrimitive>& prims, float lo[3], float hi[3]) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    for (const auto& p : prims)
        for (const auto& v : p.vertices) {
            const float c[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
}

// Framing scales a tiny, a huge and an off-centre model so that its box's largest side is 16
// units (times the placement's scale) centred at the placement's translation; framing off again
// draws the file's own size; normalising is switched on only while framed.
TEST_F(DrawFacesTest, FramingScalesTheDrawnBoxToSixteenUnitsAtTheSpinCentre) {
    struct Case {
        const char* what;
        float half;
        Vector3 centre;  // in the file's axes
    };
    const Case cases[] = {{"0.01 across", 0.005f, {0, 0, 0}},
                          {"10000 across", 5000.0f, {0, 0, 0}},
                          {"off centre", 2.0f, {300, -40, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w3ds::BoxOptions box;
        box.half = c.half;
        w3ds::Chunk object = w3ds::BoxObject("box", box);
        C3dsModel model;
        ASSERT_TRUE(w3ds::LoadBytes(model, w3ds::SceneFile({object})));
        for (Vector3* p = model.m_model.objects[0].vertices.data();
             p != model.m_model.objects[0].vertices.data() + model.m_model.objects[0].VertexCount(); ++p) {
            // The reader's axes: file (x, y, z) is (x, z, -y).
            p->x += c.centre.x;
            p->y += c.centre.z;
            p->z -= c.centre.y;
        }
        model.ComputeDrawnBounds();
        model.m_fScale = 0.5f;
        model.m_dTransX = 1;
        model.m_dTransY = 2;
        model.m_dTransZ = 3;
        model.m_bFit = true;
        float lo[3], hi[3];
        glDisable(GL_NORMALIZE);
        std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawPlaced(); });
        EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
        Extent(prims, lo, hi);
        const float want[3] = {1, 2, 3};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(0.5f * (lo[k] + hi[k]), want[k], 0.05f) << "axis " << k;
        // The box turned by a degree about x: its x extent is the side itself.
        EXPECT_NEAR(hi[0] - lo[0], 8.0f, 0.01f);
        EXPECT_NEAR(model.FitScale(), 16.0f / (2 * c.half), 1e-3f * 16.0f / (2 * c.half));

        // Framing off: the file's own size (the others lie outside the test view).
        model.m_bFit = false;
        prims = Feedback([&] { model.DrawPlaced(); });
        if (c.half < 1) {
            Extent(prims, lo, hi);
            EXPECT_NEAR(hi[0] - lo[0], 0.5f * 2 * c.half, 1e-3f * c.half);
        } else {
            EXPECT_TRUE(prims.empty());
        }
    }
    // Nothing drawn, or one point: no box to frame, the scale stays 1.
    C3dsModel empty;
    empty.ComputeDrawnBounds();
    Vector3 lo, hi;
    EXPECT_FALSE(empty.DrawnBounds(lo, hi));
    EXPECT_EQ(empty.FitScale(), 1.0f);
    C3dsModel point;
    ASSERT_TRUE(w3ds::LoadBytes(point, w3ds::SceneFile({w3ds::Object("p", {w3ds::Mesh({w3ds::VertexList({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}),
                                                                                        w3ds::FaceList({{{0, 1, 2}}})})})})));
    EXPECT_TRUE(point.DrawnBounds(lo, hi));
    EXPECT_EQ(point.FitScale(), 1.0f);
}

}  // namespace

namespace {

// One lit frame of the model, placed and turned as the model scene turns it.
std::vector<unsigned char> Frame(C3dsModel& model) {
    scenetest::BeginLitFrame();
    model.m_fScale = 3.0f;
    model.m_dRotX = model.m_dRotY = model.m_dRotZ = 45.0;
    model.DrawPlaced();
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    return scenetest::Picture();
}

// Compiled drawing gives the picture of drawing the same calls directly, pixel for pixel, on the
// frame that compiles and on the frames that replay; the replayed frames come from the lists (a
// change to the vertices shows only once the lists are forgotten).
TEST_F(DrawFacesTest, CompiledDrawingMatchesDirectDrawingPixelForPixel) {
    const GLuint texture = scenetest::FourColourTexture();
    w3ds::BoxOptions flat;
    flat.sideMaterials = {"ORANGE", "CYAN", "TILED", "", "ORANGE", "CYAN"};
    flat.sideMasks = {1, 2, 4, 8, 16, 0};
    w3ds::BoxOptions smooth;
    smooth.half = 3;
    smooth.sharedCorners = true;
    const w3ds::Bytes file = w3ds::SceneFile(
        {w3ds::SimpleMaterial("ORANGE", 255, 102, 0), w3ds::SimpleMaterial("CYAN", 0, 255, 255),
         w3ds::Material({w3ds::MaterialName("TILED"), w3ds::TiledTextureMap("t.bmp", 3, 2, 0.25f, 0, 20)}),
         w3ds::BoxObject("flat", flat), w3ds::BoxObject("smooth", smooth)});
    C3dsModel direct, compiled;
    ASSERT_TRUE(w3ds::LoadBytes(direct, file));
    ASSERT_TRUE(w3ds::LoadBytes(compiled, file));
    direct.m_model.materials[2].texture = compiled.m_model.materials[2].texture = texture;
    direct.m_bCompiledDrawing = false;
    const std::vector<unsigned char> want = Frame(direct);
    EXPECT_GT(std::count_if(want.begin(), want.end(), [](unsigned char c) { return c > 0; }), 10000)
        << "the model is drawn";
    EXPECT_TRUE(Frame(compiled) == want) << "the compiling frame differs";
    EXPECT_TRUE(Frame(compiled) == want) << "a replayed frame differs";

    // Replays come from the lists: moving the vertices changes nothing until they are forgotten.
    Object3ds& o = compiled.m_model.objects[0];
    for (int32_t v = 0; v < o.VertexCount(); ++v) o.vertices[v].x += 4;
    EXPECT_TRUE(Frame(compiled) == want);
    compiled.ForgetCompiledDrawing();
    EXPECT_FALSE(Frame(compiled) == want);
    glDeleteTextures(1, &texture);
}

}  // namespace

namespace {

// A mesh placed by two nodes is drawn twice, under each node's matrix, from one copy of its
// data; a mirroring node turns the front face over while its instance is drawn and restores it.
TEST_F(DrawFacesTest, InstancesDrawTheSharedMeshUnderTheirMatrices) {
    w3ds::BoxOptions box;
    box.half = 1;
    w3ds::NodeDesc left, mirrored;
    left.name = mirrored.name = "cube";
    left.position = {-10, 0, 0};
    mirrored.position = {10, 0, 0};
    mirrored.scale = {-1, 1, 1};
    C3dsModel model;
    ASSERT_TRUE(w3ds::LoadBytes(model, w3ds::Serialize(w3ds::Primary(
                                           {w3ds::Version(3), w3ds::Editor({w3ds::BoxObject("cube", box)}),
                                            w3ds::Keyframer({w3ds::ObjectNode(left), w3ds::ObjectNode(mirrored)})}))));
    ASSERT_EQ(model.m_instances.size(), 2u);
    glFrontFace(GL_CCW);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 24u);
    float lo[3], hi[3];
    Extent(std::vector<FeedbackPrimitive>(prims.begin(), prims.begin() + 12), lo, hi);
    EXPECT_NEAR(lo[0], -11, 1e-3);
    EXPECT_NEAR(hi[0], -9, 1e-3);
    Extent(std::vector<FeedbackPrimitive>(prims.begin() + 12, prims.end()), lo, hi);
    EXPECT_NEAR(lo[0], 9, 1e-3);
    EXPECT_NEAR(hi[0], 11, 1e-3);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // Turned towards the viewer and culling back faces, each cube shows its near sides (its kept
    // corners lie nearer than its centre), the mirrored one too.
    auto turned = [&](bool cull) {
        return Feedback([&] {
            if (cull) glEnable(GL_CULL_FACE);
            glRotatef(30, 1, 1, 0);
            model.DrawObjects();
            glLoadIdentity();
            glDisable(GL_CULL_FACE);
        });
    };
    auto meanZ = [](const std::vector<FeedbackPrimitive>& ps, bool right) {
        double sum = 0;
        int n = 0;
        for (const auto& p : ps)
            if ((p.vertices[0].x > 0) == right)
                for (const auto& v : p.vertices) {
                    sum += v.z;
                    ++n;
                }
        return n ? sum / n : 0.0;
    };
    const std::vector<FeedbackPrimitive> all = turned(false), kept = turned(true);
    ASSERT_EQ(all.size(), 24u);
    ASSERT_LT(kept.size(), 24u);
    for (bool right : {false, true}) EXPECT_GT(meanZ(kept, right), meanZ(all, right) + 0.3) << (right ? "mirrored" : "plain");
}

}  // namespace
