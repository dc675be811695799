// What the reader makes of each face: its material from the face-material chunk that names it
// (face groups), its smoothing mask and the corner normals the masks give, and the tiling of a
// textured material; and how files that lie about these are read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "model3ds/normals.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

// A group as the tests write it: material, texture flag, faces.
struct Group {
    int32_t material;
    bool textured;
    std::vector<int32_t> faces;
};

std::vector<Group> GroupsOf(const C3dsModel& model, size_t object) {
    std::vector<Group> out;
    if (object >= model.m_model.objects.size()) return out;
    for (const FaceGroup3ds& g : model.m_model.objects[object].faceData.groups) out.push_back({g.materialIndex, g.hasTexture, g.faces});
    return out;
}

void ExpectGroups(const std::vector<Group>& got, const std::vector<Group>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        EXPECT_EQ(got[i].material, want[i].material);
        EXPECT_EQ(got[i].textured, want[i].textured);
        EXPECT_EQ(got[i].faces, want[i].faces);
    }
}

std::vector<Chunk> FiveMaterials() {
    return {SimpleMaterial("ORANGE", 255, 128, 0), SimpleMaterial("YELLOW", 255, 234, 0),
            SimpleMaterial("CYAN", 0, 235, 255), SimpleMaterial("VIOLET", 128, 0, 255),
            SimpleMaterial("PICTURE", 255, 255, 255, "picture.bmp")};
}

// Unit vector along v in double precision.
bool Near(Vector3 a, Vector3 b, double tol = 1e-5) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

}  // namespace

// A cube whose six sides use five materials, one of them textured: one group per material in the
// order of the first face, the sixth side in the group of its material, the texture flag per
// group. The object's own record keeps the last chunk's material, as before.
TEST(FaceGroups, FiveMaterialCubeHasAGroupPerMaterial) {
    std::vector<Chunk> scene = FiveMaterials();
    BoxOptions box;
    box.sideMaterials = {"ORANGE", "YELLOW", "CYAN", "VIOLET", "PICTURE", "ORANGE"};
    scene.push_back(BoxObject("cube", box));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile(scene)));
    ASSERT_EQ(model.m_model.ObjectCount(), 1);
    ExpectGroups(GroupsOf(model, 0), {{0, false, {0, 1, 10, 11}},
                                      {1, false, {2, 3}},
                                      {2, false, {4, 5}},
                                      {3, false, {6, 7}},
                                      {4, true, {8, 9}}});
    EXPECT_EQ(model.m_model.objects[0].materialIndex, 4);
    EXPECT_TRUE(model.m_model.objects[0].hasTexture);
}

