// The test-side 3DS writer and the independent chunk walker.
#include "writer3ds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace w3ds {

// Writes the low byte first whatever the host's own byte order, so 0x3D3E becomes 3E 3D. Chunk
// ids, stored counts and face indices all go through here.
void PutU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Shifting out one byte at a time keeps the output the same on any host: 0x00000102 is written as
// 02 01 00 00.
void PutU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

// Copying the bits with memcpy is the well-defined way to see a float as an integer, and PutU32
// then fixes the byte order. 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
void PutF32(Bytes& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

void PutString(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Appends depth first: header, payload, then each child through the same function. The length is
// known only once the descendants are in place, so it is patched in afterwards. It counts the 6
// header bytes too, so a chunk with a 4-byte payload and no children gets 10.
void Append(Bytes& out, const Chunk& chunk) {
    const size_t start = out.size();
    PutU16(out, chunk.id);
    // Placeholder for the length; the four bytes must exist now so that the payload lands at
    // offset 6.
    PutU32(out, 0);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    for (const Chunk& child : chunk.children) Append(out, child);
    // An override changes only the number stored, not the bytes written. The enclosing chunks
    // still measure what was really appended, so their lengths stay true around a broken child.
    const uint32_t length = chunk.lengthOverride >= 0 ? static_cast<uint32_t>(chunk.lengthOverride)
                                                      : static_cast<uint32_t>(out.size() - start);
    // Offset 2 skips the id. The position is kept as an index because appending the children may
    // have reallocated the vector, which would invalidate a pointer or iterator.
    for (int i = 0; i < 4; ++i) out[start + 2 + i] = static_cast<uint8_t>((length >> (8 * i)) & 0xFF);
}

Bytes Serialize(const Chunk& chunk) {
    Bytes out;
    Append(out, chunk);
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty vector may have a null data pointer, so fwrite is skipped and an empty file counts
    // as success.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result matters because buffered bytes may only fail to reach the disk at this point.
    return std::fclose(file) == 0 && ok;
}

Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// The builders below all end here, directly or through one another. lengthOverride keeps its
// default of -1, so a caller that wants a wrong length sets it on the returned chunk.
Chunk Raw(uint16_t id, Bytes data, std::vector<Chunk> children) {
    Chunk chunk;
    chunk.id = id;
    chunk.data = std::move(data);
    chunk.children = std::move(children);
    return chunk;
}

Chunk Primary(std::vector<Chunk> children) { return Raw(0x4D4D, {}, std::move(children)); }

Chunk Version(uint32_t version) {
    Bytes data;
    PutU32(data, version);
    return Raw(0x0002, data);
}

Chunk Editor(std::vector<Chunk> children, bool withMeshVersion) {
    if (withMeshVersion) {
        Bytes data;
        PutU32(data, 3);
        // The version chunk goes in at the front, ahead of whatever materials and objects the
        // caller passed.
        children.insert(children.begin(), Raw(0x3D3E, data));
    }
    return Raw(0x3D3D, {}, std::move(children));
}

// The name with its zero is the whole payload, so the children start right after that zero.
// Walker::Walk finds them by the same rule.
Chunk Object(const std::string& name, std::vector<Chunk> children) {
    Bytes data;
    PutString(data, name);
    return Raw(0x4000, data, std::move(children));
}

Chunk Mesh(std::vector<Chunk> children) { return Raw(0x4100, {}, std::move(children)); }

// An overriding count replaces only the stored number; the vertices given are still written in
// full. Three vertices make a payload of 2 + 3 * 12 = 38 bytes. The count is cut to 16 bits, so
// 65536 vertices would be stored as 0.
Chunk VertexList(const std::vector<Vector3>& vertices, int count) {
    Bytes data;
    PutU16(data, static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(vertices.size())));
    for (const Vector3& v : vertices) {
        PutF32(data, v.x);
        PutF32(data, v.y);
        PutF32(data, v.z);
    }
    return Raw(0x4110, data);
}

// Each face takes 8 bytes, three indices and a flag word, so the children begin 2 + 8 * n bytes
// into the payload. A count that differs from the real number of faces moves the place where a
// reader looks for them. Indices are not checked against a vertex list, which lets a fixture hold
// bad ones.
Chunk FaceList(const std::vector<std::array<uint16_t, 3>>& faces, std::vector<Chunk> children,
               int count) {
    Bytes data;
    PutU16(data, static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(faces.size())));
    for (const auto& face : faces) {
        PutU16(data, face[0]);
        PutU16(data, face[1]);
        PutU16(data, face[2]);
        PutU16(data, 7);
    }
    return Raw(0x4120, data, std::move(children));
}

