// The keyframer at frame 0: meshes placed once per node that names them, nodes under their
// parents with pivots, rotations and scales, the mesh's own frame (mirrored ones too), and files
// whose nodes, keys and matrices lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

constexpr float kPi = 3.14159265358979f;

// A file with the editor's chunks and a keyframer of these nodes.
Bytes FileWith(std::vector<Chunk> editor, std::vector<Chunk> nodes) {
    return Serialize(Primary({Version(3), Editor(std::move(editor)), Keyframer(std::move(nodes))}));
}

// A cube of side 2 around the origin.
Chunk Cube(const std::string& name) {
    BoxOptions box;
    box.half = 1.0f;
    return BoxObject(name, box);
}

// The system's axes of a point in the file's: (x, z, -y).
Vector3 Sys(float x, float y, float z) { return Vector3{x, z, -y}; }

// The box of an axis-aligned file box [lo, hi] in the system's axes.
void ExpectBox(const Instance3ds& instance, Vector3 fileLo, Vector3 fileHi, float tol = 1e-4f) {
    ASSERT_TRUE(instance.hasBounds);
    const Vector3 a = Sys(fileLo.x, fileLo.y, fileLo.z), b = Sys(fileHi.x, fileHi.y, fileHi.z);
    EXPECT_NEAR(instance.boundsMin.x, std::fmin(a.x, b.x), tol);
    EXPECT_NEAR(instance.boundsMin.y, std::fmin(a.y, b.y), tol);
    EXPECT_NEAR(instance.boundsMin.z, std::fmin(a.z, b.z), tol);
    EXPECT_NEAR(instance.boundsMax.x, std::fmax(a.x, b.x), tol);
    EXPECT_NEAR(instance.boundsMax.y, std::fmax(a.y, b.y), tol);
    EXPECT_NEAR(instance.boundsMax.z, std::fmax(a.z, b.z), tol);
}

NodeDesc At(const std::string& name, Vector3 position) {
    NodeDesc n;
    n.name = name;
    n.position = position;
    return n;
}

}  // namespace

// A mesh named by two and by four nodes is drawn once per node where the node puts it, sharing
// its one copy of the data; a mesh no node names is drawn once where its vertices are.
TEST(Keyframer, MeshPlacedByTwoAndByFourNodes) {
    for (int count : {2, 4}) {
        SCOPED_TRACE(count);
        std::vector<Chunk> nodes;
        const Vector3 places[4] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
        for (int i = 0; i < count; ++i) {
            NodeDesc n = At("cube", places[i]);
            n.instance = "copy" + std::to_string(i);
            nodes.push_back(ObjectNode(n));
        }
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, FileWith({Cube("cube"), Cube("alone")}, nodes)));
        ASSERT_EQ(model.m_model.ObjectCount(), 2);
        ASSERT_EQ(model.m_instances.size(), static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i) {
            const Instance3ds& inst = model.m_instances[static_cast<size_t>(i)];
            EXPECT_EQ(inst.object, 0);
            EXPECT_EQ(inst.node, i);
            EXPECT_TRUE(inst.transformed);
            EXPECT_EQ(model.m_nodes[static_cast<size_t>(i)].instanceName, "copy" + std::to_string(i));
            const Vector3 p = places[i];
            ExpectBox(inst, {p.x - 1, p.y - 1, p.z - 1}, {p.x + 1, p.y + 1, p.z + 1});
        }
        const Instance3ds& alone = model.m_instances.back();
        EXPECT_EQ(alone.object, 1);
        EXPECT_EQ(alone.node, -1);
        EXPECT_FALSE(alone.transformed);
        ExpectBox(alone, {-1, -1, -1}, {1, 1, 1});
        // The model's box covers every instance.
        Vector3 lo, hi;
        ASSERT_TRUE(model.DrawnBounds(lo, hi));
        EXPECT_NEAR(hi.x - lo.x, 22.0f, 1e-4f);
    }
}

