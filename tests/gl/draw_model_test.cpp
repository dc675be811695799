// Model drawing on a real GL context: material colours, textures and texture coordinates per
// corner, the checks that keep bad indices from being read, the placement's transform order,
// and what DrawPlaced restores.
#include <cmath>
#include <cstring>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "scene_test_gl.h"

namespace {

using scenetest::CountOf;
using scenetest::Feedback;
using scenetest::FeedbackPrimitive;

// Appends an object to the model; arrays hold exactly the given sizes so that a read past one of
// them is a heap overflow for the address sanitizer.
Object3ds& AddObject(C3dsModel& model, const std::vector<Vector3>& vertices,
                     const std::vector<Face3ds>& faces, int texCoordCount, int materialIndex,
                     bool hasTexture) {
    Object3ds object = {};
    object.vertices = vertices;
    object.normals.assign(vertices.size(), Vector3{0, 0, 1});
    object.faces = faces;
    for (int i = 0; i < texCoordCount; ++i) object.texCoords.push_back({0.1f * (i + 1), 0.2f * (i + 1)});
    object.materialIndex = materialIndex;
    object.hasTexture = hasTexture;
    model.m_model.objects.push_back(object);
    return model.m_model.objects.back();
}

// Appends a material with a colour.
void AddMaterial(C3dsModel& model, uint8_t r, uint8_t g, uint8_t b) {
    Material3ds material = {};
    material.color[0] = r;
    material.color[1] = g;
    material.color[2] = b;
    model.m_model.materials.push_back(material);
}

const std::vector<Vector3> kQuad = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
const std::vector<Face3ds> kTwoFaces = {{{0, 1, 2}}, {{0, 2, 3}}};

struct DrawModelTest : scenetest::GLFixture {};

TEST_F(DrawModelTest, UntexturedObjectsTakeTheirMaterialColourOrWhite) {
    C3dsModel model;
    AddMaterial(model, 255, 0, 0);
    AddMaterial(model, 0, 51, 255);
    AddObject(model, kQuad, kTwoFaces, 0, 1, false);   // material 1
    AddObject(model, kQuad, kTwoFaces, 0, -1, false);  // material not found
    AddObject(model, kQuad, kTwoFaces, 0, 7, false);   // index beyond the materials
    glEnable(GL_TEXTURE_2D);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 6u);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].r, 0.0f);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].g, 0.2f);
    EXPECT_FLOAT_EQ(prims[0].vertices[2].b, 1.0f);
    for (int i = 2; i < 6; ++i) {
        EXPECT_FLOAT_EQ(prims[i].vertices[0].r, 1.0f) << i;
        EXPECT_FLOAT_EQ(prims[i].vertices[0].g, 1.0f) << i;
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Corners in face order.
    EXPECT_NEAR(prims[1].vertices[1].x, 10, 1e-3);
    EXPECT_NEAR(prims[1].vertices[2].y, 10, 1e-3);

    // A model without materials draws its objects white.
    C3dsModel bare;
    AddObject(bare, kQuad, kTwoFaces, 0, 0, false);
    prims = Feedback([&] { bare.DrawObjects(); });
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].b, 1.0f);
}

TEST_F(DrawModelTest, TexturedObjectIsWhiteUnderItsTextureWithCoordinatesPerCorner) {
    C3dsModel model;
    AddMaterial(model, 10, 20, 30);
    AddMaterial(model, 10, 20, 30);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    model.m_model.materials[1].texture = texture;
    AddObject(model, kQuad, kTwoFaces, 4, 1, true);
    glDisable(GL_TEXTURE_2D);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].b, 1.0f);
    // Face (0, 2, 3): the coordinates of vertices 0, 2 and 3.
    EXPECT_FLOAT_EQ(prims[1].vertices[1].s, 0.3f);
    EXPECT_FLOAT_EQ(prims[1].vertices[2].t, 0.8f);
    glDeleteTextures(1, &texture);
}

