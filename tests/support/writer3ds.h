// A small 3DS writer for tests, fixtures and the demo scene: chunk trees built in memory and
// serialised with their true lengths (or a deliberately wrong one), and an independent chunk
// walker that counts what a file holds without going through the viewer's reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/afxwin.h"

namespace w3ds {

typedef std::vector<uint8_t> Bytes;

// One chunk: its own payload, then its children. The length written is the true one unless
// lengthOverride is set (>= 0), which lets tests write broken lengths.
struct Chunk {
    uint16_t id = 0;
    Bytes data;
    std::vector<Chunk> children;
    int64_t lengthOverride = -1;
};

void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);
void PutF32(Bytes& out, float value);
// The characters of text and a terminating zero.
void PutString(Bytes& out, const std::string& text);

// The chunk with its header, payload and children, appended to out.
void Append(Bytes& out, const Chunk& chunk);
// The chunk as a byte string.
Bytes Serialize(const Chunk& chunk);
// Writes bytes to a POSIX path; false on failure.
bool WriteFile(const std::string& path, const Bytes& bytes);
// Reads a whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);

// Any chunk.
Chunk Raw(uint16_t id, Bytes data = {}, std::vector<Chunk> children = {});
// 0x4D4D with children.
Chunk Primary(std::vector<Chunk> children);
// 0x0002 with a 32-bit version.
Chunk Version(uint32_t version);
// 0x3D3D, led by a mesh-version chunk (0x3D3E) unless withMeshVersion is false.
Chunk Editor(std::vector<Chunk> children, bool withMeshVersion = true);
// 0x4000: name, then children.
Chunk Object(const std::string& name, std::vector<Chunk> children);
// 0x4100 with children.
Chunk Mesh(std::vector<Chunk> children);
// 0x4110; positions in the file's axes (z up). count overrides the stored count when >= 0.
Chunk VertexList(const std::vector<Vector3>& vertices, int count = -1);
// 0x4120: faces (flags 7), then children such as face-material and smoothing chunks.
Chunk FaceList(const std::vector<std::array<uint16_t, 3>>& faces, std::vector<Chunk> children = {},
               int count = -1);
// 0x4130: material name, then the face numbers.
Chunk FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces);
// 0x4140.
Chunk TexCoords(const std::vector<Vector2>& coords, int count = -1);
// 0x4150: one 32-bit smoothing group per face.
Chunk SmoothingGroups(size_t faceCount, uint32_t group = 1);
// 0x4150 with the given masks, one per face.
Chunk SmoothingMasks(const std::vector<uint32_t>& masks);
// 0xAFFF with children.
Chunk Material(std::vector<Chunk> children);
// 0xA000.
Chunk MaterialName(const std::string& name);
// 0xA020 holding a 24-bit colour chunk (0x0011).
Chunk Diffuse24(uint8_t r, uint8_t g, uint8_t b);
// 0xA020 holding a float colour chunk (0x0010).
Chunk DiffuseFloat(float r, float g, float b);
// 0xA200 holding a map file name chunk (0xA300).
Chunk TextureMap(const std::string& file);
// 0xA200 holding a map file name and its tiling: u and v scale (0xA354, 0xA356), offset
// (0xA358, 0xA35A) and rotation in degrees (0xA35C).
Chunk TiledTextureMap(const std::string& file, float uScale, float vScale, float uOffset = 0,
                      float vOffset = 0, float rotation = 0);
// A whole material: name, diffuse colour, and a texture map when file is not empty.
Chunk SimpleMaterial(const std::string& name, uint8_t r, uint8_t g, uint8_t b,
                     const std::string& file = "");

// 0x4160: a mesh's X, Y and Z axes and its origin, in the file's axes.
Chunk MeshFrame(const std::array<float, 12>& axes);
// One object node of the keyframer (0xB002) at frame 0: header (name, flags, parent id; 0xFFFF
// for none), the node id (0xB030, unless id < 0), pivot, and one key each of position, rotation
// (angle in radians, then axis) and scale; an instance name when not empty.
struct NodeDesc {
    std::string name;
    uint16_t parent = 0xFFFF;
    int id = -1;
    Vector3 pivot{0, 0, 0};
    Vector3 position{0, 0, 0};
    float angle = 0;
    Vector3 axis{0, 0, 1};
    Vector3 scale{1, 1, 1};
    std::string instance;
};
Chunk ObjectNode(const NodeDesc& node);
// A keyframer node of another kind (0xB001 ambient to 0xB007 spot) with a header only: name "x",
// no parent (0xFFFF).
Chunk HeaderOnlyNode(uint16_t tag);
// A track chunk (0xB020, 0xB021 or 0xB022): flags, 8 bytes, the key count, then the keys, each
// a frame, a flag word (with extra floats for its low bits) and the values.
Chunk Track(uint16_t id, uint32_t keyCount, const std::vector<std::vector<float>>& keyValues, uint16_t keyFlags = 0);
// 0xB000 with the nodes.
Chunk Keyframer(std::vector<Chunk> nodes);

// A box centred at the origin with sides of 2 * half, in the file's axes, two triangles per side
// (counter-clockwise seen from outside), sides in the order -x, +x, -y, +y, -z, +z (faces 2s and
// 2s + 1 belong to side s). With sharedCorners its 8 corners are shared by the sides; otherwise
// each side has its own 4 vertices and texture coordinates spanning 0..1.
struct BoxOptions {
    float half = 5.0f;
    bool sharedCorners = false;
    // Material per side (empty: no face-material chunks); sides whose name is empty are unnamed.
    std::vector<std::string> sideMaterials;
    // Smoothing mask per side (empty: no smoothing chunk).
    std::vector<uint32_t> sideMasks;
};
Chunk BoxObject(const std::string& name, const BoxOptions& options);

// A version-3 file with an editor holding the given chunks (materials and objects).
Bytes SceneFile(std::vector<Chunk> editorChildren, uint32_t version = 3);

// Small, valid fixtures of the features the reader handles, by name (seed corpus, tests).
std::vector<std::pair<std::string, Bytes>> SampleFixtures();

// What an independent walk of a file finds.
struct ObjectCounts {
    std::string name;
    int vertices = 0;
    int faces = 0;
    int texCoords = 0;
    int faceMaterials = 0;
};
struct FileCounts {
    bool primary = false;
    int materials = 0;
    std::vector<ObjectCounts> objects;
};
// Walks the chunk tree by its lengths (primary, editor, object, mesh and material levels) and
// counts objects, materials, and each object's vertices, faces and texture coordinates.
FileCounts CountChunks(const Bytes& file);

// A message box shown while a model loads, as the hook received it.
struct CapturedMessage {
    std::string text;
    std::string caption;
    UINT type;
    bool owned;
};

// The messages captured since the last ClearMessages.
inline std::vector<CapturedMessage>& CapturedMessages() {
    static std::vector<CapturedMessage> messages;
    return messages;
}

// The message-box hook of the tests: records the box and answers OK.
inline int CaptureMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    CapturedMessages().push_back({text ? text : "", caption ? caption : "", type, owner != NULL});
    return IDOK;
}

// Writes bytes to a new file under /tmp and loads it into model with message boxes captured
// (the list is cleared first); the file is removed afterwards. Returns Load's result.
bool LoadBytes(C3dsModel& model, const Bytes& bytes);
// The reader's record of the primary chunk at the end of the last LoadBytes.
const Chunk3ds& LastPrimaryChunk();
// The number of file descriptors the process holds open.
int OpenDescriptorCount();

}  // namespace w3ds
