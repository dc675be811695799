// The demo scene the viewer starts with: it is what its generator writes, holds the features it
// is meant to show (among them an object of several materials and a mesh placed several times
// by the keyframer), fits the model scene, and its normals point outwards.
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
// differ; one textured object with a coordinate per vertex; face-material chunks in the face
// lists, one per object except the object of several materials.
TEST(DemoScene, HoldsTheFeaturesItShows) {
    const Bytes file = ReadFile(DemoScenePath());
    ASSERT_FALSE(file.empty()) << DemoScenePath();
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, file));
    EXPECT_TRUE(CapturedMessages().empty());
    const Model3ds& m = model.m_model;
    ASSERT_GE(m.ObjectCount(), 3);
    int textured = 0, smooth = 0;
    std::vector<int> colourIndices;
    for (int i = 0; i < m.ObjectCount(); ++i) {
        const Object3ds& o = m.objects[i];
        ASSERT_GE(o.materialIndex, 0);
        EXPECT_EQ(model.m_model.objects[i].droppedFaceCount, 0);
        if (o.hasTexture) {
            ++textured;
            EXPECT_EQ(o.TexCoordCount(), o.VertexCount());
            EXPECT_NE(m.materials[o.materialIndex].textureFile[0], 0);
        } else {
            colourIndices.push_back(o.materialIndex);
        }
        // Shared vertices: far fewer vertices than face corners.
        if (o.VertexCount() * 2 < o.FaceCount() * 3) ++smooth;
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
    int several = 0;
    for (const ObjectCounts& o : counts.objects) {
        EXPECT_GE(o.faceMaterials, 1) << o.name;
        several += o.faceMaterials > 1;
    }
    EXPECT_EQ(several, 1);
}

// One object (the crate) has its faces in three materials through three face-material chunks:
// a group per material covering every face, in colours that differ from each other and from
// the other objects', one of them the textured material.
TEST(DemoScene, OneObjectHasFacesInSeveralMaterials) {
    const Bytes file = ReadFile(DemoScenePath());
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, file));
    const Model3ds& m = model.m_model;
    ASSERT_EQ(model.m_model.objects.size(), static_cast<size_t>(m.ObjectCount()));
    int multi = -1;
    for (int i = 0; i < m.ObjectCount(); ++i) {
        const std::vector<FaceGroup3ds>& groups = model.m_model.objects[i].faceData.groups;
        ASSERT_FALSE(groups.empty()) << model.m_model.objects[i].name;
        if (groups.size() == 1) continue;
        EXPECT_EQ(multi, -1) << "a second object of several materials: " << model.m_model.objects[i].name;
        multi = i;
    }
    ASSERT_GE(multi, 0) << "no object uses several materials";
    EXPECT_EQ(CountChunks(file).objects[static_cast<size_t>(multi)].faceMaterials, 3);
    const std::vector<FaceGroup3ds>& groups = model.m_model.objects[multi].faceData.groups;
    ASSERT_EQ(groups.size(), 3u);
    std::vector<int> faces;
    int textured = 0;
    for (const FaceGroup3ds& g : groups) {
        faces.insert(faces.end(), g.faces.begin(), g.faces.end());
        textured += g.hasTexture;
        ASSERT_GE(g.materialIndex, 0);
        if (g.hasTexture) {
            EXPECT_NE(m.materials[g.materialIndex].textureFile[0], 0);
        }
    }
    EXPECT_EQ(textured, 1);
    std::sort(faces.begin(), faces.end());
    for (int f = 0; f < m.objects[multi].FaceCount(); ++f) ASSERT_EQ(faces[static_cast<size_t>(f)], f) << "every face once";
    EXPECT_EQ(faces.size(), static_cast<size_t>(m.objects[multi].FaceCount()));
    // The untextured groups' colours differ from each other and from every other object's.
    for (const FaceGroup3ds& g : groups) {
        if (g.hasTexture) continue;
        for (int i = 0; i < m.ObjectCount(); ++i)
            for (const FaceGroup3ds& h : model.m_model.objects[i].faceData.groups) {
                if (h.hasTexture || (i == multi && &h == &g)) continue;
                const uint8_t* p = m.materials[g.materialIndex].color;
                const uint8_t* q = m.materials[h.materialIndex].color;
                EXPECT_GT(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]), 60)
                    << m.materials[g.materialIndex].name << " against " << m.materials[h.materialIndex].name;
            }
    }
}

