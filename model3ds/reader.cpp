// The 3DS reader: walks the chunk tree of a file by the length accounting of each chunk record
// and fills the model's materials and objects. Every byte of the file is untrusted: payloads go
// into fixed destinations (the excess is discarded), array counts are clipped to what their chunk
// can hold so that a small file cannot ask for large arrays, nesting is limited, and a read that
// returns nothing ends the walk. A handler that runs past its chunk's end (an unterminated name,
// an oversized first sub-chunk) is absorbed by the accounting: its parent adds what it consumed.
// Memory stays bounded by the file: files beyond kMaxModelFileBytes are refused, materials and
// objects beyond their caps are skipped, and every array is clipped to its chunk.
#include "model3ds/C3dsModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "model3ds/normals.h"
#include "platform/afxwin.h"
#include "platform/files.h"
#include "platform/text.h"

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
constexpr uint16_t kChunkSmoothing = 0x4150;
constexpr uint16_t kChunkMeshFrame = 0x4160;
constexpr uint16_t kChunkKeyframer = 0xB000;
constexpr uint16_t kChunkObjectNode = 0xB002;
// The node chunks of every kind: ambient, object, camera, camera target, light, light target and
// spot light; all of them take a number among the nodes.
constexpr uint16_t kChunkFirstNode = 0xB001;
constexpr uint16_t kChunkLastNode = 0xB007;
constexpr uint16_t kChunkNodeHeader = 0xB010;
constexpr uint16_t kChunkInstanceName = 0xB011;
constexpr uint16_t kChunkPivot = 0xB013;
constexpr uint16_t kChunkPositionTrack = 0xB020;
constexpr uint16_t kChunkRotationTrack = 0xB021;
constexpr uint16_t kChunkScaleTrack = 0xB022;
constexpr uint16_t kChunkNodeId = 0xB030;
constexpr uint16_t kChunkMaterialName = 0xA000;
constexpr uint16_t kChunkDiffuse = 0xA020;
// The colour sub-chunks given as floats (the others hold bytes).
constexpr uint16_t kChunkColorFloat = 0x0010;
constexpr uint16_t kChunkLinearColorFloat = 0x0013;
constexpr uint16_t kChunkTextureMap = 0xA200;
constexpr uint16_t kChunkMapFile = 0xA300;
constexpr uint16_t kChunkMapUScale = 0xA354;
constexpr uint16_t kChunkMapVScale = 0xA356;
constexpr uint16_t kChunkMapUOffset = 0xA358;
constexpr uint16_t kChunkMapVOffset = 0xA35A;
constexpr uint16_t kChunkMapRotation = 0xA35C;
// A face list holds at most this many faces, so no object has more smoothing masks.
constexpr uint32_t kMaxFacesPerList = 65535;

// "无法找到文件: " and "!" around the path.
const char kNotFoundPrefix[] = "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: ";
const char kNotPrimaryPrefix[] = "Unable to load PRIMARY chuck from file: ";
const char kVersionWarning[] = "This 3DS file is over version 3 so it may load incorrectly";
const char kTooLargePrefix[] = "The 3DS file is larger than 256 MB and is not read: ";
const char kMaterialLimitWarning[] = "This 3DS file has more than 65536 materials; the others are ignored";
const char kObjectLimitWarning[] = "This 3DS file has more than 65536 objects; the others are ignored";
const char kNodeLimitWarning[] = "This 3DS file has more than 65536 keyframer nodes; the others are ignored";
const char kCutShortFormat[] =
    "This 3DS file ends inside a chunk: chunk 0x%04X claims %u bytes and the file holds %llu of them; what was read is shown";
const char kCutHeaderFormat[] =
    "This 3DS file ends inside a chunk's header, after %llu bytes; what was read is shown";
const char kNoMeshWarning[] = "This 3DS file holds no mesh: there is nothing of it to draw";

constexpr uint16_t kChunkMeshVersion = 0x3D3E;
// Reads of the file go through a buffer of this size.
constexpr size_t kReadBufferBytes = 65536;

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

// The reader of one 3DS file: its chunk records, read buffer, walk depth and the per-object
// material runs and masks live here while the file is read; the model only receives the records.
class Reader3ds {
public:
    explicit Reader3ds(C3dsModel& target)
        : m_target(target), m_model(target.m_model), m_nodes(target.m_nodes),
          m_textureOrder(target.m_textureOrder) {}
    ~Reader3ds() {
        if (m_pFile) std::fclose(m_pFile);
        delete[] m_pScratch;
    }
    Reader3ds(const Reader3ds&) = delete;
    Reader3ds& operator=(const Reader3ds&) = delete;

