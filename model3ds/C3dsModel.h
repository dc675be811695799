// The in-memory form of a 3DS model, the reader state that fills it and its placement.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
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

// What became of a material's texture (the inspector reports it).
enum class TextureState3ds {
    NotRequested,   // no object named the material (or it has no texture file)
    Loaded,         // decoded and uploaded into its slot
    NotFound,       // no such file in the texture folder (or a name that cannot name one)
    OutsideFolder,  // the name leads out of the texture folder (a symbolic link)
    Unreadable,     // found, but not a regular file or not readable
    NotPicture,     // read, but not a picture that decodes
    TooLarge,       // the file or the picture's size is beyond the limits
    NotUploaded,    // decoded, but no GL context was current to upload it
    UploadFailed,   // decoded, but the GL upload failed
};

// The texture outcome of one material, with the sizes seen on the way.
struct TextureReport3ds {
    TextureState3ds state = TextureState3ds::NotRequested;
    int64_t fileBytes = -1;  // size on disk, -1 when no file was opened
    int pictureWidth = 0, pictureHeight = 0;  // decoded size in pixels
    int textureWidth = 0, textureHeight = 0;  // size it was scaled to for the texture
    int decodes = 0;  // times the picture was decoded
};

// Limits of the reader for untrusted files: larger files are refused, further materials and
// objects are skipped with one warning.
constexpr int64_t kMaxModelFileBytes = 256ll * 1024 * 1024;
constexpr int32_t kMaxMaterials = 65536;
constexpr int32_t kMaxObjects = 65536;

// The faces of an object that share one material, drawn with one texture state: materialIndex
// and hasTexture mean what they mean in Object3ds, for these faces only.
struct FaceGroup3ds {
    int32_t materialIndex = 0;
    bool hasTexture = false;
    std::vector<int32_t> faces;  // indices into the object's faces, ascending
};

// What an object holds beyond its record: its face groups (in the order of their first face)
// and, when the file gives them, the smoothing mask of each face and the normal of each face
// corner that the masks give (three per face, in corner order).
struct FaceData3ds {
    std::vector<FaceGroup3ds> groups;
    bool hasSmoothing = false;
    std::vector<uint32_t> smoothing;
    std::vector<Vector3> cornerNormals;
};

// The texture map's tiling: texture coordinates are scaled, rotated (degrees, about the map's
// centre) and offset before they are looked up, with the texture repeating outside 0..1.
struct TextureTiling3ds {
    float uScale = 1.0f, vScale = 1.0f;
    float uOffset = 0.0f, vOffset = 0.0f;
    float rotation = 0.0f;
    bool IsIdentity() const {
        return uScale == 1.0f && vScale == 1.0f && uOffset == 0.0f && vOffset == 0.0f && rotation == 0.0f;
    }
};

// A mesh's own frame (0x4160): its X, Y and Z axes and its origin, in the file's axes.
struct MeshFrame3ds {
    bool present = false;
    float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// An object node of the keyframer at frame 0.
struct Node3ds {
    std::string name;
    std::string instanceName;
    int32_t id = 0;             // 0xB030, or the node's position among the nodes
    uint16_t parentId = 0xFFFF;  // 0xFFFF: none
    float pivot[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // angle in radians, then the axis
    float scale[3] = {1, 1, 1};
};

// One drawing of a mesh: where a node puts it, or where its vertices are.
struct Instance3ds {
    int32_t object = 0;
    int32_t node = -1;    // the node that places it; -1 for a mesh that no node names
    int32_t parent = -1;  // the node's parent node as it was taken; -1 for a root
    bool transformed = false;  // false: drawn where its vertices are
    bool mirrored = false;     // the matrix turns the faces' winding over
    std::string note;          // why a node's mesh is drawn untransformed; empty otherwise
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major, system axes
    bool hasBounds = false;
    Vector3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
};

// Limits of the keyframer for untrusted files: further nodes are skipped, and the faces drawn per
// frame over all instances are capped (further instances are skipped with one warning).
constexpr int32_t kMaxNodes = 65536;
constexpr int64_t kMaxDrawnFaces = 16000000;

// Masks around one vertex beyond this many distinct ones are not combined with each other: a
// corner then sums the faces of its own mask only, which keeps the normals linear in the faces.
constexpr int kMaxDistinctSmoothingMasks = 64;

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