// A hub (a group node) turned 90 degrees about z and moved, with a spoke under it that has its
// own position, scale and pivot, and a second spoke rotated about its own axis: each is where
// parent x T(position) x R x S x T(-pivot) puts it, the pivot moving the node's own mesh only.
// Without a node id, a node's id is its position among the nodes.
TEST(Keyframer, HubAndSpokesWithPivotsRotationsAndScales) {
    NodeDesc hub = At("$$$DUMMY", {10, 0, 0});
    hub.angle = -kPi / 2;  // turned by the negated angle: +90 degrees about z
    NodeDesc spoke = At("spoke", {5, 0, 0});
    spoke.parent = 0;
    spoke.scale = {2, 2, 2};
    spoke.pivot = {1, 0, 0};
    NodeDesc turned = At("spoke", {0, 0, 3});
    turned.parent = 0;
    turned.angle = -kPi / 2;
    turned.axis = {1, 0, 0};  // +90 degrees about x, inside the hub's turn
    NodeDesc grandchild = At("spoke", {0, 0, 0});
    grandchild.parent = 2;  // the turned spoke, by its position
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, FileWith({Cube("spoke")}, {ObjectNode(hub), ObjectNode(spoke), ObjectNode(turned), ObjectNode(grandchild)})));
    ASSERT_EQ(model.m_instances.size(), 3u);
    // Spoke: x in 2 (x - 1) + 5 = [1, 5]; turned about z: (x, y) -> (-y, x); moved by 10.
    ExpectBox(model.m_instances[0], {8, 1, -2}, {12, 5, 2});
    EXPECT_EQ(model.m_instances[0].parent, 0);
    // Turned spoke: a cube of side 2 at (0, 0, 3), turned about x (stays a cube), then about z.
    ExpectBox(model.m_instances[1], {9, -1, 2}, {11, 1, 4});
    ExpectBox(model.m_instances[2], {9, -1, 2}, {11, 1, 4});
    EXPECT_EQ(model.m_instances[2].parent, 2);
}

// Without node ids, the keyframer's nodes of every kind (ambient, camera, target, light, spot)
// take the numbers a parent id refers to, not the object nodes alone: a spoke whose parent is the
// hub's position among all the nodes is placed under the hub, wherever the other nodes stand.
TEST(Keyframer, NodesOfEveryKindCountWithoutNodeIds) {
    NodeDesc spoke = At("spoke", {0, 5, 0});
    struct Case {
        const char* what;
        std::vector<Chunk> before, between;
    } cases[] = {
        {"an ambient, a camera and its target first", {HeaderOnlyNode(0xB001), HeaderOnlyNode(0xB003), HeaderOnlyNode(0xB004)}, {}},
        {"a light, a spot and its target between", {HeaderOnlyNode(0xB005)}, {HeaderOnlyNode(0xB007), HeaderOnlyNode(0xB006)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> nodes = c.before;
        nodes.push_back(ObjectNode(At("$$$DUMMY", {10, 0, 0})));
        nodes.insert(nodes.end(), c.between.begin(), c.between.end());
        spoke.parent = static_cast<uint16_t>(c.before.size());
        nodes.push_back(ObjectNode(spoke));
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, FileWith({Cube("spoke")}, nodes)));
        ASSERT_EQ(model.m_instances.size(), 1u);
        EXPECT_EQ(model.m_instances[0].parent, 0);
        ExpectBox(model.m_instances[0], {9, 4, -1}, {11, 6, 1});
    }
}