// The rules for faces, each case a small file: faces no chunk names keep the object-wide rule
// (the last chunk's material, textured once any chunk named a textured one); a later chunk wins;
// face numbers beyond the faces, a count larger than the chunk and names not found; faces
// dropped for naming missing vertices take their material with them.
TEST(FaceGroups, RulesForNamedUnnamedAndBrokenFaces) {
    const std::vector<Vector3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<std::array<uint16_t, 3>> four{{{0, 1, 2}}, {{0, 2, 3}}, {{0, 1, 3}}, {{1, 2, 3}}};
    Chunk longCount = FaceMaterial("B", {1});
    longCount.data[2] = 200;  // claims 200 face numbers; the chunk holds one
    struct Case {
        const char* what;
        std::vector<std::array<uint16_t, 3>> faces;
        std::vector<Chunk> chunks;
        std::vector<Group> groups;
    };
    const Case cases[] = {
        {"no chunk", four, {}, {{0, false, {0, 1, 2, 3}}}},
        {"one chunk for all", four, {FaceMaterial("B", {0, 1, 2, 3})}, {{1, false, {0, 1, 2, 3}}}},
        {"one chunk for some: the rest are the same material", four, {FaceMaterial("B", {2})},
         {{1, false, {0, 1, 2, 3}}}},
        {"unnamed faces take the last chunk's material", four, {FaceMaterial("A", {0}), FaceMaterial("B", {1})},
         {{0, false, {0}}, {1, false, {1, 2, 3}}}},
        {"unnamed faces are textured once a textured material was named", four,
         {FaceMaterial("T", {0}), FaceMaterial("B", {1})},
         {{2, true, {0}}, {1, false, {1}}, {1, true, {2, 3}}}},
        {"a later chunk wins", four, {FaceMaterial("A", {0, 1, 2, 3}), FaceMaterial("B", {1, 3})},
         {{0, false, {0, 2}}, {1, false, {1, 3}}}},
        {"numbers beyond the faces are ignored", four, {FaceMaterial("A", {0, 1, 2, 3}), FaceMaterial("B", {4, 9, 65535})},
         {{0, false, {0, 1, 2, 3}}}},
        {"a count larger than the chunk reads the numbers it holds", four,
         {FaceMaterial("A", {0, 1, 2, 3}), longCount}, {{0, false, {0, 2, 3}}, {1, false, {1}}}},
        {"a name not found gives -1", four, {FaceMaterial("A", {0, 1}), FaceMaterial("NONE", {2, 3})},
         {{0, false, {0, 1}}, {-1, false, {2, 3}}}},
        {"dropped faces take their material along", {{{0, 1, 2}}, {{0, 9, 3}}, {{0, 1, 3}}, {{1, 2, 3}}},
         {FaceMaterial("A", {0, 3}), FaceMaterial("B", {1, 2})}, {{0, false, {0, 2}}, {1, false, {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, SceneFile({SimpleMaterial("A", 255, 0, 0), SimpleMaterial("B", 0, 255, 0),
                                                SimpleMaterial("T", 255, 255, 255, "t.bmp"),
                                                Object("q", {Mesh({VertexList(quad), FaceList(c.faces, c.chunks)})})})));
        ExpectGroups(GroupsOf(model, 0), c.groups);
        size_t faces = 0;
        for (const Group& g : GroupsOf(model, 0)) faces += g.faces.size();
        EXPECT_EQ(faces, static_cast<size_t>(model.m_model.objects[0].FaceCount())) << "every face in one group";
    }
}

// Objects without smoothing masks keep the vertex normals alone; masks give corner normals: a
// box with one mask per side is flat (each corner the normal of its side), one mask for all is
// exactly the vertex normals, bit for bit, and mask 0 is flat.
TEST(Smoothing, BoxesFlatPerSideAndSmoothWithOneGroup) {
    const Vector3 sideNormal[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        std::vector<uint32_t> masks;
        bool flat;
    };
    const Case cases[] = {
        {"one group per side", {1, 2, 4, 8, 16, 32}, true},
        {"mask 0 everywhere", {0, 0, 0, 0, 0, 0}, true},
        {"one group for all", {1, 1, 1, 1, 1, 1}, false},
        {"groups sharing one bit", {3, 5, 9, 17, 33, 65}, false},
    };
    BoxOptions plain;
    plain.sharedCorners = true;
    C3dsModel without;
    ASSERT_TRUE(LoadBytes(without, SceneFile({BoxObject("box", plain)})));
    ASSERT_FALSE(without.m_model.objects[0].faceData.hasSmoothing);
    EXPECT_TRUE(without.m_model.objects[0].faceData.cornerNormals.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxOptions box = plain;
        box.sideMasks = c.masks;
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, SceneFile({BoxObject("box", box)})));
        const Object3ds& o = model.m_model.objects[0];
        const FaceData3ds& data = model.m_model.objects[0].faceData;
        ASSERT_TRUE(data.hasSmoothing);
        ASSERT_EQ(data.cornerNormals.size(), static_cast<size_t>(o.FaceCount()) * 3);
        // The vertex normals themselves are those of the file without masks.
        ASSERT_EQ(std::memcmp(o.normals.data(), without.m_model.objects[0].normals.data(), sizeof(Vector3) * 8), 0);
        for (int f = 0; f < o.FaceCount(); ++f)
            for (int k = 0; k < 3; ++k) {
                const Vector3 got = data.cornerNormals[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)];
                if (c.flat) {
                    EXPECT_TRUE(Near(got, sideNormal[f / 2])) << "face " << f << " corner " << k;
                } else {
                    const Vector3 vertex = o.normals[o.faces[f].vertexIndex[k]];
                    EXPECT_EQ(std::memcmp(&got, &vertex, sizeof(Vector3)), 0) << "face " << f << " corner " << k;
                }
            }
    }
}