// The numbers are positions in the enclosing FaceList, so this chunk only makes sense as a child
// of the list it describes.
Chunk FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces) {
    Bytes data;
    PutString(data, material);
    PutU16(data, static_cast<uint16_t>(faces.size()));
    for (uint16_t face : faces) PutU16(data, face);
    return Raw(0x4130, data);
}

// Entry i goes with vertex i of the same mesh; BoxObject and QuadObject fill the two lists in
// parallel.
Chunk TexCoords(const std::vector<Vector2>& coords, int count) {
    Bytes data;
    PutU16(data, static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(coords.size())));
    for (const Vector2& c : coords) {
        PutF32(data, c.u);
        PutF32(data, c.v);
    }
    return Raw(0x4140, data);
}

// The payload carries no count of its own, so faceCount has to match the enclosing FaceList.
Chunk SmoothingGroups(size_t faceCount, uint32_t group) {
    Bytes data;
    for (size_t i = 0; i < faceCount; ++i) PutU32(data, group);
    return Raw(0x4150, data);
}

Chunk SmoothingMasks(const std::vector<uint32_t>& masks) {
    Bytes data;
    for (uint32_t mask : masks) PutU32(data, mask);
    return Raw(0x4150, data);
}

Chunk TiledTextureMap(const std::string& file, float uScale, float vScale, float uOffset, float vOffset,
                      float rotation) {
    // Starts from the plain map, so the tiling chunks follow the percentage and the file name,
    // each holding a single float.
    Chunk map = TextureMap(file);
    const std::pair<uint16_t, float> values[] = {
        {0xA354, uScale}, {0xA356, vScale}, {0xA358, uOffset}, {0xA35A, vOffset}, {0xA35C, rotation}};
    for (const auto& value : values) {
        Bytes data;
        PutF32(data, value.second);
        map.children.push_back(Raw(value.first, data));
    }
    return map;
}

Chunk MeshFrame(const std::array<float, 12>& axes) {
    Bytes data;
    for (float v : axes) PutF32(data, v);
    return Raw(0x4160, data);
}

// keyCount is stored as given and may differ from the number of keys in keyValues. Key k is
// stamped with frame k. With no flags, one position key makes a payload of 14 header bytes, 6 for
// frame and flags and 12 for the values, 32 in all.
Chunk Track(uint16_t id, uint32_t keyCount, const std::vector<std::vector<float>>& keyValues, uint16_t keyFlags) {
    Bytes data;
    PutU16(data, 0);
    PutU32(data, 0);
    PutU32(data, 0);
    PutU32(data, keyCount);
    for (size_t k = 0; k < keyValues.size(); ++k) {
        PutU32(data, static_cast<uint32_t>(k));
        PutU16(data, keyFlags);
        // Each of the low five flag bits that is set puts one more float between the flag word and
        // the values: keyFlags of 3 adds two. A reader must skip exactly that many or it misreads
        // the values.
        for (int bit = 0; bit < 5; ++bit)
            if (keyFlags & (1 << bit)) PutF32(data, 0.5f);
        for (float v : keyValues[k]) PutF32(data, v);
    }
    return Raw(id, data);
}

Chunk ObjectNode(const NodeDesc& node) {
    Bytes header;
    PutString(header, node.name);
    PutU16(header, 0x4000);
    PutU16(header, 0);
    PutU16(header, node.parent);
    std::vector<Chunk> children{Raw(0xB010, header)};
    if (!node.instance.empty()) {
        Bytes name;
        PutString(name, node.instance);
        children.push_back(Raw(0xB011, name));
    }
    Bytes pivot;
    for (float v : {node.pivot.x, node.pivot.y, node.pivot.z}) PutF32(pivot, v);
    children.push_back(Raw(0xB013, pivot));
    if (node.id >= 0) {
        Bytes id;
        PutU16(id, static_cast<uint16_t>(node.id));
        children.push_back(Raw(0xB030, id));
    }
    children.push_back(Track(0xB020, 1, {{node.position.x, node.position.y, node.position.z}}));
    // The angle comes before the axis in a rotation key. The three tracks each declare one key and
    // supply one.
    children.push_back(Track(0xB021, 1, {{node.angle, node.axis.x, node.axis.y, node.axis.z}}));
    children.push_back(Track(0xB022, 1, {{node.scale.x, node.scale.y, node.scale.z}}));
    return Raw(0xB002, {}, std::move(children));
}