// The mesh's own frame: vertices stored where the node puts the mesh (as exporters write them)
// draw exactly where they are; a mirrored frame is mirrored in x first; a node that mirrors
// turns the winding over.
TEST(Keyframer, MeshFramesOrdinaryAndMirrored) {
    // Vertices stored at (3, 4, 5), the frame's origin there, the node there: no transform.
    BoxOptions box;
    box.half = 1;
    Chunk moved = BoxObject("m", box);
    Chunk& list = moved.children[0].children[0];
    for (size_t i = 2; i + 12 <= list.data.size(); i += 12) {
        const float add[3] = {3, 4, 5};
        for (int k = 0; k < 3; ++k) {
            float v;
            std::memcpy(&v, &list.data[i + 4 * k], 4);
            v += add[k];
            std::memcpy(&list.data[i + 4 * k], &v, 4);
        }
    }
    moved.children[0].children.push_back(MeshFrame({1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 5}));
    Chunk mirrored = Cube("mirrored");
    mirrored.children[0].children.push_back(MeshFrame({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    NodeDesc mirror = At("mirroring", {20, 0, 0});
    mirror.scale = {-1, 1, 1};
    Chunk plain = Cube("mirroring");
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, FileWith({moved, mirrored, plain},
                                          {ObjectNode(At("m", {3, 4, 5})), ObjectNode(At("mirrored", {0, 0, 0})),
                                           ObjectNode(mirror)})));
    ASSERT_EQ(model.m_instances.size(), 3u);
    EXPECT_FALSE(model.m_instances[0].transformed) << "an ordinary file draws as its vertices are";
    ExpectBox(model.m_instances[0], {2, 3, 4}, {4, 5, 6});
    EXPECT_FALSE(model.m_instances[1].transformed);
    EXPECT_TRUE(model.m_instances[2].transformed);
    EXPECT_TRUE(model.m_instances[2].mirrored);
    ExpectBox(model.m_instances[2], {19, -1, -1}, {21, 1, 1});
}

// Hostile nodes and keys: parents that name no node, a later node or the node itself, and a
// header too short to hold one, make it a root; a key count beyond the chunk reads the whole first key only, a cut key none; values that
// are not finite or a singular matrix draw the mesh untransformed and say so.
TEST(Keyframer, HostileNodesAndKeys) {
    NodeDesc missing = At("cube", {1, 0, 0});
    missing.parent = 77;
    NodeDesc later = At("cube", {2, 0, 0});
    later.parent = 5;
    later.id = 4;
    NodeDesc self = At("cube", {3, 0, 0});
    self.parent = 9;
    self.id = 9;
    NodeDesc target = At("cube", {100, 0, 0});
    target.id = 5;
    NodeDesc nan = At("cube", {NAN, 0, 0});
    NodeDesc flat = At("cube", {0, 0, 0});
    flat.scale = {1, 0, 1};
    // A position track claiming a billion keys, with one whole key; a scale track cut inside
    // its first key.
    Chunk many = ObjectNode(At("cube", {0, 0, 0}));
    many.children[2] = Track(0xB020, 1000000000u, {{4, 0, 0}}, 0x3);
    Chunk cut = ObjectNode(At("cube", {6, 0, 0}));
    Chunk scale = Track(0xB022, 2, {{5, 5, 5}});
    scale.data.resize(scale.data.size() - 4);
    cut.children[4] = scale;
    // A header that ends before its parent id: no parent (node 0 is there to be taken wrongly).
    Chunk shortHeader = ObjectNode(At("cube", {8, 0, 0}));
    shortHeader.children[0].data.resize(shortHeader.children[0].data.size() - 2);
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, FileWith({Cube("cube")}, {ObjectNode(missing), ObjectNode(later), ObjectNode(self),
                                                          ObjectNode(target), ObjectNode(nan), ObjectNode(flat), many, cut,
                                                          shortHeader})));
    ASSERT_EQ(model.m_instances.size(), 9u);
    const float wantX[4] = {1, 2, 3, 100};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.m_instances[static_cast<size_t>(i)].parent, -1);
        ExpectBox(model.m_instances[static_cast<size_t>(i)], {wantX[i] - 1, -1, -1}, {wantX[i] + 1, 1, 1});
    }
    for (int i : {4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(model.m_instances[static_cast<size_t>(i)].transformed);
        EXPECT_FALSE(model.m_instances[static_cast<size_t>(i)].note.empty());
        ExpectBox(model.m_instances[static_cast<size_t>(i)], {-1, -1, -1}, {1, 1, 1});
    }
    ExpectBox(model.m_instances[6], {3, -1, -1}, {5, 1, 1});
    ExpectBox(model.m_instances[7], {5, -1, -1}, {7, 1, 1});
    EXPECT_EQ(model.m_instances[8].parent, -1);
    ExpectBox(model.m_instances[8], {7, -1, -1}, {9, 1, 1});
    Vector3 lo, hi;
    ASSERT_TRUE(model.DrawnBounds(lo, hi));
    EXPECT_TRUE(std::isfinite(lo.x) && std::isfinite(hi.x));
}

// The faces drawn per frame over all instances are capped: the instances beyond the cap are
// skipped with one warning.
TEST(Keyframer, FacesOverAllInstancesAreCapped) {
    // A mesh of 4096 faces named by 4000 nodes: 16.4 million faces.
    std::vector<Vector3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::array<uint16_t, 3>> faces(4096, {{0, 1, 2}});
    std::vector<Chunk> nodes;
    for (int i = 0; i < 4000; ++i) nodes.push_back(ObjectNode(At("fan", {static_cast<float>(i), 0, 0})));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, FileWith({Object("fan", {Mesh({VertexList(vertices), FaceList(faces)})})}, nodes)));
    EXPECT_EQ(model.m_instances.size(), static_cast<size_t>(kMaxDrawnFaces / 4096));
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].caption, "Warning");
    EXPECT_NE(CapturedMessages()[0].text.find("16 million"), std::string::npos);
}

