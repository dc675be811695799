// The demo model 3DS/SCENE.3ds and its texture, geometry of our own (see demo_scene.h).
// A gold torus round a crate, a smooth blue pillar, a red ball and four teal spikes, about 15
// units across and centred at the origin, so that the viewer's model scene (scale 0.5, spinning
// in a 40-unit room, seen from 25 units) shows smooth shading, material colours and a texture
// whose pure black squares are transparent. The crate's sides use three materials (two colours
// and the texture), and the spikes are one mesh that the keyframer places four times, turned
// to point outwards, as a modelling program writes copies of one object.
#include "demo_scene.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/writer3ds.h"

using namespace w3ds;

namespace {

const float kPi = 3.14159265358979f;

// A triangle mesh in the file's axes (z up).
struct MeshData {
    std::vector<Vector3> vertices;
    std::vector<Vector2> texCoords;
    std::vector<std::array<uint16_t, 3>> faces;
};

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 CrossOf(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Adds a triangle whose corners run counter-clockwise seen from the side outward points to.
void AddFace(MeshData& mesh, uint16_t a, uint16_t b, uint16_t c, Vector3 outward) {
    const Vector3 n = CrossOf(Sub(mesh.vertices[b], mesh.vertices[a]), Sub(mesh.vertices[c], mesh.vertices[a]));
    if (Dot(n, outward) < 0)
        mesh.faces.push_back({a, c, b});
    else
        mesh.faces.push_back({a, b, c});
}

Vector3 Centroid(const MeshData& mesh, uint16_t a, uint16_t b, uint16_t c) {
    const Vector3 p = mesh.vertices[a], q = mesh.vertices[b], r = mesh.vertices[c];
    return {(p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, (p.z + q.z + r.z) / 3};
}

// A grid of (rows + 1) x (columns + 1) shared vertices from a surface function, wrapped in u
// and optionally in v, triangulated with each face oriented along outward(face centre).
MeshData Surface(int columns, int rows, bool wrapV, const std::function<Vector3(float, float)>& at,
                 const std::function<Vector3(Vector3)>& outward) {
    MeshData mesh;
    const int vRows = wrapV ? rows : rows + 1;
    for (int r = 0; r < vRows; ++r)
        for (int c = 0; c < columns; ++c)
            mesh.vertices.push_back(at(2 * kPi * c / columns, static_cast<float>(r) / rows));
    auto index = [&](int c, int r) { return static_cast<uint16_t>((r % vRows) * columns + (c % columns)); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const uint16_t a = index(c, r), b = index(c + 1, r), d = index(c, r + 1), e = index(c + 1, r + 1);
            AddFace(mesh, a, b, e, outward(Centroid(mesh, a, b, e)));
            AddFace(mesh, a, e, d, outward(Centroid(mesh, a, e, d)));
        }
    return mesh;
}

// A torus lying in the horizontal plane.
MeshData Torus(float major, float minor) {
    return Surface(
        40, 20, true,
        [=](float u, float t) {
            const float v = 2 * kPi * t;
            return Vector3{(major + minor * std::cos(v)) * std::cos(u), (major + minor * std::cos(v)) * std::sin(u),
                           minor * std::sin(v)};
        },
        [=](Vector3 p) {
            const float ring = std::sqrt(p.x * p.x + p.y * p.y);
            return Vector3{p.x - major * p.x / ring, p.y - major * p.y / ring, p.z};
        });
}

// A sphere: rings of shared vertices, closed at each pole by a fan round a pole vertex.
MeshData Ball(Vector3 centre, float radius) {
    const int columns = 32;
    MeshData mesh = Surface(
        columns, 20, false,
        [=](float u, float t) {
            const float polar = kPi * (0.02f + 0.96f * t);
            return Vector3{centre.x + radius * std::sin(polar) * std::cos(u),
                           centre.y + radius * std::sin(polar) * std::sin(u), centre.z + radius * std::cos(polar)};
        },
        [=](Vector3 p) { return Sub(p, centre); });
    const int rings = 21;
    for (int pole = 0; pole < 2; ++pole) {
        const uint16_t tip = static_cast<uint16_t>(mesh.vertices.size());
        mesh.vertices.push_back({centre.x, centre.y, centre.z + (pole ? -radius : radius)});
        const int ring = pole ? rings - 1 : 0;
        for (int c = 0; c < columns; ++c) {
            const uint16_t a = static_cast<uint16_t>(ring * columns + c);
            const uint16_t b = static_cast<uint16_t>(ring * columns + (c + 1) % columns);
            AddFace(mesh, tip, a, b, Sub(Centroid(mesh, tip, a, b), centre));
        }
    }
    return mesh;
}

// An upright cylinder: smooth sides with shared vertices, flat caps with their own vertices.
MeshData Pillar(Vector3 centre, float radius, float height) {
    MeshData mesh = Surface(
        32, 6, false,
        [=](float u, float t) {
            return Vector3{centre.x + radius * std::cos(u), centre.y + radius * std::sin(u),
                           centre.z - height / 2 + height * t};
        },
        [=](Vector3 p) { return Vector3{p.x - centre.x, p.y - centre.y, 0}; });
    for (int side = 0; side < 2; ++side) {
        const float z = centre.z + (side ? height / 2 : -height / 2);
        const uint16_t middle = static_cast<uint16_t>(mesh.vertices.size());
        mesh.vertices.push_back({centre.x, centre.y, z});
        for (int c = 0; c < 32; ++c) {
            const float u = 2 * kPi * c / 32;
            mesh.vertices.push_back({centre.x + radius * std::cos(u), centre.y + radius * std::sin(u), z});
        }
        for (int c = 0; c < 32; ++c)
            AddFace(mesh, middle, static_cast<uint16_t>(middle + 1 + c), static_cast<uint16_t>(middle + 1 + (c + 1) % 32),
                    Vector3{0, 0, side ? 1.0f : -1.0f});
    }
    return mesh;
}

// A cube with four vertices per side, so each side is flat and carries the whole texture.
MeshData Crate(float half) {
    MeshData mesh;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // Two axes spanning the side, chosen so that (s, t, n) is right-handed.
        const Vector3 s = std::fabs(n.z) > 0 ? Vector3{n.z, 0, 0} : Vector3{-n.y, n.x, 0};
        const Vector3 t = CrossOf(n, s);
        const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners) {
            mesh.vertices.push_back({half * (n.x + k[0] * s.x + k[1] * t.x), half * (n.y + k[0] * s.y + k[1] * t.y),
                                     half * (n.z + k[0] * s.z + k[1] * t.z)});
            mesh.texCoords.push_back({(k[0] + 1) / 2, (k[1] + 1) / 2});
        }
        AddFace(mesh, first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), n);
        AddFace(mesh, first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3), n);
    }
    return mesh;
}