Chunk HeaderOnlyNode(uint16_t tag) {
    Bytes header;
    PutString(header, "x");
    PutU16(header, 0);
    PutU16(header, 0);
    PutU16(header, 0xFFFF);
    return Raw(tag, {}, {Raw(0xB010, header)});
}

Chunk Keyframer(std::vector<Chunk> nodes) {
    Bytes header;
    PutU16(header, 5);
    PutString(header, "MAXSCENE");
    PutU32(header, 100);
    // The header chunk goes before the nodes, whose own order is kept.
    nodes.insert(nodes.begin(), Raw(0xB00A, header));
    return Raw(0xB000, {}, std::move(nodes));
}

// Builds the six sides in a fixed order, two faces each, so that face numbers can be computed from
// the side number afterwards. Materials and smoothing then become children of the face list.
// Shared corners give 8 vertices, separate ones 24.
Chunk BoxObject(const std::string& name, const BoxOptions& options) {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<std::array<uint16_t, 3>> faces;
    const float h = options.half;
    if (options.sharedCorners) {
        // Bit 0 of i picks the sign of x, bit 1 that of y and bit 2 that of z. Corner 5, binary
        // 101, is (h, -h, h). The index lookup below depends on this numbering.
        for (int i = 0; i < 8; ++i) vertices.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            // Corners of the side in counter-clockwise order seen from outside: along the next
            // two axes, (u, v) = (-,-), (+,-), (+,+), (-,+), swapped on the negative side.
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            uint16_t index[4];
            for (int c = 0; c < 4; ++c) {
                // On the negative side the corners are taken as 0, 3, 2, 1, which reverses the
                // winding so that those faces also point outwards.
                const int cc = side > 0 ? c : (4 - c) % 4;
                float p[3];
                p[axis] = h * side;
                p[ua] = h * corners[cc][0];
                p[va] = h * corners[cc][1];
                if (options.sharedCorners) {
                    // Rebuilds the shared corner's number from the signs: (h, -h, h) gives 1 | 4 =
                    // 5. This needs half to be above zero, since at zero every corner would come
                    // out as 0.
                    index[c] = static_cast<uint16_t>((p[0] > 0 ? 1 : 0) | (p[1] > 0 ? 2 : 0) | (p[2] > 0 ? 4 : 0));
                } else {
                    // The index is taken before the push, when the size equals the position the
                    // new vertex will get.
                    index[c] = static_cast<uint16_t>(vertices.size());
                    vertices.push_back({p[0], p[1], p[2]});
                    // The coordinates come from the corner table rather than the position, so they
                    // span 0 to 1 whatever the size of the box.
                    uvs.push_back({corners[cc][0] > 0 ? 1.0f : 0.0f, corners[cc][1] > 0 ? 1.0f : 0.0f});
                }
            }
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the same
            // winding. Exactly two faces per side is what the numbering by 2 * side below relies
            // on.
            faces.push_back({index[0], index[1], index[2]});
            faces.push_back({index[0], index[2], index[3]});
        }
    std::vector<Chunk> faceChildren;
    for (size_t side = 0; side < options.sideMaterials.size() && side < 6; ++side) {
        if (options.sideMaterials[side].empty()) continue;
        // Sides of one material share one chunk, as exporters write them.
        bool earlier = false;
        for (size_t other = 0; other < side; ++other) earlier = earlier || options.sideMaterials[other] == options.sideMaterials[side];
        if (earlier) continue;
        std::vector<uint16_t> numbers;
        // For the sides A, B, unnamed, T, A, B the chunk for A lists faces 0, 1, 8, 9, the one for
        // B 2, 3, 10, 11 and the one for T 6, 7. Faces 4 and 5 appear in none.
        for (size_t other = side; other < options.sideMaterials.size() && other < 6; ++other)
            if (options.sideMaterials[other] == options.sideMaterials[side]) {
                numbers.push_back(static_cast<uint16_t>(2 * other));
                numbers.push_back(static_cast<uint16_t>(2 * other + 1));
            }
        faceChildren.push_back(FaceMaterial(options.sideMaterials[side], numbers));
    }
    if (!options.sideMasks.empty()) {
        std::vector<uint32_t> masks;
        // Always 12 masks, because the chunk stores no count. Sides beyond the end of sideMasks
        // get 0.
        for (size_t f = 0; f < 12; ++f) masks.push_back(f / 2 < options.sideMasks.size() ? options.sideMasks[f / 2] : 0);
        faceChildren.push_back(SmoothingMasks(masks));
    }
    std::vector<Chunk> mesh{VertexList(vertices)};
    // Shared corners have no coordinates, as one corner belongs to three sides and would need a
    // different pair for each.
    if (!uvs.empty()) mesh.push_back(TexCoords(uvs));
    mesh.push_back(FaceList(faces, std::move(faceChildren)));
    return Object(name, {Mesh(std::move(mesh))});
}

