// The 3DS reader: walks the chunk tree of a file by the length accounting of each chunk record
// and fills the model's materials and objects. Every byte of the file is untrusted: payloads go
// into fixed destinations (the excess is discarded), array counts are clipped to what their chunk
// can hold so that a small file cannot ask for large arrays, nesting is limited, and a read that
// returns nothing ends the walk. A handler that runs past its chunk's end (an unterminated name,
// an oversized first sub-chunk) is absorbed by the accounting: its parent adds what it consumed.
#include "model3ds/C3dsModel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/afxwin.h"
#include "platform/files.h"

static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8, "vectors are read as packed floats");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "arrays are read in the file's byte order");

namespace {

constexpr uint16_t kChunkPrimary = 0x4D4D;
constexpr uint16_t kChunkVersion = 0x0002;
constexpr uint16_t kChunkEditor = 0x3D3D;
constexpr uint16_t kChunkObject = 0x4000;
constexpr uint16_t kChunkMaterial = 0xAFFF;
constexpr uint16_t kChunkMesh = 0x4100;
constexpr uint16_t kChunkVertexList = 0x4110;
constexpr uint16_t kChunkFaceList = 0x4120;
constexpr uint16_t kChunkFaceMaterial = 0x4130;
constexpr uint16_t kChunkTexCoords = 0x4140;
constexpr uint16_t kChunkMaterialName = 0xA000;
constexpr uint16_t kChunkDiffuse = 0xA020;
constexpr uint16_t kChunkTextureMap = 0xA200;
constexpr uint16_t kChunkMapFile = 0xA300;

// "无法找到文件: " and "!" around the path.
const char kNotFoundPrefix[] = "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: ";
const char kNotPrimaryPrefix[] = "Unable to load PRIMARY chuck from file: ";
const char kVersionWarning[] = "This 3DS file is over version 3 so it may load incorrectly";

// Bytes of the chunk not yet consumed; 0 when its length is already used up or too small.
uint32_t RemainingOf(const Chunk3ds& chunk) {
    return chunk.length > chunk.bytesRead ? chunk.length - chunk.bytesRead : 0;
}

// Adds consumed bytes to a chunk's count without wrapping past the largest length.
void AddConsumed(Chunk3ds& chunk, uint32_t count) {
    chunk.bytesRead = count > UINT32_MAX - chunk.bytesRead ? UINT32_MAX : chunk.bytesRead + count;
}

uint16_t ReadU16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

uint32_t ReadU32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

// One fread; a read that returns nothing marks the end of the file for every walk.
uint32_t C3dsModel::ReadBytes(void* buffer, uint32_t count) {
    if (count == 0 || m_bEndOfFile || !m_pFile) return 0;
    const size_t got = std::fread(buffer, 1, count, m_pFile);
    if (got == 0) m_bEndOfFile = true;
    return static_cast<uint32_t>(got);
}

// Reads the id (2 bytes) and the length (4 bytes); bytesRead counts what actually arrived.
void C3dsModel::ReadChunkHeader(Chunk3ds& chunk) {
    unsigned char id[2] = {0, 0};
    unsigned char length[4] = {0, 0, 0, 0};
    chunk.bytesRead = ReadBytes(id, 2);
    chunk.bytesRead += ReadBytes(length, 4);
    chunk.id = ReadU16(id);
    chunk.length = ReadU32(length);
}

// Reads one byte at a time up to and including a zero byte, never more than limit bytes; the
// buffer (kNameSize bytes) keeps the first kNameSize - 1 characters, always terminated.
uint32_t C3dsModel::ReadZeroTerminated(char* buffer, uint32_t limit) {
    std::memset(buffer, 0, kNameSize);
    uint32_t consumed = 0;
    uint32_t stored = 0;
    while (consumed < limit) {
        char c = 0;
        if (ReadBytes(&c, 1) == 0) break;
        ++consumed;
        if (stored < static_cast<uint32_t>(kNameSize - 1)) buffer[stored++] = c;
        if (c == 0) break;
    }
    return consumed;
}

// Passes count bytes through the scratch buffer in pieces no larger than it.
uint32_t C3dsModel::Discard(uint32_t count) {
    if (!m_pScratch) return 0;
    uint32_t consumed = 0;
    while (consumed < count && !m_bEndOfFile) {
        const uint32_t piece = std::min(count - consumed, kScratchBytes);
        consumed += ReadBytes(m_pScratch, piece);
    }
    return consumed;
}

// Consumes what is left of the chunk.
void C3dsModel::SkipChunk(Chunk3ds& chunk) { AddConsumed(chunk, Discard(RemainingOf(chunk))); }

// Fills a fixed destination from the chunk's remaining payload: a short payload leaves the rest
// zero, and what exceeds the capacity is consumed and discarded.
void C3dsModel::ReadPayloadInto(Chunk3ds& chunk, void* buffer, uint32_t capacity, uint32_t limit) {
    std::memset(buffer, 0, capacity);
    const uint32_t remaining = std::min(RemainingOf(chunk), limit);
    const uint32_t wanted = std::min(remaining, capacity);
    const uint32_t got = ReadBytes(buffer, wanted);
    AddConsumed(chunk, got);
    if (got == wanted) AddConsumed(chunk, Discard(remaining - wanted));
}

// Opens the file, checks the primary chunk, walks the scene, then drops faces that name missing
// vertices and builds the normals. The file stays open in m_pFile whatever happens.
bool C3dsModel::Load(const char* path) {
    if (!path) path = "";
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = OpenWindowsPath(path, "rb");
    if (!m_pFile) {
        const std::string text = std::string(kNotFoundPrefix) + path + "!";
        ::MessageBox(NULL, text.c_str(), "Error", MB_OK);
        return false;
    }
    m_bEndOfFile = false;
    m_nWalkDepth = 0;
    ReadChunkHeader(*m_pChunk);
    if (m_pChunk->id != kChunkPrimary) {
        const std::string text = std::string(kNotPrimaryPrefix) + path + "!";
        ::MessageBox(NULL, text.c_str(), "Error", MB_OK);
        return false;
    }
    m_pScratch = new unsigned char[kScratchBytes];
    WalkSceneChunks(m_model, *m_pChunk);
    delete[] m_pScratch;
    m_pScratch = nullptr;
    FinishLoadedObjects();
    BuildVertexNormals(m_model);
    return true;
}

// The walk frame of every level: a new child record becomes the current chunk; each child's
// header is read and the child handed to the level's handler (with whether a container child may
// still be walked into); the parent counts what the child consumed. A read that returns nothing
// ends the walk at once.
void C3dsModel::WalkChildren(Chunk3ds& parent, const std::function<void(Chunk3ds&, bool)>& handle) {
    Chunk3ds* child = new Chunk3ds{};
    m_pChunk = child;
    ++m_nWalkDepth;
    const bool canNest = m_nWalkDepth < kMaxChunkDepth;
    while (!m_bEndOfFile && parent.bytesRead < parent.length) {
        ReadChunkHeader(*child);
        if (!m_bEndOfFile) handle(*child, canNest);
        AddConsumed(parent, child->bytesRead);
    }
    --m_nWalkDepth;
    delete child;
    m_pChunk = &parent;
}

// The children of the primary and editor chunks: version, editor, objects, materials.
void C3dsModel::WalkSceneChunks(Model3ds& model, Chunk3ds& parent) {
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        switch (child.id) {
        case kChunkVersion: {
            unsigned char version[4];
            ReadPayloadInto(child, version, sizeof(version), UINT32_MAX);
            if (ReadU32(version) > 3) ::MessageBox(NULL, kVersionWarning, "Warning", MB_OK);
            break;
        }
        case kChunkEditor:
            // The first child (the mesh version) is consumed whole, whatever its id and whatever
            // the editor's own length says; the accounting of the walk absorbs any overrun.
            if (!canNest) {
                SkipChunk(child);
                break;
            }
            ReadChunkHeader(*m_pScratchChunk);
            SkipChunk(*m_pScratchChunk);
            AddConsumed(child, m_pScratchChunk->bytesRead);
            WalkSceneChunks(model, child);
            break;
        case kChunkObject: {
            if (!canNest) {
                SkipChunk(child);
                break;
            }
            model.objectCount += 1;
            model.objects.push_back(Object3ds{});
            m_droppedFaceCounts.push_back(0);
            char name[kNameSize];
            AddConsumed(child, ReadZeroTerminated(name, UINT32_MAX));
            WalkObjectChunks(model, model.objects.back(), child);
            break;
        }
        case kChunkMaterial:
            if (!canNest) {
                SkipChunk(child);
                break;
            }
            model.materialCount += 1;
            model.materials.push_back(Material3ds{});
            WalkMaterialChunks(model, child);
            break;
        default:
            SkipChunk(child);
            break;
        }
    });
}