// A file without a keyframer, or whose keyframer has no object nodes, keeps no instances: every
// object is drawn once where its vertices are, as before.
TEST(Keyframer, FilesWithoutNodesKeepTheirObjects) {
    C3dsModel none, empty;
    ASSERT_TRUE(LoadBytes(none, SceneFile({Cube("a")})));
    ASSERT_TRUE(LoadBytes(empty, FileWith({Cube("a")}, {})));
    EXPECT_TRUE(none.m_instances.empty());
    EXPECT_TRUE(empty.m_instances.empty());
    EXPECT_TRUE(empty.m_nodes.empty());
}

// Every prefix of the fixtures with face materials, smoothing groups, tiling, mesh frames and
// nodes loads into sound structures: every face in exactly one group, a corner normal per face
// corner where there are masks, finite unit-or-zero normals, instances naming objects, finite
// matrices and boxes, and a finite framing scale.
TEST(Keyframer, EveryPrefixOfTheNewFixturesLoadsSoundly) {
    for (const auto& fixture : SampleFixtures()) {
        if (fixture.first != "materials_per_face.3ds" && fixture.first != "keyframer_instances.3ds") continue;
        SCOPED_TRACE(fixture.first);
        const Bytes& full = fixture.second;
        for (size_t size = 0; size <= full.size(); ++size) {
            SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
            C3dsModel model;
            LoadBytes(model, Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(size)));
            const Model3ds& m = model.m_model;
            for (size_t i = 0; i < m.objects.size() && i < model.m_model.objects.size(); ++i) {
                const Object3ds& o = m.objects[i];
                const FaceData3ds& d = model.m_model.objects[i].faceData;
                std::vector<int> seen(static_cast<size_t>(o.FaceCount()), 0);
                for (const FaceGroup3ds& g : d.groups)
                    for (int32_t f : g.faces) {
                        ASSERT_GE(f, 0);
                        ASSERT_LT(f, o.FaceCount());
                        ++seen[static_cast<size_t>(f)];
                    }
                for (int n : seen) ASSERT_EQ(n, 1);
                if (d.hasSmoothing) {
                    ASSERT_EQ(d.cornerNormals.size(), static_cast<size_t>(o.FaceCount()) * 3);
                    for (const Vector3& c : d.cornerNormals) {
                        const double l = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
                        ASSERT_TRUE(l == 0 || std::fabs(l - 1) < 1e-4) << l;
                    }
                }
            }
            for (const Instance3ds& in : model.m_instances) {
                ASSERT_GE(in.object, 0);
                ASSERT_LT(in.object, m.ObjectCount());
                for (float v : in.matrix) ASSERT_TRUE(std::isfinite(v));
                if (in.hasBounds) {
                    ASSERT_TRUE(std::isfinite(in.boundsMin.x) && std::isfinite(in.boundsMax.z));
                }
            }
            ASSERT_TRUE(std::isfinite(model.FitScale()));
            ASSERT_GT(model.FitScale(), 0.0f);
            if (size == full.size() && fixture.first == "keyframer_instances.3ds") {
                // The whole file: the framed mesh twice under the hub, the loose one once.
                ASSERT_EQ(model.m_instances.size(), 3u);
                EXPECT_TRUE(model.m_instances[0].transformed && model.m_instances[1].transformed);
                EXPECT_EQ(model.m_instances[1].parent, 0);
                EXPECT_FALSE(model.m_instances[2].transformed);
            }
            if (size == full.size() && fixture.first == "materials_per_face.3ds") {
                // A, B, and T (the unnamed side takes the last chunk's material, T).
                EXPECT_EQ(model.m_model.objects[0].faceData.groups.size(), 3u);
                EXPECT_TRUE(model.m_model.objects[0].faceData.hasSmoothing);
                EXPECT_EQ(model.m_model.materials[2].tiling.uScale, 4.0f);
            }
        }
    }
}