// A cone pointing along the file's +y axis: a smooth side round a tip vertex and a flat base cap
// with its own vertices, the base centred at (0, baseY, 0).
MeshData Spike(float baseY, float radius, float height) {
    const int columns = 24;
    const Vector3 base{0, baseY, 0};
    MeshData mesh;
    for (int c = 0; c < columns; ++c) {
        const float u = 2 * kPi * c / columns;
        mesh.vertices.push_back({radius * std::cos(u), baseY, radius * std::sin(u)});
    }
    const uint16_t tip = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back({0, baseY + height, 0});
    for (int c = 0; c < columns; ++c) {
        const uint16_t a = static_cast<uint16_t>(c), b = static_cast<uint16_t>((c + 1) % columns);
        const Vector3 m = Centroid(mesh, a, b, tip);
        AddFace(mesh, a, b, tip, Vector3{m.x, 0, m.z});
    }
    const uint16_t middle = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back(base);
    for (int c = 0; c < columns; ++c) mesh.vertices.push_back(mesh.vertices[static_cast<size_t>(c)]);
    for (int c = 0; c < columns; ++c)
        AddFace(mesh, middle, static_cast<uint16_t>(middle + 1 + c), static_cast<uint16_t>(middle + 1 + (c + 1) % columns),
                Vector3{0, -1, 0});
    return mesh;
}

// Faces of a mesh that one face-material chunk names.
struct MaterialFaces {
    std::string material;
    std::vector<uint16_t> faces;
};

// Every face of the mesh in one material.
std::vector<MaterialFaces> AllIn(const MeshData& mesh, const std::string& material) {
    MaterialFaces all{material, {}};
    for (size_t i = 0; i < mesh.faces.size(); ++i) all.faces.push_back(static_cast<uint16_t>(i));
    return {all};
}

// The object chunk of a mesh: vertices, its local axes (the identity, with the given origin),
// texture coordinates when present, and the face list holding a face-material chunk per
// material and the smoothing-group chunk (one group for all faces).
Chunk MeshObject(const std::string& name, const MeshData& mesh, const std::vector<MaterialFaces>& materials,
                 Vector3 origin = {0, 0, 0}) {
    std::vector<Chunk> children{VertexList(mesh.vertices),
                                MeshFrame({1, 0, 0, 0, 1, 0, 0, 0, 1, origin.x, origin.y, origin.z})};
    if (!mesh.texCoords.empty()) children.push_back(TexCoords(mesh.texCoords));
    std::vector<Chunk> faceChunks;
    for (const MaterialFaces& m : materials) faceChunks.push_back(FaceMaterial(m.material, m.faces));
    faceChunks.push_back(SmoothingGroups(mesh.faces.size()));
    children.push_back(FaceList(mesh.faces, faceChunks));
    return Object(name, {Mesh(children)});
}