// The children of an object or mesh chunk; the object is the newest one and no object is
// appended while it is walked, so the reference stays valid.
void C3dsModel::WalkObjectChunks(Model3ds& model, Object3ds& object, Chunk3ds& parent) {
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        switch (child.id) {
        case kChunkMesh:
            if (canNest)
                WalkObjectChunks(model, object, child);
            else
                SkipChunk(child);
            break;
        case kChunkVertexList:
            ReadVertexList(object, child);
            break;
        case kChunkFaceList:
            ReadFaceList(object, child);
            break;
        case kChunkFaceMaterial:
            ReadFaceMaterial(model, object, child);
            break;
        case kChunkTexCoords:
            ReadTexCoordList(object, child);
            break;
        default:
            SkipChunk(child);
            break;
        }
    });
}

// The children of a material or texture-map chunk, always for the newest material (no material
// is appended while it is walked, so the reference stays valid).
void C3dsModel::WalkMaterialChunks(Model3ds& model, Chunk3ds& parent) {
    Material3ds& material = model.materials[model.materialCount - 1];
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        switch (child.id) {
        case kChunkMaterialName:
            ReadPayloadInto(child, material.name, kNameSize - 1, UINT32_MAX);
            material.name[kNameSize - 1] = 0;
            break;
        case kChunkDiffuse:
            ReadDiffuseColor(material, child);
            break;
        case kChunkTextureMap:
            if (canNest)
                WalkMaterialChunks(model, child);
            else
                SkipChunk(child);
            break;
        case kChunkMapFile:
            ReadPayloadInto(child, material.textureFile, kNameSize - 1, UINT32_MAX);
            material.textureFile[kNameSize - 1] = 0;
            break;
        default:
            SkipChunk(child);
            break;
        }
    });
}

