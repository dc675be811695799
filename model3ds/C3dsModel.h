// The in-memory form of a model, whatever file it came from, and its placement.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct Vector3 {
    float x, y, z;
};

struct Vector2 {
    float u, v;
};

// Capacity of a 3DS material or file name in the file, terminator included.
constexpr int kNameSize = 255;

struct Face3ds {
    int32_t vertexIndex[3];
};

// A vertex colour: red, green, blue and alpha bytes.
struct VertexColor3ds {
    uint8_t r, g, b, a;
};

// What became of a material's texture (the inspector reports it).
enum class TextureState3ds {
    NotRequested,   // no object named the material (or it has no texture file)
    Loaded,         // decoded and uploaded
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
    int64_t fileBytes = -1;  // size on disk (or of the bytes the file holds), -1 when none was read
    int pictureWidth = 0, pictureHeight = 0;  // decoded size in pixels
    int textureWidth = 0, textureHeight = 0;  // size it was scaled to for the texture
    int decodes = 0;  // times the picture was decoded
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

// How a texture is sampled: GL wrap modes and filters (the GL enum values).
struct TextureSampler3ds {
    int32_t wrapS = 0x2901;      // GL_REPEAT
    int32_t wrapT = 0x2901;      // GL_REPEAT
    int32_t minFilter = 0x2703;  // GL_LINEAR_MIPMAP_LINEAR
    int32_t magFilter = 0x2601;  // GL_LINEAR
    bool operator==(const TextureSampler3ds& o) const {
        return wrapS == o.wrapS && wrapT == o.wrapT && minFilter == o.minFilter && magFilter == o.magFilter;
    }
};

struct Material3ds {
    std::string name;         // UTF-8
    std::string textureFile;  // UTF-8, as the file names it; empty: no texture map
    // The encoded picture itself, when the file holds it (an embedded or data: image); it is
    // decoded instead of looking textureFile up. Materials may share one.
    std::shared_ptr<const std::vector<unsigned char>> textureBytes;
    uint8_t color[3] = {0, 0, 0};
    // True when the texture is drawn multiplied by color (and by the vertex colours), as glTF's
    // base colour is its factor times its texture; false: the texture as it is, under white.
    bool colorTimesTexture = false;
    TextureTiling3ds tiling;
    TextureSampler3ds sampler;
    uint32_t texture = 0;  // GL texture name once uploaded, else 0
    TextureReport3ds textureReport;
    // True when the material names a texture (a file or bytes of its own).
    bool HasTextureMap() const { return !textureFile.empty() || textureBytes != nullptr; }
};

// The faces of an object that share one material, drawn with one texture state: materialIndex
// and hasTexture mean what they mean in Object3ds, for these faces only.
struct FaceGroup3ds {
    int32_t materialIndex = 0;
    bool hasTexture = false;
    std::vector<int32_t> faces;  // indices into the object's faces, ascending
};

// What the finishing step makes of an object's faces: its face groups (in the order of their
// first face) and, when the file gives them, the smoothing mask of each face and the normal of
// each face corner that the masks give (three per face, in corner order).
struct FaceData3ds {
    std::vector<FaceGroup3ds> groups;
    bool hasSmoothing = false;
    std::vector<uint32_t> smoothing;
    std::vector<Vector3> cornerNormals;
};

// A mesh's own frame (the 3DS mesh frame chunk): its X, Y and Z axes and its origin, in the
// file's axes.
struct MeshFrame3ds {
    bool present = false;
    float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// Marks a face of ObjectBuild3ds::faceMaterials that takes its object's material and texture
// flag.
constexpr int32_t kObjectMaterial = INT32_MIN;

// What a reader hands the finishing step about one object, in the object's record; the
// finishing step takes it and leaves it empty.
struct ObjectBuild3ds {
    // Per face, its material index (-1: none; kObjectMaterial: the object's materialIndex and
    // hasTexture); empty: every face takes the object's.
    std::vector<int32_t> faceMaterials;
    // Per face, its smoothing mask (0: flat), when the file gives masks.
    bool hasSmoothing = false;
    std::vector<uint32_t> smoothing;
    // The file's own normals: one per vertex already in the record's normals, or three per face
    // (in corner order) here; else they come from the faces.
    bool hasVertexNormals = false;
    std::vector<Vector3> cornerNormals;
};

struct Object3ds {
    std::string name;  // UTF-8
    int32_t materialIndex = 0;
    bool hasTexture = false;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;      // one per vertex once the model is finished
    std::vector<Vector2> texCoords;    // selected by vertex index; may be shorter than vertices
    std::vector<VertexColor3ds> colors;  // empty, or one per vertex
    std::vector<Face3ds> faces;
    // Its 3DS mesh frame, when the file gives one (the keyframer's nodes place the mesh by it).
    MeshFrame3ds meshFrame;
    // What the reader gives beside the faces (a material per face, masks, the file's normals),
    // for the finishing step.
    ObjectBuild3ds build;
    // Filled by the finishing step: its face groups and smoothing (without groups it is drawn as
    // one group with materialIndex and hasTexture, with vertex normals), and the faces dropped
    // because a corner named a vertex that does not exist (the inspector reports them).
    FaceData3ds faceData;
    int32_t droppedFaceCount = 0;
    int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
    int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }
    int32_t TexCoordCount() const { return static_cast<int32_t>(texCoords.size()); }
};

struct Model3ds {
    std::vector<Material3ds> materials;
    std::vector<Object3ds> objects;
    int32_t ObjectCount() const { return static_cast<int32_t>(objects.size()); }
    int32_t MaterialCount() const { return static_cast<int32_t>(materials.size()); }
};

// A message of a reader for the user: caption "Error" or "Warning", text in the program's
// narrow encoding.
struct ModelMessage {
    std::string caption;
    std::string text;
};

// What a reader gives back: whether the file was read (the model then holds it), and its
// messages in the order they arose.
struct ModelReadResult {
    bool loaded = false;
    std::vector<ModelMessage> messages;
    void Error(const std::string& text) { messages.push_back({"Error", text}); }
    void Warning(const std::string& text) { messages.push_back({"Warning", text}); }
};

// Shows a read's messages as message boxes, in order. A file may have a great deal to say (a
// library or a texture missing each time it is named): past the first kMaxModelMessageBoxes
// the rest go to standard error alone, and one last box says how many did.
constexpr size_t kMaxModelMessageBoxes = 8;
void ShowModelMessages(const ModelReadResult& result);


// Limits of the reader for untrusted files: larger files are refused, further materials and
// objects are skipped with one warning.
constexpr int64_t kMaxModelFileBytes = 256ll * 1024 * 1024;
constexpr int32_t kMaxMaterials = 65536;
constexpr int32_t kMaxObjects = 65536;

// An object node of the keyframer at frame 0.
struct Node3ds {
    std::string name;
    std::string instanceName;
    int32_t id = 0;             // 0xB030, or the node's position among the nodes of every kind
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

// The format-free model every reader fills: materials, objects, their face groups and normals,
// the instances that place them, the drawn box, the placement and the compiled drawing.
// A reader fills the records (materials, objects with their vertices, texture coordinates,
// colours and faces, names in UTF-8; optionally nodes and instances) and then calls
// FinishModel once.
class C3dsModel {
public:
    C3dsModel();
    virtual ~C3dsModel();
    C3dsModel(const C3dsModel&) = delete;
    C3dsModel& operator=(const C3dsModel&) = delete;