    // Reads a 3DS file (a Windows-style path, relative to the working directory) and loads its
    // textures: Parse, then UploadTextures. The GL context must be current for the textures.
    bool Load(const char* path);
    // Reads the file into the records (materials, objects, normals) and shows the loader's
    // messages; makes no GL call. The textures that objects use are noted for UploadTextures.
    bool Parse(const char* path);
    // Loads each noted texture once, in the order of first use, into its material's slot.
    void UploadTextures();
    // Loads an image named by a material into a new mip-mapped texture; writes its name into slot.
    bool LoadTexture(const char* fileName, uint32_t& slot);
    // The same, telling in *report what happened (a null report is allowed).
    bool LoadTexture(const char* fileName, uint32_t& slot, TextureReport3ds* report);
    // Gives every vertex of every object its smoothed, area-weighted normal.
    void BuildVertexNormals(Model3ds& model);
    // Draws every object in the current modelview: compiled when m_bCompiledDrawing (each
    // object's groups as index ranges of its vertex buffers, made during the first frame drawn in
    // render mode, then replayed), else directly.
    void DrawObjects();
    // Drops the compiled drawing (without deleting its buffers and lists, which belong to the
    // context): the next frame compiles afresh. For an owner that changes the objects after they
    // were drawn.
    void ForgetCompiledDrawing();
    // Applies the placement, draws the objects, restores the matrix and the current values.
    // With m_bFit, the model is first scaled by FitScale() about the centre of its drawn box.
    void DrawPlaced();
    // The box of every vertex that a drawn face names, in the system's axes (after Parse, or
    // after ComputeDrawnBounds for a model filled by hand); false when nothing is drawn.
    bool DrawnBounds(Vector3& lo, Vector3& hi) const;
    void ComputeDrawnBounds();
    // The scale that makes the drawn box's largest side kFitSize; 1 when there is no box, or the
    // box is flat in every direction or not finite.
    float FitScale() const;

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
    // Per object, its name as the file gives it (code page 936 text).
    std::vector<std::string> m_objectNames;
    // Per texture slot, what became of its material's texture.
    TextureReport3ds m_textureReports[kTextureSlots];
    // Per object, its face groups and smoothing; an object without an entry (or without groups)
    // is drawn as one group with its record's material and texture flag, with vertex normals.
    std::vector<FaceData3ds> m_faceData;
    // Per material, the tiling of its texture map.
    std::vector<TextureTiling3ds> m_textureTilings;
    // Framing: the model scaled to a standard size about the centre of its drawn box.
    bool m_bFit = false;
    // Per object, its mesh frame; the keyframer's object nodes; what is drawn, in order (empty:
    // every object once where its vertices are, as for a file without a keyframer).
    std::vector<MeshFrame3ds> m_meshFrames;
    std::vector<Node3ds> m_nodes;
    std::vector<Instance3ds> m_instances;
    // Each object's face groups are compiled once (vertex and index buffers) and replayed every
    // frame; false draws the same calls directly every frame.
    bool m_bCompiledDrawing = true;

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
    // chunk can hold, then the packed entries with one bounded read. Replaces *array and *count.
    template <typename T>
    void ReadCountedArray(Chunk3ds& chunk, T*& array, int32_t& count);
    void ReadFaceMaterial(Model3ds& model, Object3ds& object, Chunk3ds& chunk);
    void ReadDiffuseColor(Material3ds& material, Chunk3ds& chunk);
    void ReadSmoothingGroups(Chunk3ds& chunk);
    // The keyframer's children; an object node's children; the first key of a track.
    void WalkKeyframerChunks(Chunk3ds& parent);
    void WalkNodeChunks(Node3ds& node, Chunk3ds& parent);
    void ReadFirstKey(Chunk3ds& chunk, float* value, int count);
    // The instances of the meshes from the nodes at frame 0 (after the faces are final).
    void BuildInstances();
    // Draws one object's face groups (from its compiled form with useCompiled).
    void DrawObject(int32_t index, bool useCompiled);
    // Object i's face groups and masks (null when it has none), and its corner normals (null when
    // it is drawn with its vertex normals); i must name an object.
    const FaceData3ds* FaceDataOf(int32_t i) const;
    const Vector3* CornerNormalsOf(int32_t i) const;
    // How a face group (null: the whole object) is drawn: its material, whether under its
    // texture (the material owns a texture slot), else its material's colour (null: white).
    struct GroupLook {
        int32_t materialIndex = -1;
        bool textured = false;
        const uint8_t* colour = nullptr;
    };
    GroupLook LookOf(const Object3ds& object, const FaceGroup3ds* group) const;
    // One float of a tiling chunk; a value that is not finite leaves the field as it was.
    void ReadTilingValue(Chunk3ds& chunk, float& field);
    // Every object's vertex normals and, where it has smoothing masks, its corner normals.
    void BuildLoadedNormals();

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