TEST_F(DrawModelTest, ShortTexCoordArrayIsNeverReadPastItsEnd) {
    C3dsModel model;
    AddMaterial(model, 1, 2, 3);
    AddObject(model, kQuad, kTwoFaces, 2, 0, true);  // coordinates for vertices 0 and 1 only
    glTexCoord2f(0.75f, 0.25f);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 2u);
    // Vertex 2 has no entry: it keeps the coordinate of the corner before it (vertex 1's).
    EXPECT_FLOAT_EQ(prims[0].vertices[1].s, 0.2f);
    EXPECT_FLOAT_EQ(prims[0].vertices[2].s, 0.2f);
    EXPECT_FLOAT_EQ(prims[0].vertices[2].t, 0.4f);
    // No coordinates at all: every corner takes the one current before the call.
    C3dsModel none;
    AddObject(none, kQuad, kTwoFaces, 0, 0, true);
    glTexCoord2f(0.75f, 0.25f);
    prims = Feedback([&] { none.DrawObjects(); });
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_FLOAT_EQ(prims[1].vertices[2].s, 0.75f);
}

TEST_F(DrawModelTest, BadIndicesAreDroppedNotRead) {
    C3dsModel model;
    AddMaterial(model, 0, 255, 0);
    // Faces with a corner below 0 or past the vertices are skipped; the good one is drawn.
    AddObject(model, kQuad, {{{0, 1, 4}}, {{-1, 0, 1}}, {{0, 1, 2}}, {{3, 2, 1000000}}}, 0, 0, false);
    // A textured object whose material does not exist is drawn untextured.
    AddObject(model, kQuad, kTwoFaces, 4, 150, true);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawObjects(); });
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].g, 1.0f);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].r, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(DrawModelTest, EmptyModelDrawsNothingAndLeavesTheState) {
    C3dsModel model;
    glEnable(GL_TEXTURE_2D);
    EXPECT_TRUE(Feedback([&] { model.DrawPlaced(); }).empty());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(DrawModelTest, DrawPlacedRestoresColourAndMatrixAndAppliesTheOrder) {
    C3dsModel model;
    AddMaterial(model, 255, 0, 0);
    AddObject(model, {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}, {{{0, 1, 2}}}, 0, 0, false);
    model.m_dTransX = 1;
    model.m_dTransY = 2;
    model.m_dTransZ = 3;
    model.m_fScale = 0.5f;
    model.m_dRotX = 45;
    model.m_dRotY = 30;
    model.m_dRotZ = 60;
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glNormal3f(0.0f, 1.0f, 0.0f);
    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    std::vector<FeedbackPrimitive> prims = Feedback([&] { model.DrawPlaced(); });
    GLfloat colour[4], normal[4], after[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    EXPECT_FLOAT_EQ(normal[1], 1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the texture state stays as the objects left it";

    // p' = T S Rx(1) Rx(rotX) Rz(rotZ) Ry(rotY) p: the y rotation first, the translation last.
    auto rx = [](double deg, double v[3]) {
        double a = deg * 3.141592653589793 / 180, y = v[1], z = v[2];
        v[1] = y * std::cos(a) - z * std::sin(a);
        v[2] = y * std::sin(a) + z * std::cos(a);
    };
    auto ry = [](double deg, double v[3]) {
        double a = deg * 3.141592653589793 / 180, x = v[0], z = v[2];
        v[0] = x * std::cos(a) + z * std::sin(a);
        v[2] = -x * std::sin(a) + z * std::cos(a);
    };
    auto rz = [](double deg, double v[3]) {
        double a = deg * 3.141592653589793 / 180, x = v[0], y = v[1];
        v[0] = x * std::cos(a) - y * std::sin(a);
        v[1] = x * std::sin(a) + y * std::cos(a);
    };
    ASSERT_EQ(prims.size(), 1u);
    const double corners[3][3] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    for (int k = 0; k < 3; ++k) {
        double v[3] = {corners[k][0], corners[k][1], corners[k][2]};
        ry(30, v);
        rz(60, v);
        rx(45, v);
        rx(1, v);
        for (double& c : v) c *= 0.5;
        v[0] += 1;
        v[1] += 2;
        v[2] += 3;
        EXPECT_NEAR(prims[0].vertices[k].x, v[0], 2e-3) << k;
        EXPECT_NEAR(prims[0].vertices[k].y, v[1], 2e-3) << k;
        EXPECT_NEAR(prims[0].vertices[k].z, v[2], 2e-3) << k;
    }
}

}  // namespace