    // Reads a 3DS file (a Windows-style path, relative to the working directory) and loads its
    // textures: Parse, then UploadTextures. The GL context must be current for the textures.
    bool Load(const char* path);
    // Reads a 3DS file into the records (Read3dsFile) and shows its messages in message boxes;
    // makes no GL call.
    bool Parse(const char* path);
    // Loads the texture of every material that a drawn face group uses, each distinct picture
    // decoded once, in the order of m_textureOrder.
    void UploadTextures();
    // Loads an image named by a material (a UTF-8 name, looked up in the texture folder) into a
    // new mip-mapped texture; writes its name into slot.
    bool LoadTexture(const char* fileName, uint32_t& slot);
    // The same, telling in *report what happened (a null report is allowed).
    bool LoadTexture(const char* fileName, uint32_t& slot, TextureReport3ds* report);
    // The same for a material: its file or its own bytes, with its sampler.
    bool LoadMaterialTexture(Material3ds& material);
    // Gives every vertex of every object its smoothed, area-weighted normal.
    void BuildVertexNormals(Model3ds& model);

    // The finishing step every reader calls once after filling the records (each object's build
    // among them): faces naming missing vertices are dropped (counted per object), face groups
    // are made by material, normals are computed where the file gave none (by smoothing masks
    // where it gave masks), each object's build is emptied, placeInstances (when given) fills
    // m_instances from the final faces, and the drawn box is computed.
    void FinishModel(const std::function<void(C3dsModel&)>& placeInstances = nullptr);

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
    // The instances of the meshes from the 3DS keyframer's nodes at frame 0 (after the faces are
    // final); warnings go to messages.
    void BuildInstances(std::vector<ModelMessage>* messages = nullptr);