// Masks that overlap: a corner sums the faces whose masks share a bit with its own, not the
// faces of its neighbours' groups; a chunk with fewer masks than faces gives the rest mask 0.
TEST(Smoothing, OverlappingMasksAndShortChunks) {
    // Three triangles around vertex 0, each in its own plane through the origin.
    const std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::array<uint16_t, 3>> faces{{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 1}}};
    // Their normals in the file's axes: +z, +x, +y.
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({Object("fan", {Mesh({VertexList(v), FaceList(faces, {SmoothingMasks({1, 3, 2})})})})})));
    const FaceData3ds& data = model.m_model.objects[0].faceData;
    const double s2 = 1 / std::sqrt(2.0), s3 = 1 / std::sqrt(3.0);
    // At vertex 0 (corner 0 of every face; the reader turns (x, y, z) into (x, z, -y)).
    EXPECT_TRUE(Near(data.cornerNormals[0], {static_cast<float>(s2), static_cast<float>(s2), 0}));  // faces 0, 1
    EXPECT_TRUE(Near(data.cornerNormals[3], {static_cast<float>(s3), static_cast<float>(s3), static_cast<float>(-s3)}));
    EXPECT_TRUE(Near(data.cornerNormals[6], {static_cast<float>(s2), 0, static_cast<float>(-s2)}));  // faces 1, 2

    C3dsModel shortChunk;
    ASSERT_TRUE(LoadBytes(shortChunk, SceneFile({Object("fan", {Mesh({VertexList(v), FaceList(faces, {SmoothingMasks({1})})})})})));
    const FaceData3ds& d = shortChunk.m_model.objects[0].faceData;
    ASSERT_EQ(d.smoothing, (std::vector<uint32_t>{1, 0, 0}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(Near(d.cornerNormals[3 + k], {1, 0, 0})) << k;   // face 1 flat: +x
        EXPECT_TRUE(Near(d.cornerNormals[6 + k], {0, 0, -1})) << k;  // face 2 flat: file +y
    }
}

// A vertex shared by very many faces with distinct masks: the corners there sum the faces of
// their own mask only once the vertex has more distinct masks than the limit, so the work stays
// proportional to the faces; below the limit the rule is exact.
TEST(Smoothing, ManyDistinctMasksAroundOneVertex) {
    const int n = 20000;
    Object3ds o{};
    o.vertices.resize(static_cast<size_t>(n) + 2);
    o.vertices[0] = {0, 0, 0};
    for (int i = 0; i <= n; ++i) {
        // Large triangles in many directions, so that each face's own normal is well defined.
        const double a = 2.0 * i;
        o.vertices[i + 1] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                             static_cast<float>(0.5 * std::sin(0.7 * i))};
    }
    o.faces.resize(static_cast<size_t>(n));
    std::vector<uint32_t> masks(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        o.faces[i] = Face3ds{{0, i + 1, i + 2}};
        masks[static_cast<size_t>(i)] = static_cast<uint32_t>(i) + 1;  // distinct, sharing bits
    }
    std::vector<Vector3> corners;
    BuildCornerNormals(o, masks.data(), corners);
    ASSERT_EQ(corners.size(), static_cast<size_t>(n) * 3);
    // The faces before the limit combine exactly; each later one at the centre is its own.
    for (int i = kMaxDistinctSmoothingMasks + 10; i < n; i += 997) {
        const Vector3 own = corners[static_cast<size_t>(i) * 3];
        const Vector3 a = o.vertices[0], b = o.vertices[i + 1], c = o.vertices[i + 2];
        const Vector3 flat = Normalize(Cross(Subtract(b, a), Subtract(c, a)));
        EXPECT_TRUE(Near(own, flat, 1e-4)) << "face " << i << ": " << own.x << " " << own.y << " " << own.z
                                           << " want " << flat.x << " " << flat.y << " " << flat.z;
    }
}

