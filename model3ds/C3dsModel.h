// The in-memory form of a 3DS model, the reader state that fills it and its placement.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct Vector3 {
    float x, y, z;
};

struct Vector2 {
    float u, v;
};

// Texture slots: only materials 0 to 99 can own a texture.
constexpr int kTextureSlots = 100;
// Capacity of a material or file name, terminator included.
constexpr int kNameSize = 255;

struct Face3ds {
    int32_t vertexIndex[3];
};

struct Material3ds {
    char name[kNameSize];
    char textureFile[kNameSize];
    uint8_t color[3];
};

struct Object3ds {
    int32_t vertexCount;
    int32_t faceCount;
    int32_t texCoordCount;
    int32_t materialIndex;
    bool hasTexture;
    Vector3* vertices;
    Vector3* normals;
    Vector2* texCoords;
    Face3ds* faces;
};

struct Model3ds {
    uint32_t textures[kTextureSlots];
    int32_t objectCount;
    int32_t materialCount;
    std::vector<Material3ds> materials;
    std::vector<Object3ds> objects;
};

struct Chunk3ds {
    uint16_t id;
    uint32_t length;
    uint32_t bytesRead;
};

class C3dsModel {
public:
    C3dsModel();
    virtual ~C3dsModel();
    C3dsModel(const C3dsModel&) = delete;
    C3dsModel& operator=(const C3dsModel&) = delete;

    // Reads a 3DS file (a Windows-style path, relative to the working directory); the GL context
    // must be current, since textures are loaded while the file is read.
    bool Load(const char* path);
    // Loads an image named by a material into a new mip-mapped texture; writes its name into slot.
    bool LoadTexture(const char* fileName, uint32_t& slot);
    // Gives every vertex of every object its smoothed, area-weighted normal.
    void BuildVertexNormals(Model3ds& model);
    // Draws every object in the current modelview.
    void DrawObjects();
    // Applies the placement, draws the objects, restores the matrix and the current values.
    void DrawPlaced();

    // The folder where textures are looked up and to which they are confined (a Windows-style or
    // POSIX path); empty means the folder 3DS under the working directory. Set before Load.
    std::string m_textureFolder;

    FILE* m_pFile = nullptr;
    Model3ds m_model;
    double m_dTransX = 0, m_dTransY = 0, m_dTransZ = 0;
    double m_dRotX = 0, m_dRotY = 0, m_dRotZ = 0;
    float m_fScale = 1.0f;
    Chunk3ds* m_pChunk;
    Chunk3ds* m_pScratchChunk;

    // Per object, the faces dropped at the end of loading because a corner named a vertex that
    // does not exist (the inspector reports them).
    std::vector<int32_t> m_droppedFaceCounts;

private:
    // Reads a chunk header; bytesRead becomes the number of header bytes actually read.
    void ReadChunkHeader(Chunk3ds& chunk);
    // Reads a zero-terminated string, at most limit bytes, keeping the first kNameSize - 1
    // characters; returns the bytes consumed.
    uint32_t ReadZeroTerminated(char* buffer, uint32_t limit);
    // The walk frame shared by the levels: reads each child of parent and hands it to handle.
    void WalkChildren(Chunk3ds& parent, const std::function<void(Chunk3ds& child, bool canNest)>& handle);
    // The three walk levels: the children of parent, each handled by the table of its level.
    void WalkSceneChunks(Model3ds& model, Chunk3ds& parent);
    void WalkObjectChunks(Model3ds& model, Object3ds& object, Chunk3ds& parent);
    void WalkMaterialChunks(Model3ds& model, Chunk3ds& parent);
    // The payload readers; each adds the bytes it consumes to chunk.bytesRead.
    void ReadVertexList(Object3ds& object, Chunk3ds& chunk);
    void ReadFaceList(Object3ds& object, Chunk3ds& chunk);
    void ReadTexCoordList(Object3ds& object, Chunk3ds& chunk);
    void ReadFaceMaterial(Model3ds& model, Object3ds& object, Chunk3ds& chunk);
    void ReadDiffuseColor(Material3ds& material, Chunk3ds& chunk);

    // One read from the file; a read that returns nothing marks the end of the file.
    uint32_t ReadBytes(void* buffer, uint32_t count);
    // Reads up to capacity bytes of the chunk's remaining payload into buffer, zero-filling the
    // rest of it, and discards whatever the capacity cannot hold.
    void ReadPayloadInto(Chunk3ds& chunk, void* buffer, uint32_t capacity, uint32_t limit);
    // Reads and discards count bytes through the scratch buffer; returns the bytes consumed.
    uint32_t Discard(uint32_t count);
    // Skips the rest of the chunk.
    void SkipChunk(Chunk3ds& chunk);
    // Mends each object after the walk: removes the faces whose corners name vertices that do
    // not exist (counting them per object), and clears hasTexture when the last material named
    // cannot own a texture slot (not found, or beyond the table).
    void FinishLoadedObjects();

    bool m_bEndOfFile = false;
    int m_nWalkDepth = 0;
    unsigned char* m_pScratch = nullptr;
};

// Deepest chunk nesting the reader walks into; deeper container chunks are skipped.
constexpr int kMaxChunkDepth = 32;
// Size of the buffer that skipped payloads pass through.
constexpr uint32_t kScratchBytes = 200000;