    // The folder where textures are looked up and to which they are confined (a Windows-style or
    // POSIX path); empty means the folder 3DS under the working directory. Set before Load.
    std::string m_textureFolder;

    Model3ds m_model;
    double m_dTransX = 0, m_dTransY = 0, m_dTransZ = 0;
    double m_dRotX = 0, m_dRotY = 0, m_dRotZ = 0;
    float m_fScale = 1.0f;

    // Framing: the model scaled to a standard size about the centre of its drawn box.
    bool m_bFit = false;
    // The nodes of the file's node tree (the 3DS keyframer's object nodes, a glTF scene's
    // nodes); what is drawn, in order (empty: every object once where its vertices are).
    std::vector<Node3ds> m_nodes;
    std::vector<Instance3ds> m_instances;
    // Materials whose texture is to be loaded, in the order of first use (a reader may note
    // them; FinishModel adds those of every textured face group not yet noted).
    std::vector<int32_t> m_textureOrder;
    // Each object's face groups are compiled once (vertex and index buffers) and replayed every
    // frame; false draws the same calls directly every frame.
    bool m_bCompiledDrawing = true;

private:
    // Draws one object's face groups (from its compiled form with useCompiled).
    void DrawObject(int32_t index, bool useCompiled);
    // Object i's face groups and masks (null when it has none), and its corner normals (null when
    // it is drawn with its vertex normals); i must name an object.
    const FaceData3ds* FaceDataOf(int32_t i) const;
    const Vector3* CornerNormalsOf(int32_t i) const;
    // How a face group (null: the whole object) is drawn: its material, whether under its
    // texture, and the colour of its corners (null: white): its material's colour, or for a
    // textured group the colour its texture is multiplied by where the material asks for it.
    struct GroupLook {
        int32_t materialIndex = -1;
        bool textured = false;
        const uint8_t* colour = nullptr;
    };
    GroupLook LookOf(const Object3ds& object, const FaceGroup3ds* group) const;
    // The generic half of finishing: dropped faces, face groups, normals.
    void FinishObjects();
    void BuildLoadedNormals();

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
        bool colorArray = false;
        uint32_t firstIndex = 0, indexCount = 0, minVertex = 0, maxVertex = 0;
        bool setNormal = false, setTexCoord = false, setColor = false;
        Vector3 lastNormal{0, 0, 0};
        Vector2 lastTexCoord{0, 0};
        uint8_t lastColor[4] = {0, 0, 0, 0};
    };
    // One object compiled: its distinct corners (position, normal, texture coordinate, and its
    // vertex colour where it has vertex colours) in one vertex buffer, its groups' corners as
    // indices into them in one index buffer.
    struct CompiledObject {
        bool compiled = false;
        uint32_t vertexBuffer = 0, indexBuffer = 0;
        bool colourInBuffer = false;
        bool normalArray = false;
        bool shortIndices = false;
        std::vector<CompiledGroup> groups;
    };
    void CompileObject(int32_t index, CompiledObject& compiled);
    // Per object, its compiled drawing; empty until the first frame drawn in render mode.
    std::vector<CompiledObject> m_compiled;
    bool m_bCompiledPrepared = false;
    bool m_bBuffersAvailable = false;
    bool m_bHasBounds = false;
    Vector3 m_boundsMin{0, 0, 0}, m_boundsMax{0, 0, 0};
};

// Reads a 3DS file (a Windows-style path) into an empty model and finishes it; makes no GL call.
// The reader's state lives only while it reads; *primary (when given) receives its record of the
// primary chunk as the walk left it (the bytes it accounted for).
ModelReadResult Read3dsFile(const char* path, C3dsModel& model, Chunk3ds* primary = nullptr);

// The largest side of a framed model's box, in model units before the placement's scale.
constexpr float kFitSize = 16.0f;

// Deepest chunk nesting the reader walks into; deeper container chunks are skipped.
constexpr int kMaxChunkDepth = 32;
// Size of the buffer that skipped payloads pass through.
constexpr uint32_t kScratchBytes = 200000;