// One mesh (the spikes) is drawn four times, by four keyframer nodes under a group node, sharing
// its one copy of the data; each instance is finite and placed apart from the other instances
// and from every other object, so that each shows on its own.
TEST(DemoScene, OneMeshIsPlacedByFourNodes) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, ReadFile(DemoScenePath())));
    EXPECT_TRUE(CapturedMessages().empty());
    const int objects = model.m_model.ObjectCount();
    std::vector<int> perObject(static_cast<size_t>(objects), 0);
    for (const Instance3ds& in : model.m_instances) {
        ASSERT_GE(in.object, 0);
        ASSERT_LT(in.object, objects);
        ++perObject[static_cast<size_t>(in.object)];
        EXPECT_TRUE(in.note.empty()) << in.note;
        EXPECT_TRUE(in.hasBounds);
    }
    int mesh = -1;
    for (int i = 0; i < objects; ++i) {
        if (perObject[static_cast<size_t>(i)] == 1) continue;
        EXPECT_EQ(mesh, -1) << "a second instanced mesh: " << model.m_model.objects[i].name;
        mesh = i;
    }
    ASSERT_GE(mesh, 0) << "no mesh is drawn more than once";
    EXPECT_EQ(perObject[static_cast<size_t>(mesh)], 4);
    const std::string name = model.m_model.objects[mesh].name;
    auto apart = [](const Instance3ds& a, const Instance3ds& b) {
        return a.boundsMax.x < b.boundsMin.x || b.boundsMax.x < a.boundsMin.x || a.boundsMax.y < b.boundsMin.y ||
               b.boundsMax.y < a.boundsMin.y || a.boundsMax.z < b.boundsMin.z || b.boundsMax.z < a.boundsMin.z;
    };
    for (size_t a = 0; a < model.m_instances.size(); ++a) {
        const Instance3ds& in = model.m_instances[a];
        if (in.object != mesh) continue;
        ASSERT_GE(in.node, 0);
        ASSERT_LT(in.node, static_cast<int>(model.m_nodes.size()));
        EXPECT_EQ(model.m_nodes[static_cast<size_t>(in.node)].name, name);
        EXPECT_FALSE(model.m_nodes[static_cast<size_t>(in.node)].instanceName.empty());
        EXPECT_GE(in.parent, 0) << "the spikes hang under a group node";
        EXPECT_FALSE(in.mirrored);
        for (size_t b = 0; b < model.m_instances.size(); ++b) {
            if (b == a) continue;
            EXPECT_TRUE(apart(in, model.m_instances[b])) << "instance " << a << " touches instance " << b;
        }
    }
}

// About 10 to 16 units across as drawn (over every instance) and centred at the origin, so that
// at scale 0.5 it spins inside the room and fills a fair part of the view from 25 units away.
TEST(DemoScene, FitsTheModelScene) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, ReadFile(DemoScenePath())));
    Vector3 low, high;
    ASSERT_TRUE(model.DrawnBounds(low, high));
    const float lo[3] = {low.x, low.y, low.z}, hi[3] = {high.x, high.y, high.z};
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
    for (int i = 0; i < model.m_model.ObjectCount(); ++i) {
        SCOPED_TRACE(i);
        const Object3ds& o = model.m_model.objects[i];
        Vector3 centre{0, 0, 0};
        for (int v = 0; v < o.VertexCount(); ++v) {
            centre.x += o.vertices[v].x / o.VertexCount();
            centre.y += o.vertices[v].y / o.VertexCount();
            centre.z += o.vertices[v].z / o.VertexCount();
        }
        int outward = 0;
        for (int v = 0; v < o.VertexCount(); ++v) {
            const Vector3 n = o.normals[v];
            const Vector3 p = o.vertices[v];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-4f);
            if (n.x * (p.x - centre.x) + n.y * (p.y - centre.y) + n.z * (p.z - centre.z) > 0) ++outward;
        }
        // The torus's inner vertices face its centre; all others face away from it.
        EXPECT_GT(outward * 2, o.VertexCount());
    }
}