    ModelReadResult Read(const char* path, Chunk3ds* primary);

private:
    // Reads a chunk header; bytesRead becomes the number of header bytes actually read.
    void ReadChunkHeader(Chunk3ds& chunk);
    // Reads a zero-terminated string, at most limit bytes, keeping the first kNameSize - 1
    // characters; returns the bytes consumed.
    uint32_t ReadZeroTerminated(char* buffer, uint32_t limit);
    // The walk frame shared by the levels: reads each child of parent and hands it to handle.
    // With meshVersionFirst, a first child that is the mesh-version chunk is consumed unread.
    void WalkChildren(Chunk3ds& parent, const std::function<void(Chunk3ds& child, bool canNest)>& handle,
                      bool meshVersionFirst = false);
    // The three walk levels: the children of parent, each handled by the table of its level.
    void WalkSceneChunks(Model3ds& model, Chunk3ds& parent, bool isEditor = false);
    void WalkObjectChunks(Model3ds& model, Object3ds& object, Chunk3ds& parent);
    void WalkMaterialChunks(Model3ds& model, Chunk3ds& parent);
    // The payload readers; each adds the bytes it consumes to chunk.bytesRead.
    void ReadVertexList(Object3ds& object, Chunk3ds& chunk);
    void ReadFaceList(Object3ds& object, Chunk3ds& chunk);
    void ReadTexCoordList(Object3ds& object, Chunk3ds& chunk);
    // The shape the vertex and texture-coordinate lists share: a 16-bit count clipped to what the
    // chunk can hold, then the packed entries with one bounded read. Replaces the array.
    template <typename T>
    void ReadCountedArray(Chunk3ds& chunk, std::vector<T>& array);
    void ReadFaceMaterial(Model3ds& model, Object3ds& object, Chunk3ds& chunk);
    void ReadDiffuseColor(Material3ds& material, Chunk3ds& chunk);
    void ReadSmoothingGroups(Chunk3ds& chunk);
    // The keyframer's children; an object node's children; the first key of a track.
    void WalkKeyframerChunks(Chunk3ds& parent);
    void WalkNodeChunks(Node3ds& node, Chunk3ds& parent);
    void ReadFirstKey(Chunk3ds& chunk, float* value, int count);
    // One float of a tiling chunk; a value that is not finite leaves the field as it was.
    void ReadTilingValue(Chunk3ds& chunk, float& field);
    // A zero-terminated name of the file (code page 936) as UTF-8.
    static std::string NameOf(const char* text);

    // One read from the file; a read that returns nothing marks the end of the file.
    uint32_t ReadBytes(void* buffer, uint32_t count);
    // Reads up to capacity bytes of the chunk's remaining payload into buffer, zero-filling the
    // rest of it, and discards whatever the capacity cannot hold.
    void ReadPayloadInto(Chunk3ds& chunk, void* buffer, uint32_t capacity, uint32_t limit);
    // Reads and discards count bytes through the scratch buffer; returns the bytes consumed.
    uint32_t Discard(uint32_t count);
    // Skips the rest of the chunk.
    void SkipChunk(Chunk3ds& chunk);
    // Turns the face-material runs and masks into the finishing step's input: each face's
    // material is that of the last chunk naming it; the others keep the object's.
    void BuildInput();

    // Adds a limit's warning once per load.
    void WarnOnce(bool& shown, const char* text);

    C3dsModel& m_target;
    Model3ds& m_model;
    std::vector<Node3ds>& m_nodes;
    std::vector<int32_t>& m_textureOrder;
    ModelReadResult m_result;
    FILE* m_pFile = nullptr;
    Chunk3ds m_chunk{};
    Chunk3ds m_scratchChunk{};
    bool m_bEndOfFile = false;
    int m_nWalkDepth = 0;
    // Where the reads have got to in the file and how long it is; the outermost chunk that claims
    // to go on past the file's end (for the warning of a file cut short).
    uint64_t m_nFileOffset = 0;
    uint64_t m_nFileBytes = 0;
    // Bytes fetched from the file so far (the read buffer may hold some not yet consumed).
    uint64_t m_nFetched = 0;
    bool m_bCutChunkSeen = false;
    Chunk3ds m_cutChunk{};
    uint64_t m_nCutChunkHas = 0;
    // After the walk: the warnings of a file that ends inside a chunk and of one without a mesh.
    void WarnOfDamage();
    unsigned char* m_pScratch = nullptr;
    // Reads come from the file through this buffer; array payloads bypass it with one read.
    std::vector<unsigned char> m_readBuffer;
    size_t m_readPos = 0;
    size_t m_readEnd = 0;
    // Materials by name: the first material of each name, added once its chunk is read.
    std::unordered_map<std::string, int32_t> m_materialByName;
    std::vector<char> m_textureNoted;
    // Per object while it is read: the face-material chunks (material, then a range of the face
    // numbers kept in one array) and the smoothing masks.
    struct FaceMaterialRun {
        int32_t materialIndex;
        uint32_t begin, count;
    };
    struct PendingFaces {
        std::vector<FaceMaterialRun> runs;
        std::vector<uint16_t> faceNumbers;
        bool hasSmoothing = false;
        std::vector<uint32_t> smoothing;
    };
    std::vector<PendingFaces> m_pendingFaces;
    // The material being read: its name and texture file as the file gives them (code page
    // 936); materials are looked up by the name's bytes. One record serves every material in
    // turn, so a file of many tiny material chunks costs no more than their records.
    struct MaterialNames {
        char name[kNameSize] = {};
        char textureFile[kNameSize] = {};
    };
    MaterialNames m_materialNames;
    bool m_bNodeLimitShown = false;
    // Node chunks of any kind met so far in the keyframer.
    uint32_t m_nNodePosition = 0;
    bool m_bMaterialLimitShown = false;
    bool m_bObjectLimitShown = false;
};