    // Shows a limit's warning once per load.
    void WarnOnce(bool& shown, const char* text);

    bool m_bEndOfFile = false;
    int m_nWalkDepth = 0;
    // Where the reads have got to in the file and how long it is; the outermost chunk that claims
    // to go on past the file's end (for the warning of a file cut short).
    uint64_t m_nFileOffset = 0;
    uint64_t m_nFileBytes = 0;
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
    // Texture slots named by some object, in the order of first use.
    std::vector<int32_t> m_textureOrder;
    bool m_bTextureNoted[kTextureSlots] = {};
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
    // The geometry calls of one face group (glBegin to glEnd); group null: all the faces. With
    // colourOnce the material colour is sent at the first corner only.
    void DrawGroupGeometry(const Object3ds& object, const FaceGroup3ds* group, const Vector3* corners,
                           bool textured, const uint8_t* colour, bool colourOnce);
    // One face group compiled: a range of its object's index buffer drawn from the object's
    // vertex buffer, or (where arrays cannot give the direct calls' result) a display list. The
    // last corner's normal and texture coordinate are set current after an array draw, as the
    // direct calls leave them.
    struct CompiledGroup {
        uint32_t list = 0;
        bool arrays = false;
        bool texCoordArray = false;
        uint32_t firstIndex = 0, indexCount = 0, minVertex = 0, maxVertex = 0;
        bool setNormal = false, setTexCoord = false;
        Vector3 lastNormal{0, 0, 0};
        Vector2 lastTexCoord{0, 0};
    };
    // One object compiled: its distinct corners (position, normal, texture coordinate) in one
    // vertex buffer, its groups' corners as indices into them in one index buffer.
    struct CompiledObject {
        bool compiled = false;
        uint32_t vertexBuffer = 0, indexBuffer = 0;
        bool normalArray = false;
        bool shortIndices = false;
        std::vector<CompiledGroup> groups;
    };
    void CompileObject(int32_t index, CompiledObject& compiled);
    // Per object, its compiled drawing; empty until the first frame drawn in render mode.
    std::vector<CompiledObject> m_compiled;
    bool m_bCompiledPrepared = false;
    bool m_bBuffersAvailable = false;
    bool m_bNodeLimitShown = false;
    bool m_bHasBounds = false;
    Vector3 m_boundsMin{0, 0, 0}, m_boundsMax{0, 0, 0};
    bool m_bMaterialLimitShown = false;
    bool m_bObjectLimitShown = false;
};

// The largest side of a framed model's box, in model units before the placement's scale.
constexpr float kFitSize = 16.0f;

// Deepest chunk nesting the reader walks into; deeper container chunks are skipped.
constexpr int kMaxChunkDepth = 32;
// Size of the buffer that skipped payloads pass through.
constexpr uint32_t kScratchBytes = 200000;