Chunk Material(std::vector<Chunk> children) { return Raw(0xAFFF, {}, std::move(children)); }

Chunk MaterialName(const std::string& name) {
    Bytes data;
    PutString(data, name);
    return Raw(0xA000, data);
}

Chunk Diffuse24(uint8_t r, uint8_t g, uint8_t b) {
    return Raw(0xA020, {}, {Raw(0x0011, Bytes{r, g, b})});
}

Chunk DiffuseFloat(float r, float g, float b) {
    Bytes data;
    PutF32(data, r);
    PutF32(data, g);
    PutF32(data, b);
    return Raw(0xA020, {}, {Raw(0x0010, data)});
}

Chunk TextureMap(const std::string& file) {
    Bytes data;
    PutString(data, file);
    Bytes percent;
    PutU16(percent, 100);
    return Raw(0xA200, {}, {Raw(0x0030, percent), Raw(0xA300, data)});
}

Chunk SimpleMaterial(const std::string& name, uint8_t r, uint8_t g, uint8_t b, const std::string& file) {
    std::vector<Chunk> children{MaterialName(name), Diffuse24(r, g, b)};
    if (!file.empty()) children.push_back(TextureMap(file));
    return Material(std::move(children));
}

Bytes SceneFile(std::vector<Chunk> editorChildren, uint32_t version) {
    return Serialize(Primary({Version(version), Editor(std::move(editorChildren))}));
}

namespace {

// A unit quad in the file's xy plane as two triangles, with texture coordinates.
Chunk QuadObject(const std::string& name, const std::string& material, float z) {
    // Both triangles run counter-clockwise seen from above (+z), and the material covers faces 0
    // and 1. The material name need not exist in the editor.
    return Object(name, {Mesh({VertexList({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}),
                               TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                               FaceList({{{0, 1, 2}}, {{0, 2, 3}}},
                                        {FaceMaterial(material, {0, 1}), SmoothingGroups(2)})})});
}

}  // namespace