namespace {

// The corner normal by its definition, one corner at a time: the faces around the corner's vertex
// in ascending order, their distinct non-zero masks in order of first meeting with the sum and
// count of each, then the sum of the masks sharing a bit with the corner's face's own (the first
// taken as it is), finished as a vertex normal; mask 0 is flat, and beyond
// kMaxDistinctSmoothingMasks distinct masks a corner sums its own mask's faces only.
Vector3 CornerNormalByDefinition(const Object3ds& o, const std::vector<uint32_t>& masks, int32_t face, int corner) {
    auto valid = [&](int32_t j) {
        for (int k = 0; k < 3; ++k)
            if (o.faces[j].vertexIndex[k] < 0 || o.faces[j].vertexIndex[k] >= o.VertexCount()) return false;
        return true;
    };
    auto faceNormal = [&](int32_t j) {
        const Vector3 a = o.vertices[o.faces[j].vertexIndex[0]], b = o.vertices[o.faces[j].vertexIndex[1]],
                      c = o.vertices[o.faces[j].vertexIndex[2]];
        return Cross(Subtract(a, c), Subtract(c, b));
    };
    auto finish = [](Vector3 sum, int32_t count) {
        return count == 0 ? Vector3{0, 0, 0} : Normalize(Divide(sum, -static_cast<float>(count)));
    };
    if (!valid(face)) return Vector3{0, 0, 0};
    const uint32_t own = masks[static_cast<size_t>(face)];
    if (own == 0) return finish(faceNormal(face), 1);
    const int32_t v = o.faces[face].vertexIndex[corner];
    struct Entry {
        uint32_t mask;
        Vector3 sum;
        int32_t count;
    };
    std::vector<Entry> entries;
    for (int32_t j = 0; j < o.FaceCount(); ++j) {
        const Face3ds& f = o.faces[j];
        if (!valid(j) || (f.vertexIndex[0] != v && f.vertexIndex[1] != v && f.vertexIndex[2] != v)) continue;
        const uint32_t m = masks[static_cast<size_t>(j)];
        if (m == 0) continue;
        size_t e = 0;
        while (e < entries.size() && entries[e].mask != m) ++e;
        if (e == entries.size()) entries.push_back(Entry{m, Vector3{0, 0, 0}, 0});
        entries[e].sum = Add(entries[e].sum, faceNormal(j));
        ++entries[e].count;
    }
    Vector3 sum{0, 0, 0};
    int32_t count = 0;
    for (const Entry& e : entries) {
        const bool take = entries.size() > static_cast<size_t>(kMaxDistinctSmoothingMasks) ? e.mask == own
                                                                                          : (e.mask & own) != 0;
        if (!take) continue;
        sum = count == 0 ? e.sum : Add(sum, e.sum);
        count += e.count;
    }
    return finish(sum, count);
}

}  // namespace