// Count, then x, y, z per vertex; the count is clipped to what the chunk can hold. Vertices
// are turned from the file's axes (z up) into the system's (y up): (x, y, z) -> (x, z, -y).
void C3dsModel::ReadVertexList(Object3ds& object, Chunk3ds& chunk) {
    unsigned char countBytes[2] = {0, 0};
    AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t count =
        std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / sizeof(Vector3));
    delete[] object.vertices;
    object.vertices = new Vector3[count]();
    object.vertexCount = static_cast<int32_t>(count);
    ReadPayloadInto(chunk, object.vertices, count * sizeof(Vector3), UINT32_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 v = object.vertices[i];
        object.vertices[i] = Vector3{v.x, v.z, -v.y};
    }
}

// Count, then three corner indices and the edge flags per face, one read each; the count is
// clipped to what the chunk can hold. The face list's sub-chunks are left to the object walk.
void C3dsModel::ReadFaceList(Object3ds& object, Chunk3ds& chunk) {
    unsigned char countBytes[2] = {0, 0};
    AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t count = std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / 8);
    delete[] object.faces;
    object.faces = new Face3ds[count]();
    object.faceCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count && !m_bEndOfFile; ++i) {
        for (int k = 0; k < 4; ++k) {
            unsigned char value[2] = {0, 0};
            AddConsumed(chunk, ReadBytes(value, 2));
            if (k < 3) object.faces[i].vertexIndex[k] = ReadU16(value);
        }
    }
}

// Count, then u, v per entry, clipped to what the chunk can hold; no change of orientation.
void C3dsModel::ReadTexCoordList(Object3ds& object, Chunk3ds& chunk) {
    unsigned char countBytes[2] = {0, 0};
    AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t count =
        std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / sizeof(Vector2));
    delete[] object.texCoords;
    object.texCoords = new Vector2[count]();
    object.texCoordCount = static_cast<int32_t>(count);
    ReadPayloadInto(chunk, object.texCoords, count * sizeof(Vector2), UINT32_MAX);
}

// Looks the named material up among those read so far (the first exact match wins) and loads
// its texture; a textured material beyond the texture table stays untextured. The face numbers
// that follow the name are skipped.
void C3dsModel::ReadFaceMaterial(Model3ds& model, Object3ds& object, Chunk3ds& chunk) {
    char name[kNameSize];
    AddConsumed(chunk, ReadZeroTerminated(name, UINT32_MAX));
    for (int i = 0; i < model.materialCount; ++i) {
        Material3ds& material = model.materials[i];
        if (std::strcmp(name, material.name) != 0) {
            object.materialIndex = -1;
            continue;
        }
        object.materialIndex = i;
        if (material.textureFile[0] != 0 && i < kTextureSlots) {
            LoadTexture(material.textureFile, model.textures[i]);
            object.hasTexture = true;
        }
        break;
    }
    SkipChunk(chunk);
}

// The first sub-chunk's first three payload bytes become the colour, whatever its id (24-bit
// or float colour); its other bytes are discarded, further sub-chunks are left to the walk.
void C3dsModel::ReadDiffuseColor(Material3ds& material, Chunk3ds& chunk) {
    Chunk3ds& sub = *m_pScratchChunk;
    ReadChunkHeader(sub);
    ReadPayloadInto(sub, material.color, sizeof(material.color), UINT32_MAX);
    AddConsumed(chunk, sub.bytesRead);
}

// Compacts each object's faces to those whose three corners exist and records how many went.
// An object that named a textured material and then one without a texture slot (a name not
// found gives -1) would be drawn with a slot outside the table: it is drawn untextured instead.
void C3dsModel::FinishLoadedObjects() {
    m_droppedFaceCounts.resize(m_model.objects.size(), 0);
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        Object3ds& object = m_model.objects[i];
        int32_t kept = 0;
        for (int32_t j = 0; j < object.faceCount; ++j) {
            const Face3ds& face = object.faces[j];
            bool valid = true;
            for (int k = 0; k < 3; ++k)
                valid = valid && face.vertexIndex[k] >= 0 && face.vertexIndex[k] < object.vertexCount;
            if (valid) object.faces[kept++] = face;
        }
        m_droppedFaceCounts[i] += object.faceCount - kept;
        object.faceCount = kept;
        if (object.materialIndex < 0 || object.materialIndex >= kTextureSlots) object.hasTexture = false;
    }
}