// Reads from the file through the read buffer (a request larger than the buffer goes straight
// into the destination); returns what arrived, as one fread would. A read that returns nothing
// marks the end of the file for every walk.
uint32_t Reader3ds::ReadBytes(void* buffer, uint32_t count) {
    if (count == 0 || m_bEndOfFile || !m_pFile) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = std::min<size_t>(count, m_readEnd - m_readPos);
    std::memcpy(out, m_readBuffer.data() + m_readPos, done);
    m_readPos += done;
    if (done < count) {
        const size_t wanted = count - done;
        // Nothing beyond the size the file had when it was opened (and checked against the
        // limit) is fetched, should it have grown since or report less than it holds.
        const size_t inFile = static_cast<size_t>(std::min<uint64_t>(m_nFileBytes - m_nFetched, SIZE_MAX));
        if (wanted >= kReadBufferBytes) {
            const size_t got = std::fread(out + done, 1, std::min(wanted, inFile), m_pFile);
            m_nFetched += got;
            done += got;
        } else {
            m_readPos = 0;
            m_readEnd = std::fread(m_readBuffer.data(), 1, std::min(kReadBufferBytes, inFile), m_pFile);
            m_nFetched += m_readEnd;
            const size_t take = std::min(wanted, m_readEnd);
            std::memcpy(out + done, m_readBuffer.data(), take);
            m_readPos = take;
            done += take;
        }
    }
    if (done == 0) m_bEndOfFile = true;
    m_nFileOffset += done;
    return static_cast<uint32_t>(done);
}

// Reads the id (2 bytes) and the length (4 bytes); bytesRead counts what actually arrived.
// The first chunk found to reach past the end of the file (the outermost one) is noted.
void Reader3ds::ReadChunkHeader(Chunk3ds& chunk) {
    unsigned char id[2] = {0, 0};
    unsigned char length[4] = {0, 0, 0, 0};
    const uint64_t start = m_nFileOffset;
    chunk.bytesRead = ReadBytes(id, 2);
    chunk.bytesRead += ReadBytes(length, 4);
    chunk.id = ReadU16(id);
    chunk.length = ReadU32(length);
    if (!m_bCutChunkSeen && chunk.bytesRead == 6 && start + chunk.length > m_nFileBytes) {
        m_bCutChunkSeen = true;
        m_cutChunk = chunk;
        m_nCutChunkHas = m_nFileBytes - start;
    }
}

// Reads one byte at a time up to and including a zero byte, never more than limit bytes; the
// buffer (kNameSize bytes) keeps the first kNameSize - 1 characters, always terminated.
uint32_t Reader3ds::ReadZeroTerminated(char* buffer, uint32_t limit) {
    std::memset(buffer, 0, kNameSize);
    uint32_t consumed = 0;
    uint32_t stored = 0;
    while (consumed < limit) {
        char c = 0;
        if (m_readPos < m_readEnd && !m_bEndOfFile) {
            c = static_cast<char>(m_readBuffer[m_readPos++]);
            ++m_nFileOffset;
        } else if (ReadBytes(&c, 1) == 0) {
            break;
        }
        ++consumed;
        if (stored < static_cast<uint32_t>(kNameSize - 1)) buffer[stored++] = c;
        if (c == 0) break;
    }
    return consumed;
}

// Passes count bytes through the scratch buffer in pieces no larger than it.
uint32_t Reader3ds::Discard(uint32_t count) {
    if (!m_pScratch) return 0;
    uint32_t consumed = 0;
    while (consumed < count && !m_bEndOfFile) {
        const uint32_t piece = std::min(count - consumed, kScratchBytes);
        consumed += ReadBytes(m_pScratch, piece);
    }
    return consumed;
}