// A 64 x 64 24-bit BMP checker of orange and pure black squares (black becomes transparent).
Bytes CheckerBmp() {
    const int size = 64, cell = 8;
    Bytes bmp{'B', 'M'};
    const uint32_t pixelBytes = size * size * 3;
    PutU32(bmp, 54 + pixelBytes);
    PutU32(bmp, 0);
    PutU32(bmp, 54);
    PutU32(bmp, 40);
    PutU32(bmp, size);
    PutU32(bmp, size);
    PutU16(bmp, 1);
    PutU16(bmp, 24);
    PutU32(bmp, 0);
    PutU32(bmp, pixelBytes);
    PutU32(bmp, 2835);
    PutU32(bmp, 2835);
    PutU32(bmp, 0);
    PutU32(bmp, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool lit = ((x / cell) + (y / cell)) % 2 == 0;
            const bool edge = x % cell == 0 || y % cell == 0;
            const uint8_t r = lit ? (edge ? 200 : 245) : 0, g = lit ? (edge ? 90 : 150) : 0, b = lit ? 30 : 0;
            bmp.push_back(b);
            bmp.push_back(g);
            bmp.push_back(r);
        }
    return bmp;
}

// The spikes: a cone of this size whose base sits this far out along the ring's plane (beyond
// the torus) and, turned upright, along the ring's axis (above and below the crate).
const float kSpikeRadius = 0.9f, kSpikeHeight = 2.0f, kSpikeOutward = 5.7f, kSpikeUpward = 2.3f;

// The keyframer: a group node at the origin and under it the four spikes, each a node naming
// the one Spike mesh, moved out and turned so that the cone points away from the crate. The
// mesh's vertices are stored where the first node puts it (as modelling programs store them),
// so that node draws it where it is.
Chunk SpikeNodes() {
    Bytes header;
    PutU16(header, 5);
    PutString(header, "SCENE");
    PutU16(header, 0);
    std::vector<Chunk> children{Raw(0xB00A, header)};
    NodeDesc group;
    group.name = "$$$DUMMY";
    group.id = 0;
    group.instance = "Spikes";
    children.push_back(ObjectNode(group));
    struct Placement {
        const char* instance;
        Vector3 position;
        float angle;  // 3D Studio turns by the negated angle about the axis
        Vector3 axis;
    };
    const Placement placements[] = {
        {"North", {0, kSpikeOutward, 0}, 0, {0, 0, 1}},
        {"South", {0, -kSpikeOutward, 0}, kPi, {0, 0, 1}},
        {"Top", {0, 0, kSpikeUpward}, -kPi / 2, {1, 0, 0}},
        {"Bottom", {0, 0, -kSpikeUpward}, kPi / 2, {1, 0, 0}},
    };
    int id = 1;
    for (const Placement& p : placements) {
        NodeDesc node;
        node.name = "Spike";
        node.instance = p.instance;
        node.parent = 0;
        node.id = id++;
        node.position = p.position;
        node.angle = p.angle;
        node.axis = p.axis;
        children.push_back(ObjectNode(node));
    }
    return Raw(0xB000, {}, children);
}

}  // namespace

// The demo model file's bytes.
Bytes DemoSceneFile() {
    Bytes masterScale;
    PutF32(masterScale, 1.0f);
    // The crate's sides in pairs: +x and -x violet, +y and -y rose, top and bottom the texture,
    // so every view of it shows each of its materials at most once.
    const MeshData crate = Crate(1.6f);
    const std::vector<MaterialFaces> crateSides{
        {"VIOLET", {0, 1, 2, 3}}, {"ROSE", {4, 5, 6, 7}}, {"CHECKER", {8, 9, 10, 11}}};
    const MeshData ring = Torus(4.2f, 1.0f), pillar = Pillar({6.4f, 0, 0}, 1.0f, 7.0f), ball = Ball({-6.2f, 0, 0}, 1.5f);
    const MeshData spike = Spike(kSpikeOutward, kSpikeRadius, kSpikeHeight);
    // Colours of at most 140 per channel: the model scene's scale doubles the normals, so lit
    // sides reach up to 1.8 times the colour, and these keep their hue there without clipping.
    const Chunk editor = Editor({
        Raw(0x0100, masterScale),
        SimpleMaterial("GOLD", 235, 180, 50),
        SimpleMaterial("CHECKER", 255, 255, 255, "checker.bmp"),
        SimpleMaterial("BLUE", 50, 95, 225),
        SimpleMaterial("RED", 215, 50, 40),
        SimpleMaterial("VIOLET", 75, 25, 140),
        SimpleMaterial("ROSE", 140, 20, 75),
        SimpleMaterial("TEAL", 0, 130, 140),
        MeshObject("Ring", ring, AllIn(ring, "GOLD")),
        MeshObject("Crate", crate, crateSides),
        MeshObject("Pillar", pillar, AllIn(pillar, "BLUE")),
        MeshObject("Ball", ball, AllIn(ball, "RED")),
        MeshObject("Spike", spike, AllIn(spike, "TEAL"), {0, kSpikeOutward, 0}),
    });
    return Serialize(Primary({Version(3), editor, SpikeNodes()}));
}

// The demo texture's bytes.
Bytes DemoTextureFile() { return CheckerBmp(); }
