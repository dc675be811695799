// The demo scene the viewer starts with: it is what its generator writes, holds the features it
// is meant to show, fits the model scene, and its normals point outwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "demo_scene.h"
#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

std::string SourceRoot() {
    std::string file = __FILE__;
    for (int i = 0; i < 3; ++i) file = file.substr(0, file.rfind('/'));
    return file;
}

std::string DemoScenePath() { return SourceRoot() + "/demo/3DS/SCENE.3ds"; }

}  // namespace

// The committed files are byte for byte what the generator writes now.
TEST(DemoScene, CommittedFilesMatchTheGenerator) {
    EXPECT_TRUE(DemoSceneFile() == ReadFile(DemoScenePath())) << "run make_demo_scene demo/3DS";
    EXPECT_TRUE(DemoTextureFile() == ReadFile(SourceRoot() + "/demo/3DS/checker.bmp")) << "run make_demo_scene demo/3DS";
}

// Version 3 without a warning; several objects with shared vertices; material colours that
// differ; one textured object with a coordinate per vertex; face-material chunks in the face lists.
TEST(DemoScene, HoldsTheFeaturesItShows) {
    const Bytes file = ReadFile(DemoScenePath());
    ASSERT_FALSE(file.empty()) << DemoScenePath();
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, file));
    EXPECT_TRUE(CapturedMessages().empty());
    const Model3ds& m = model.m_model;
    ASSERT_GE(m.objectCount, 3);
    int textured = 0, smooth = 0;
    std::vector<int> colourIndices;
    for (int i = 0; i < m.objectCount; ++i) {
        const Object3ds& o = m.objects[i];
        ASSERT_GE(o.materialIndex, 0);
        EXPECT_EQ(model.m_droppedFaceCounts[i], 0);
        if (o.hasTexture) {
            ++textured;
            EXPECT_EQ(o.texCoordCount, o.vertexCount);
            EXPECT_NE(m.materials[o.materialIndex].textureFile[0], 0);
        } else {
            colourIndices.push_back(o.materialIndex);
        }
        // Shared vertices: far fewer vertices than face corners.
        if (o.vertexCount * 2 < o.faceCount * 3) ++smooth;
    }
    EXPECT_EQ(textured, 1);
    EXPECT_GE(smooth, 2);
    for (size_t a = 0; a < colourIndices.size(); ++a)
        for (size_t b = a + 1; b < colourIndices.size(); ++b) {
            const uint8_t* p = m.materials[colourIndices[a]].color;
            const uint8_t* q = m.materials[colourIndices[b]].color;
            EXPECT_GT(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]), 60);
        }
    const FileCounts counts = CountChunks(file);
    for (const ObjectCounts& o : counts.objects) EXPECT_EQ(o.faceMaterials, 1) << o.name;
}

// About 10 to 16 units across and centred at the origin, so that at scale 0.5 it spins inside
// the room and fills a fair part of the view from 25 units away.
TEST(DemoScene, FitsTheModelScene) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, ReadFile(DemoScenePath())));
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Object3ds& o : model.m_model.objects)
        for (int i = 0; i < o.vertexCount; ++i) {
            const float p[3] = {o.vertices[i].x, o.vertices[i].y, o.vertices[i].z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    float widest = 0;
    for (int k = 0; k < 3; ++k) {
        widest = std::max(widest, hi[k] - lo[k]);
        EXPECT_LT(std::fabs(hi[k] + lo[k]) / 2, 1.0f) << "axis " << k;
    }
    EXPECT_GE(widest, 10.0f);
    EXPECT_LE(widest, 16.0f);
}

// Every vertex normal of the closed objects points away from the object's centre, so the lit
// side faces the light; the normals are unit vectors.
TEST(DemoScene, NormalsPointOutwards) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, ReadFile(DemoScenePath())));
    for (int i = 0; i < model.m_model.objectCount; ++i) {
        SCOPED_TRACE(i);
        const Object3ds& o = model.m_model.objects[i];
        Vector3 centre{0, 0, 0};
        for (int v = 0; v < o.vertexCount; ++v) {
            centre.x += o.vertices[v].x / o.vertexCount;
            centre.y += o.vertices[v].y / o.vertexCount;
            centre.z += o.vertices[v].z / o.vertexCount;
        }
        int outward = 0;
        for (int v = 0; v < o.vertexCount; ++v) {
            const Vector3 n = o.normals[v];
            const Vector3 p = o.vertices[v];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-4f);
            if (n.x * (p.x - centre.x) + n.y * (p.y - centre.y) + n.z * (p.z - centre.z) > 0) ++outward;
        }
        // The torus's inner vertices face its centre; all others face away from it.
        EXPECT_GT(outward * 2, o.vertexCount);
    }
}