// Consumes what is left of the chunk.
void Reader3ds::SkipChunk(Chunk3ds& chunk) { AddConsumed(chunk, Discard(RemainingOf(chunk))); }

// Fills a fixed destination from the chunk's remaining payload: a short payload leaves the rest
// zero, and what exceeds the capacity is consumed and discarded.
void Reader3ds::ReadPayloadInto(Chunk3ds& chunk, void* buffer, uint32_t capacity, uint32_t limit) {
    std::memset(buffer, 0, capacity);
    const uint32_t remaining = std::min(RemainingOf(chunk), limit);
    const uint32_t wanted = std::min(remaining, capacity);
    const uint32_t got = ReadBytes(buffer, wanted);
    AddConsumed(chunk, got);
    if (got == wanted) AddConsumed(chunk, Discard(remaining - wanted));
}

// Parses the file, then loads the textures its objects use.
bool C3dsModel::Load(const char* path) {
    const bool parsed = Parse(path);
    if (parsed) UploadTextures();
    return parsed;
}

// Reads the file and shows what the reader had to say, in order.
bool C3dsModel::Parse(const char* path) {
    const ModelReadResult result = Read3dsFile(path, *this);
    ShowModelMessages(result);
    return result.loaded;
}

ModelReadResult Read3dsFile(const char* path, C3dsModel& model, Chunk3ds* primary) {
    Reader3ds reader(model);
    return reader.Read(path, primary);
}

std::string Reader3ds::NameOf(const char* text) {
    // Plain ASCII is the same text in both encodings: only names with other bytes are converted.
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return CodePageToUtf8(text);
    return text;
}

// Opens the file, checks its size and the primary chunk, walks the scene, then hands the records
// to the finishing step with each face's material and mask.
ModelReadResult Reader3ds::Read(const char* path, Chunk3ds* primary) {
    if (!path) path = "";
    if (primary) *primary = Chunk3ds{};
    m_pFile = OpenWindowsPath(path, "rb");
    if (!m_pFile) {
        m_result.Error(std::string(kNotFoundPrefix) + path + "!");
        return std::move(m_result);
    }
    struct stat st;
    if (fstat(fileno(m_pFile), &st) != 0 || st.st_size > kMaxModelFileBytes) {
        m_result.Error(std::string(kTooLargePrefix) + path + "!");
        return std::move(m_result);
    }
    m_bEndOfFile = false;
    m_nWalkDepth = 0;
    m_nFileOffset = 0;
    m_nFetched = 0;
    m_nFileBytes = static_cast<uint64_t>(st.st_size);
    m_bCutChunkSeen = false;
    m_readBuffer.assign(kReadBufferBytes, 0);
    m_readPos = m_readEnd = 0;
    ReadChunkHeader(m_chunk);
    if (m_chunk.id != kChunkPrimary) {
        m_result.Error(std::string(kNotPrimaryPrefix) + path + "!");
        return std::move(m_result);
    }
    m_pScratch = new unsigned char[kScratchBytes];
    WalkSceneChunks(m_model, m_chunk);
    if (primary) *primary = m_chunk;
    delete[] m_pScratch;
    m_pScratch = nullptr;
    std::vector<unsigned char>().swap(m_readBuffer);
    m_readPos = m_readEnd = 0;
    std::unordered_map<std::string, int32_t>().swap(m_materialByName);
    BuildInput();
    std::vector<ModelMessage> placing;
    m_target.FinishModel([&placing](C3dsModel& model) { model.BuildInstances(&placing); });
    m_result.messages.insert(m_result.messages.end(), placing.begin(), placing.end());
    WarnOfDamage();
    m_result.loaded = true;
    return std::move(m_result);
}

// A file that ends before its chunks do is read as far as it goes, and the user is told how
// much of the outermost such chunk is missing; a file without any face to draw says so.
void Reader3ds::WarnOfDamage() {
    if (m_bEndOfFile) {
        char text[256];
        if (m_bCutChunkSeen)
            std::snprintf(text, sizeof text, kCutShortFormat, m_cutChunk.id, m_cutChunk.length,
                          static_cast<unsigned long long>(m_nCutChunkHas));
        else
            std::snprintf(text, sizeof text, kCutHeaderFormat, static_cast<unsigned long long>(m_nFileBytes));
        m_result.Warning(text);
    }
    bool hasMesh = false;
    for (const Object3ds& object : m_model.objects) hasMesh = hasMesh || (object.FaceCount() > 0 && object.VertexCount() > 0);
    if (!hasMesh) m_result.Warning(kNoMeshWarning);
}

void Reader3ds::WarnOnce(bool& shown, const char* text) {
    if (shown) return;
    shown = true;
    m_result.Warning(text);
}