// The corner normals of irregular meshes equal the definition bit for bit, and the vertex normals
// that come with them equal those of the single pass: shared and repeated corners, faces naming
// missing vertices, mask 0, few and overlapping masks, a vertex with more distinct masks than the
// limit, magnitudes far apart; sizes not a multiple of anything.
TEST(Smoothing, CornerNormalsEqualTheirDefinitionBitForBit) {
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int vertexCount = 1 + static_cast<int>(random() % 70);
        std::vector<Vector3> vertices;
        for (int i = 0; i < vertexCount; ++i) {
            const float scale = std::ldexp(1.0f, static_cast<int>(random() % 41) - 20);
            auto coordinate = [&] { return (static_cast<float>(random() % 2001) / 1000.0f - 1.0f) * scale; };
            vertices.push_back({coordinate(), coordinate(), coordinate()});
        }
        std::vector<Face3ds> faces;
        const int fan = round % 5 == 4 ? 150 : 0;  // faces around vertex 0 with distinct masks
        for (int j = 0; j < 3 * vertexCount + fan; ++j) {
            Face3ds f{};
            for (int k = 0; k < 3; ++k) f.vertexIndex[k] = static_cast<int32_t>(random() % static_cast<uint32_t>(vertexCount));
            if (j < fan) f.vertexIndex[0] = 0;
            if (random() % 17 == 0) f.vertexIndex[random() % 3] = vertexCount + static_cast<int32_t>(random() % 3);
            faces.push_back(f);
        }
        std::vector<uint32_t> masks(faces.size());
        for (size_t j = 0; j < masks.size(); ++j) {
            switch (round % 5) {
            case 0: masks[j] = 1; break;                                               // one group
            case 1: masks[j] = static_cast<uint32_t>(random() % 4);                    // 0 to 3, overlapping
            break;
            case 2: masks[j] = 1u << (random() % 3); break;                            // disjoint groups
            case 3: masks[j] = random() % 5 == 0 ? 0 : static_cast<uint32_t>(random()); break;
            default: masks[j] = j < static_cast<size_t>(fan) ? static_cast<uint32_t>(j) * 2 + 1 : static_cast<uint32_t>(random() % 8);
            }
        }
        Object3ds o{};
        o.vertices = vertices;
        o.faces = faces;
        std::vector<Vector3> corners, vertexNormals(static_cast<size_t>(vertexCount));
        BuildCornerNormals(o, masks.data(), corners, vertexNormals.data());
        ASSERT_EQ(corners.size(), faces.size() * 3);
        for (int32_t j = 0; j < o.FaceCount(); ++j)
            for (int c = 0; c < 3; ++c) {
                const Vector3 want = CornerNormalByDefinition(o, masks, j, c);
                const Vector3 got = corners[static_cast<size_t>(j) * 3 + static_cast<size_t>(c)];
                ASSERT_EQ(std::memcmp(&got, &want, sizeof(Vector3)), 0)
                    << "face " << j << " corner " << c << ": " << got.x << " " << got.y << " " << got.z << " want "
                    << want.x << " " << want.y << " " << want.z;
            }
        Object3ds single = o;
        single.normals.clear();
        BuildObjectNormals(single);
        EXPECT_EQ(std::memcmp(vertexNormals.data(), single.normals.data(), sizeof(Vector3) * static_cast<size_t>(vertexCount)), 0);
    }
}

// Tiling values of the texture map are kept per material; values that are not finite and
// short chunks change nothing; a material without them has the identity.
TEST(Tiling, TextureMapTilingIsReadPerMaterial) {
    Chunk nanScale = TiledTextureMap("b.bmp", NAN, INFINITY, 0.25f, -0.5f, 30.0f);
    Chunk shortChunk = Raw(0xA354, Bytes{0, 0});
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({Material({MaterialName("TILED"), TiledTextureMap("a.bmp", 4, 4)}),
                                            Material({MaterialName("ODD"), nanScale}),
                                            Material({MaterialName("PLAIN"), TextureMap("c.bmp"), shortChunk})})));
    ASSERT_EQ(model.m_model.materials.size(), 3u);
    EXPECT_EQ(model.m_model.materials[0].tiling.uScale, 4.0f);
    EXPECT_EQ(model.m_model.materials[0].tiling.vScale, 4.0f);
    EXPECT_FALSE(model.m_model.materials[0].tiling.IsIdentity());
    EXPECT_EQ(model.m_model.materials[1].tiling.uScale, 1.0f);
    EXPECT_EQ(model.m_model.materials[1].tiling.vScale, 1.0f);
    EXPECT_EQ(model.m_model.materials[1].tiling.uOffset, 0.25f);
    EXPECT_EQ(model.m_model.materials[1].tiling.vOffset, -0.5f);
    EXPECT_EQ(model.m_model.materials[1].tiling.rotation, 30.0f);
    EXPECT_TRUE(model.m_model.materials[2].tiling.IsIdentity());
    EXPECT_EQ(model.m_model.materials[2].textureFile, "c.bmp");
}