// The names double as file names. Everything is built in memory, and several entries hold bad
// indices or lengths on purpose.
std::vector<std::pair<std::string, Bytes>> SampleFixtures() {
    std::vector<std::pair<std::string, Bytes>> fixtures;
    fixtures.emplace_back("one_triangle.3ds",
                          SceneFile({Object("tri", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                          FaceList({{{0, 1, 2}}})})})}));
    // Object "c" names a material that the editor does not define, and the last chunk is of a kind
    // that CountChunks passes over.
    fixtures.emplace_back(
        "materials_and_objects.3ds",
        SceneFile({SimpleMaterial("RED", 200, 30, 30), SimpleMaterial("TEX", 255, 255, 255, "tex.bmp"),
                   Material({MaterialName("FLOAT"), DiffuseFloat(0.5f, 0.25f, 1.0f)}),
                   QuadObject("a", "RED", 0), QuadObject("b", "TEX", 1), QuadObject("c", "NONE", 2),
                   Raw(0x4600, Bytes{1, 2, 3, 4})}));
    fixtures.emplace_back("version4.3ds",
                          SceneFile({SimpleMaterial("M", 1, 2, 3), QuadObject("q", "M", 0)}, 4));
    // With three vertices only the indices 0 to 2 exist, so the first face is good while 9 and
    // 65535 point outside the list.
    fixtures.emplace_back(
        "bad_indices.3ds",
        SceneFile({Object("bad", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                        FaceList({{{0, 1, 2}}, {{0, 1, 9}}, {{65535, 0, 1}}})})})}));
    Chunk nested = VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Wraps the vertex list in 40 mesh chunks. Walker reaches it at depth 42, still under its
    // limit of 64.
    for (int i = 0; i < 40; ++i) nested = Mesh({nested});
    fixtures.emplace_back("deep_mesh.3ds", SceneFile({Object("deep", {nested})}));
    Chunk shortLength = Raw(0x1234, Bytes{9, 9, 9});
    // A length of 2 is less than the 6-byte header itself, so a walk by lengths cannot step past
    // this chunk.
    shortLength.lengthOverride = 2;
    // Declares 65535 vertices but holds only 12 bytes after the count, enough for one.
    Chunk huge = Raw(0x4110, Bytes{0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    fixtures.emplace_back("odd_lengths.3ds",
                          SceneFile({Object("odd", {Mesh({huge, shortLength, FaceList({{{0, 0, 0}}})})})}));
    // The keyframer header here ends after its 16-bit word, without the string and the 32-bit
    // value that Keyframer writes.
    Bytes keyframes;
    PutU16(keyframes, 5);
    fixtures.emplace_back("with_keyframes.3ds",
                          Serialize(Primary({Version(3), Editor({QuadObject("k", "x", 0)}),
                                             Raw(0xB000, {}, {Raw(0xB00A, keyframes)})})));
    // A cube with a material per side (one textured and tiled) and a smoothing group per side.
    BoxOptions box;
    box.sharedCorners = true;
    box.sideMaterials = {"A", "B", "", "T", "A", "B"};
    // The masks overlap: 3 shares a bit with sides 0 and 1, and 6 with sides 1, 2 and 3. Side 4
    // has no bit at all and so shares none.
    box.sideMasks = {1, 2, 4, 3, 0, 6};
    fixtures.emplace_back("materials_per_face.3ds",
                          SceneFile({SimpleMaterial("A", 200, 30, 30), SimpleMaterial("B", 30, 200, 30),
                                     Material({MaterialName("T"), TiledTextureMap("tex.bmp", 4, 2, 0.5f, 0.25f, 30)}),
                                     BoxObject("cube", box)}));
    // A mesh with its own frame placed by two nodes under a group node, one with a pivot, turned
    // and scaled, and a second mesh that no node names.
    Chunk framed = BoxObject("wheel", BoxOptions{});
    // children[0] is the object's mesh, its only child. The frame has unit axes and its origin at
    // (2, 0, 0).
    framed.children[0].children.push_back(MeshFrame({1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}));
    NodeDesc hub;
    hub.name = "$$$DUMMY";
    hub.position = {0, 0, 3};
    NodeDesc left;
    left.name = "wheel";
    // Refers to the hub, which comes first in the keyframer and writes no node id.
    left.parent = 0;
    left.position = {-5, 0, 0};
    left.pivot = {1, 0, 0};
    left.angle = 0.5f;
    left.scale = {1, 2, 1};
    left.instance = "left";
    // Copied once left is complete, so both nodes name the same mesh and share parent, pivot, turn
    // and scale. A field of left set after this line would not reach right.
    NodeDesc right = left;
    right.position = {5, 0, 0};
    right.instance = "right";
    right.id = 7;
    fixtures.emplace_back("keyframer_instances.3ds",
                          Serialize(Primary({Version(3), Editor({framed, BoxObject("loose", BoxOptions{})}),
                                             Keyframer({ObjectNode(hub), ObjectNode(left), ObjectNode(right)})})));
    // Some exporters write no mesh-version chunk: the editor begins with its material.
    fixtures.emplace_back("editor_material_first.3ds",
                          Serialize(Primary({Version(3), Editor({SimpleMaterial("TEX", 255, 255, 255, "tex.bmp"),
                                                                 QuadObject("m", "TEX", 0)},
                                                                false)})));
    return fixtures;
}

namespace {

// The independent walker's state: the file, and counts filled as chunks are met.
struct Walker {
    // Only a reference, so the buffer must outlive the walker.
    const Bytes& file;
    FileCounts counts;

    // Does no bounds check; callers make sure that four bytes are there. The casts come before the
    // shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
    uint32_t U32At(size_t at) const {
        return static_cast<uint32_t>(file[at]) | (static_cast<uint32_t>(file[at + 1]) << 8) |
               (static_cast<uint32_t>(file[at + 2]) << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
    }
    uint16_t U16At(size_t at) const { return static_cast<uint16_t>(file[at] | (file[at + 1] << 8)); }

    // Visits the chunks in [begin, end); depth bounds the recursion.
    void Walk(size_t begin, size_t end, int depth) {
        size_t at = begin;
        // A level deeper than the limit is left unread, and fewer than 6 remaining bytes cannot
        // hold a header.
        while (depth < 64 && at + 6 <= end) {
            const uint16_t id = U16At(at);
            const uint32_t length = U32At(at + 2);
            // A length under 6 could keep the loop from advancing, for ever at 0, and one past end
            // would leave the parent. Either ends this level only; the caller goes on after its
            // own chunk.
            if (length < 6 || at + length > end) return;
            const size_t payload = at + 6;
            const size_t chunkEnd = at + length;
            switch (id) {
            case 0x3D3D:
            case 0x4100:
            case 0xA200:
                Walk(payload, chunkEnd, depth + 1);
                break;
            case 0xAFFF:
                // Materials are counted but not entered.
                ++counts.materials;
                break;
            case 0x4000: {
                ObjectCounts object;
                size_t p = payload;
                while (p < chunkEnd && file[p] != 0) object.name.push_back(static_cast<char>(file[p++]));
                // Added before descending, because the mesh chunks inside record their counts on
                // the last object. If the name has no terminating zero, the walk below starts past
                // chunkEnd and finds nothing.
                counts.objects.push_back(object);
                Walk(p + 1, chunkEnd, depth + 1);
                break;
            }
            case 0x4110:
                // Records the number stored in the file without comparing it to the payload, so
                // the oversized list in odd_lengths.3ds counts as 65535.
                if (payload + 2 <= chunkEnd && !counts.objects.empty())
                    counts.objects.back().vertices = U16At(payload);
                break;
            case 0x4120:
                if (payload + 2 <= chunkEnd && !counts.objects.empty()) {
                    const uint16_t faces = U16At(payload);
                    counts.objects.back().faces = faces;
                    // Skips the count and 8 bytes per face: two faces put the first child 18 bytes
                    // into the payload. A count too large for the chunk starts the walk past its
                    // end, and no children are seen.
                    Walk(payload + 2 + 8u * faces, chunkEnd, depth + 1);
                }
                break;
            case 0x4130:
                // Counts the chunks, not the faces they list.
                if (!counts.objects.empty()) ++counts.objects.back().faceMaterials;
                break;
            case 0x4140:
                if (payload + 2 <= chunkEnd && !counts.objects.empty())
                    counts.objects.back().texCoords = U16At(payload);
                break;
            default:
                break;
            }
            // Moves on by the declared length, whatever was found inside the chunk.
            at = chunkEnd;
        }
    }
};

}  // namespace

// The size test has to come before the id is read. A file that does not start with 0x4D4D returns
// with primary false and nothing counted.
FileCounts CountChunks(const Bytes& file) {
    Walker walker{file, {}};
    if (file.size() < 6 || walker.U16At(0) != 0x4D4D) return walker.counts;
    walker.counts.primary = true;
    // The walk stops at the file's end or the primary chunk's declared end, whichever comes first,
    // which keeps all reads inside the buffer.
    const size_t end = std::min<size_t>(file.size(), walker.U32At(2));
    walker.Walk(6, end, 0);
    return walker.counts;
}

namespace {
// Lives outside LoadBytes so that LastPrimaryChunk can hand out a reference. A LoadBytes that
// fails before reading leaves the earlier record in place.
Chunk3ds g_lastPrimary{};
}  // namespace

bool LoadBytes(C3dsModel& model, const Bytes& bytes) {
    char path[] = "/tmp/reader_test_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    // mkstemp is used for the unique name and the file it creates; WriteFile opens that file again
    // by path.
    close(fd);
    if (!WriteFile(path, bytes)) return false;
    CapturedMessages().clear();
    // Set before reading and kept until the textures are uploaded, so a box shown at any of these
    // steps is captured.
    SetMessageBoxHook(CaptureMessageBox);
    const ModelReadResult result = Read3dsFile(path, model, &g_lastPrimary);
    // The reader returns its messages as data; showing them here sends them through the hook into
    // CapturedMessages.
    for (const ModelMessage& message : result.messages)
        ::MessageBox(NULL, message.text.c_str(), message.caption.c_str(), MB_OK);
    if (result.loaded) model.UploadTextures();
    // Clears the hook rather than restoring an earlier one, so a test that had its own must set it
    // again.
    SetMessageBoxHook(nullptr);
    std::remove(path);
    return result.loaded;
}

const Chunk3ds& LastPrimaryChunk() { return g_lastPrimary; }

// Gives 0 when /proc/self/fd cannot be opened. The directory must be closed, since a handle left
// open would raise the next call's count.
int OpenDescriptorCount() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

}  // namespace w3ds