// The walk frame of every level: a new child record becomes the current chunk; each child's
// header is read and the child handed to the level's handler (with whether a container child may
// still be walked into); the parent counts what the child consumed. A read that returns nothing
// ends the walk at once.
void Reader3ds::WalkChildren(Chunk3ds& parent, const std::function<void(Chunk3ds&, bool)>& handle,
                             bool meshVersionFirst) {
    Chunk3ds* child = new Chunk3ds{};
    ++m_nWalkDepth;
    const bool canNest = m_nWalkDepth < kMaxChunkDepth;
    bool first = true;
    while (!m_bEndOfFile && parent.bytesRead < parent.length) {
        ReadChunkHeader(*child);
        if (!m_bEndOfFile) {
            // A leading mesh-version chunk is consumed whole, however long it claims to be.
            if (first && meshVersionFirst && child->id == kChunkMeshVersion)
                SkipChunk(*child);
            else
                handle(*child, canNest);
        }
        first = false;
        AddConsumed(parent, child->bytesRead);
    }
    --m_nWalkDepth;
    delete child;
}

// The children of the primary and editor chunks: version, editor, objects, materials. An
// editor's children are walked by the same table, its leading mesh-version chunk skipped.
void Reader3ds::WalkSceneChunks(Model3ds& model, Chunk3ds& parent, bool isEditor) {
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        switch (child.id) {
        case kChunkVersion: {
            unsigned char version[4];
            ReadPayloadInto(child, version, sizeof(version), UINT32_MAX);
            if (ReadU32(version) > 3) m_result.Warning(kVersionWarning);
            break;
        }
        case kChunkEditor:
            // Only a first child that is the mesh version is consumed whole (the accounting of
            // the walk absorbs any overrun); any other first child is read like its siblings.
            if (!canNest) {
                SkipChunk(child);
                break;
            }
            WalkSceneChunks(model, child, true);
            break;
        case kChunkObject: {
            if (!canNest || model.ObjectCount() >= kMaxObjects) {
                if (canNest) WarnOnce(m_bObjectLimitShown, kObjectLimitWarning);
                SkipChunk(child);
                break;
            }
            model.objects.push_back(Object3ds{});
            m_pendingFaces.emplace_back();
            char name[kNameSize];
            AddConsumed(child, ReadZeroTerminated(name, UINT32_MAX));
            model.objects.back().name = NameOf(name);
            WalkObjectChunks(model, model.objects.back(), child);
            break;
        }
        case kChunkKeyframer:
            if (canNest)
                WalkKeyframerChunks(child);
            else
                SkipChunk(child);
            break;
        case kChunkMaterial: {
            if (!canNest || model.MaterialCount() >= kMaxMaterials) {
                if (canNest) WarnOnce(m_bMaterialLimitShown, kMaterialLimitWarning);
                SkipChunk(child);
                break;
            }
            model.materials.push_back(Material3ds{});
            m_materialNames = MaterialNames{};
            m_textureNoted.push_back(0);
            WalkMaterialChunks(model, child);
            // Its name is final now; the first material of a name is the one found.
            const int32_t index = model.MaterialCount() - 1;
            Material3ds& material = model.materials[static_cast<size_t>(index)];
            m_materialByName.emplace(m_materialNames.name, index);
            material.name = NameOf(m_materialNames.name);
            material.textureFile = NameOf(m_materialNames.textureFile);
            break;
        }
        default:
            SkipChunk(child);
            break;
        }
    }, isEditor);
}

// The children of an object or mesh chunk; the object is the newest one and no object is
// appended while it is walked, so the reference stays valid.
void Reader3ds::WalkObjectChunks(Model3ds& model, Object3ds& object, Chunk3ds& parent) {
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
        case kChunkSmoothing:
            ReadSmoothingGroups(child);
            break;
        case kChunkMeshFrame: {
            // Twelve floats; a shorter chunk leaves the frame as it was.
            float axes[12];
            const bool whole = RemainingOf(child) >= sizeof(axes);
            ReadPayloadInto(child, axes, sizeof(axes), UINT32_MAX);
            if (whole) {
                std::memcpy(object.meshFrame.axes, axes, sizeof(axes));
                object.meshFrame.present = true;
            }
            break;
        }
        default:
            SkipChunk(child);
            break;
        }
    });
}

// The children of a material or texture-map chunk, always for the newest material (no material
// is appended while it is walked, so the reference stays valid).
void Reader3ds::WalkMaterialChunks(Model3ds& model, Chunk3ds& parent) {
    Material3ds& material = model.materials.back();
    MaterialNames& names = m_materialNames;
    TextureTiling3ds& tiling = material.tiling;
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        switch (child.id) {
        case kChunkMaterialName:
            ReadPayloadInto(child, names.name, kNameSize - 1, UINT32_MAX);
            names.name[kNameSize - 1] = 0;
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
            ReadPayloadInto(child, names.textureFile, kNameSize - 1, UINT32_MAX);
            names.textureFile[kNameSize - 1] = 0;
            break;
        case kChunkMapUScale:
            ReadTilingValue(child, tiling.uScale);
            break;
        case kChunkMapVScale:
            ReadTilingValue(child, tiling.vScale);
            break;
        case kChunkMapUOffset:
            ReadTilingValue(child, tiling.uOffset);
            break;
        case kChunkMapVOffset:
            ReadTilingValue(child, tiling.vOffset);
            break;
        case kChunkMapRotation:
            ReadTilingValue(child, tiling.rotation);
            break;
        default:
            SkipChunk(child);
            break;
        }
    });
}

// A 16-bit count clipped to what the chunk can hold, then that many packed entries read with one
// bounded read into a new zero-filled array (a short payload leaves the rest zero); whatever the
// chunk holds beyond them is consumed and discarded.
template <typename T>
void Reader3ds::ReadCountedArray(Chunk3ds& chunk, std::vector<T>& array) {
    unsigned char countBytes[2] = {0, 0};
    AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t n = std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / sizeof(T));
    array.assign(n, T{});
    // An empty array has no storage to read into: the chunk's rest is consumed all the same.
    T none{};
    ReadPayloadInto(chunk, n ? array.data() : &none, n * static_cast<uint32_t>(sizeof(T)), UINT32_MAX);
}

// The vertices, turned from the file's axes (z up) into the system's (y up): (x, y, z) ->
// (x, z, -y).
void Reader3ds::ReadVertexList(Object3ds& object, Chunk3ds& chunk) {
    ReadCountedArray(chunk, object.vertices);
    for (Vector3& v : object.vertices) v = Vector3{v.x, v.z, -v.y};
}

// Count, then three corner indices and the edge flags per face (8 bytes), read with one bounded
// read and unpacked; the count is clipped to what the chunk can hold, and a short read leaves
// the missing values zero. The face list's sub-chunks are left to the object walk.
void Reader3ds::ReadFaceList(Object3ds& object, Chunk3ds& chunk) {
    unsigned char countBytes[2] = {0, 0};
    AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t count = std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / 8);
    object.faces.assign(count, Face3ds{});
    // Whole faces at a time through the scratch buffer, each piece unpacked while it is fresh in
    // the cache; what a short read leaves out is zero.
    constexpr uint32_t kFacesPerPiece = kScratchBytes / 8;
    uint32_t got = 0;
    bool shortRead = !m_pScratch;
    for (uint32_t first = 0; first < count; first += kFacesPerPiece) {
        const uint32_t n = std::min(count - first, kFacesPerPiece);
        Face3ds* faces = object.faces.data() + first;
        if (shortRead) {
            std::memset(faces, 0, sizeof(Face3ds) * n);
            continue;
        }
        const uint32_t piece = ReadBytes(m_pScratch, n * 8);
        got += piece;
        if (piece < n * 8) {
            shortRead = true;
            std::memset(m_pScratch + piece, 0, n * 8 - piece);
        }
        const unsigned char* p = m_pScratch;
        for (uint32_t i = 0; i < n; ++i, p += 8)
            faces[i] = Face3ds{{ReadU16(p), ReadU16(p + 2), ReadU16(p + 4)}};
    }
    AddConsumed(chunk, got);
    // A read that came back short has met the end of the file: the next one would return nothing.
    if (got < count * 8) m_bEndOfFile = true;
}

// Count, then u, v per entry; no change of orientation.
void Reader3ds::ReadTexCoordList(Object3ds& object, Chunk3ds& chunk) {
    ReadCountedArray(chunk, object.texCoords);
}

// Looks the named material up among those read so far (the first exact match wins, -1 when none
// matches, unchanged while there is no material) and notes its texture for loading, once per
// material; a textured material beyond the texture table stays untextured. The object's record
// keeps the last chunk's material for the faces that no chunk names; the face numbers (a count
// clipped to what the chunk holds, read with one bounded read) give the named faces theirs.
void Reader3ds::ReadFaceMaterial(Model3ds& model, Object3ds& object, Chunk3ds& chunk) {
    char name[kNameSize];
    AddConsumed(chunk, ReadZeroTerminated(name, UINT32_MAX));
    if (model.MaterialCount() > 0) {
        const auto found = m_materialByName.find(std::string(name));
        object.materialIndex = found == m_materialByName.end() ? -1 : found->second;
        const int32_t i = object.materialIndex;
        if (i >= 0 && model.materials[static_cast<size_t>(i)].HasTextureMap()) {
            if (!m_textureNoted[static_cast<size_t>(i)]) {
                m_textureNoted[static_cast<size_t>(i)] = 1;
                m_textureOrder.push_back(i);
            }
            object.hasTexture = true;
        }
    }
    // The face numbers are read only inside the chunk (a name may have run past its end).
    unsigned char countBytes[2] = {0, 0};
    if (RemainingOf(chunk) >= 2) AddConsumed(chunk, ReadBytes(countBytes, 2));
    const uint32_t count = std::min<uint32_t>(ReadU16(countBytes), RemainingOf(chunk) / 2);
    if (count > 0 && !m_pendingFaces.empty()) {
        PendingFaces& pending = m_pendingFaces.back();
        const uint32_t begin = static_cast<uint32_t>(pending.faceNumbers.size());
        std::vector<unsigned char> packed(static_cast<size_t>(count) * 2, 0);
        const uint32_t got = ReadBytes(packed.data(), count * 2);
        AddConsumed(chunk, got);
        if (got < count * 2) m_bEndOfFile = true;
        pending.faceNumbers.resize(begin + got / 2);
        for (uint32_t k = 0; k < got / 2; ++k) pending.faceNumbers[begin + k] = ReadU16(packed.data() + 2 * k);
        pending.runs.push_back(FaceMaterialRun{object.materialIndex, begin, got / 2});
    }
    SkipChunk(chunk);
}

// One 32-bit mask per face, as many as the chunk holds whole (no more than a face list can
// have); a later smoothing chunk of the same object replaces an earlier one.
void Reader3ds::ReadSmoothingGroups(Chunk3ds& chunk) {
    if (m_pendingFaces.empty()) {
        SkipChunk(chunk);
        return;
    }
    PendingFaces& pending = m_pendingFaces.back();
    const uint32_t count = std::min<uint32_t>(RemainingOf(chunk) / 4, kMaxFacesPerList);
    std::vector<unsigned char> packed(static_cast<size_t>(count) * 4, 0);
    const uint32_t got = ReadBytes(packed.data(), count * 4);
    AddConsumed(chunk, got);
    if (got < count * 4) m_bEndOfFile = true;
    pending.hasSmoothing = true;
    pending.smoothing.assign(got / 4, 0);
    for (uint32_t k = 0; k < got / 4; ++k) pending.smoothing[k] = ReadU32(packed.data() + 4 * k);
    SkipChunk(chunk);
}

// A float payload; a short chunk or a value that is not finite changes nothing.
void Reader3ds::ReadTilingValue(Chunk3ds& chunk, float& field) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    const bool whole = RemainingOf(chunk) >= 4;
    ReadPayloadInto(chunk, bytes, sizeof(bytes), UINT32_MAX);
    const uint32_t bits = ReadU32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    if (whole && std::isfinite(value)) field = value;
}

// The keyframer's object nodes, each a new node record (at most kMaxNodes); the other chunks
// (header, frames, lights, cameras) are skipped. A node without a node id is known by its
// position among the nodes of every kind, which is what the parent ids of such files count.
void Reader3ds::WalkKeyframerChunks(Chunk3ds& parent) {
    WalkChildren(parent, [&](Chunk3ds& child, bool canNest) {
        const bool isNode = child.id >= kChunkFirstNode && child.id <= kChunkLastNode;
        const uint32_t position = m_nNodePosition;
        if (isNode) ++m_nNodePosition;
        if (child.id != kChunkObjectNode || !canNest) {
            SkipChunk(child);
            return;
        }
        if (m_nodes.size() >= static_cast<size_t>(kMaxNodes)) {
            WarnOnce(m_bNodeLimitShown, kNodeLimitWarning);
            SkipChunk(child);
            return;
        }
        m_nodes.emplace_back();
        // At most one node per 6 bytes of a file of at most kMaxModelFileBytes: the number fits.
        m_nodes.back().id = static_cast<int32_t>(position);
        WalkNodeChunks(m_nodes.back(), child);
    });
}

// A node's header (name, two flag words, parent id), instance name, pivot, id and the first key
// of its position, rotation and scale tracks; names are read only inside their chunk.
void Reader3ds::WalkNodeChunks(Node3ds& node, Chunk3ds& parent) {
    WalkChildren(parent, [&](Chunk3ds& child, bool) {
        char name[kNameSize];
        unsigned char bytes[12];
        switch (child.id) {
        case kChunkNodeHeader:
            AddConsumed(child, ReadZeroTerminated(name, RemainingOf(child)));
            node.name = NameOf(name);
            {
                // A header that ends before the parent id gives the node none.
                const bool whole = RemainingOf(child) >= 6;
                ReadPayloadInto(child, bytes, 6, UINT32_MAX);
                if (whole) node.parentId = ReadU16(bytes + 4);
            }
            break;
        case kChunkInstanceName:
            AddConsumed(child, ReadZeroTerminated(name, RemainingOf(child)));
            node.instanceName = NameOf(name);
            SkipChunk(child);
            break;
        case kChunkPivot: {
            const bool whole = RemainingOf(child) >= 12;
            ReadPayloadInto(child, bytes, 12, UINT32_MAX);
            if (whole) std::memcpy(node.pivot, bytes, 12);
            break;
        }
        case kChunkNodeId: {
            const bool whole = RemainingOf(child) >= 2;
            ReadPayloadInto(child, bytes, 2, UINT32_MAX);
            if (whole) node.id = ReadU16(bytes);
            break;
        }
        case kChunkPositionTrack:
            ReadFirstKey(child, node.position, 3);
            break;
        case kChunkRotationTrack:
            ReadFirstKey(child, node.rotation, 4);
            break;
        case kChunkScaleTrack:
            ReadFirstKey(child, node.scale, 3);
            break;
        default:
            SkipChunk(child);
            break;
        }
    });
}

// A track: a flag word, 8 bytes, a 32-bit key count, then keys of a 32-bit frame, a flag word,
// one float for each of its five low bits that is set, then count floats of value. Only the
// first key is taken, and only when it lies whole inside the chunk; the rest is skipped.
void Reader3ds::ReadFirstKey(Chunk3ds& chunk, float* value, int count) {
    unsigned char header[14];
    if (RemainingOf(chunk) >= sizeof(header)) {
        ReadPayloadInto(chunk, header, sizeof(header), sizeof(header));
        unsigned char key[6];
        if (ReadU32(header + 10) > 0 && RemainingOf(chunk) >= sizeof(key)) {
            ReadPayloadInto(chunk, key, sizeof(key), sizeof(key));
            int extras = 0;
            for (int bit = 0; bit < 5; ++bit) extras += (ReadU16(key + 4) >> bit) & 1;
            const uint32_t bytes = static_cast<uint32_t>(extras + count) * 4;
            if (RemainingOf(chunk) >= bytes) {
                float floats[9];
                ReadPayloadInto(chunk, floats, bytes, bytes);
                std::memcpy(value, floats + extras, static_cast<size_t>(count) * 4);
            }
        }
    }
    SkipChunk(chunk);
}

// The first sub-chunk's first three payload bytes become the colour, whatever its id (24-bit
// or float colour); its other bytes are discarded, further sub-chunks are left to the walk.
void Reader3ds::ReadDiffuseColor(Material3ds& material, Chunk3ds& chunk) {
    Chunk3ds& sub = m_scratchChunk;
    ReadChunkHeader(sub);
    if (sub.id == kChunkColorFloat || sub.id == kChunkLinearColorFloat) {
        // Three floats from 0 to 1 (what the payload lacks reads as 0), each made a byte; a
        // value that is not a number gives 0.
        unsigned char bytes[12] = {};
        ReadPayloadInto(sub, bytes, sizeof(bytes), UINT32_MAX);
        for (int i = 0; i < 3; ++i) {
            const uint32_t bits = ReadU32(bytes + 4 * i);
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            material.color[i] = static_cast<unsigned char>(std::lround(clamped * 255.0f));
        }
    } else {
        ReadPayloadInto(sub, material.color, sizeof(material.color), UINT32_MAX);
    }
    AddConsumed(chunk, sub.bytesRead);
}

// Each object's build: each face's material, that of the last chunk naming it; the others keep
// the object's (and without chunks that name faces, every face keeps the object's). The masks go
// along, padded with 0 to the faces.
void Reader3ds::BuildInput() {
    m_pendingFaces.resize(m_model.objects.size());
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        Object3ds& object = m_model.objects[i];
        PendingFaces& pending = m_pendingFaces[i];
        ObjectBuild3ds& out = object.build;
        const size_t faceCount = object.faces.size();
        if (!pending.runs.empty()) out.faceMaterials.assign(faceCount, kObjectMaterial);
        for (const FaceMaterialRun& run : pending.runs)
            for (uint32_t k = 0; k < run.count; ++k) {
                const uint32_t face = pending.faceNumbers[run.begin + k];
                if (face < faceCount) out.faceMaterials[face] = run.materialIndex;
            }
        out.hasSmoothing = pending.hasSmoothing;
        if (pending.hasSmoothing) {
            out.smoothing = std::move(pending.smoothing);
            out.smoothing.resize(faceCount, 0);
        }
    }
    std::vector<PendingFaces>().swap(m_pendingFaces);
}
