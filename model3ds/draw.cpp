// Model drawing: every object (once, or once per keyframer instance) as face groups, each
// textured or in its material's colour, compiled once into buffers or lists and replayed; the
// placed model with translation, scale, rotations and framing; the box of what is drawn.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/gl_functions.h"
#include "platform/wingl.h"

namespace {

// Turns a client array on or off where it is not already as wanted; on follows its state.
void SetClientArray(GLenum array, bool wanted, bool* on) {
    if (wanted == *on) return;
    if (wanted)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    *on = wanted;
}

// True when all three corners of the face index the object's vertices.
bool FaceIsValid(const Face3ds& face, int32_t nVertexCount) {
    for (int k = 0; k < 3; ++k) {
        if (face.vertexIndex[k] < 0 || face.vertexIndex[k] >= nVertexCount) return false;
    }
    return true;
}

// A corner's colour: its vertex colour, times the material colour where one is given.
struct Colour4 {
    uint8_t c[4];
};
Colour4 CornerColour(const VertexColor3ds& v, const uint8_t* material) {
    if (!material) return Colour4{{v.r, v.g, v.b, v.a}};
    auto times = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    return Colour4{{times(v.r, material[0]), times(v.g, material[1]), times(v.b, material[2]), v.a}};
}

// Four floats, or four 32-bit words, in one register.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));
static_assert(sizeof(Vector3) == 12, "vertices are three packed floats");

// Vertex i as x, y, z and a fourth lane. Where another vertex follows, the fourth lane is its x
// (one load of sixteen bytes); the last vertex is loaded by parts, with a zero there.
inline Lanes4 LoadPoint(const Vector3* vertices, uint32_t i, uint32_t vertexCount) {
    Lanes4 p;
    if (i + 1 < vertexCount) {
        std::memcpy(&p, &vertices[i], sizeof p);
    } else {
        p = Lanes4{vertices[i].x, vertices[i].y, vertices[i].z, 0.0f};
    }
    return p;
}

// Whether, in each of the three components, some vertex holds +0 and some vertex holds -0.
void ZerosOfBothSigns(const Vector3* vertices, uint32_t vertexCount, bool both[3]) {
    // The components as one run of words, four vertices (twelve words, three registers) a step:
    // word j of the run belongs to component j % 3.
    const unsigned char* run = reinterpret_cast<const unsigned char*>(vertices);
    const size_t words = static_cast<size_t>(vertexCount) * 3;
    const Words4 zero = {0, 0, 0, 0}, minus = {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u};
    Words4 plus0 = zero, plus1 = zero, plus2 = zero, minus0 = zero, minus1 = zero, minus2 = zero;
    size_t j = 0;
    for (; j + 12 <= words; j += 12) {
        Words4 w0, w1, w2;
        std::memcpy(&w0, run + 4 * j, sizeof w0);
        std::memcpy(&w1, run + 4 * j + 16, sizeof w1);
        std::memcpy(&w2, run + 4 * j + 32, sizeof w2);
        plus0 |= w0 == zero;
        plus1 |= w1 == zero;
        plus2 |= w2 == zero;
        minus0 |= w0 == minus;
        minus1 |= w1 == minus;
        minus2 |= w2 == minus;
    }
    bool plus[3] = {false, false, false}, minusSeen[3] = {false, false, false};
    for (int lane = 0; lane < 4; ++lane) {
        plus[lane % 3] |= plus0[lane] != 0;
        plus[(lane + 4) % 3] |= plus1[lane] != 0;
        plus[(lane + 8) % 3] |= plus2[lane] != 0;
        minusSeen[lane % 3] |= minus0[lane] != 0;
        minusSeen[(lane + 4) % 3] |= minus1[lane] != 0;
        minusSeen[(lane + 8) % 3] |= minus2[lane] != 0;
    }
    for (; j < words; ++j) {
        uint32_t w;
        std::memcpy(&w, run + 4 * j, sizeof w);
        plus[j % 3] |= w == 0u;
        minusSeen[j % 3] |= w == 0x80000000u;
    }
    for (int k = 0; k < 3; ++k) both[k] = plus[k] && minusSeen[k];
}

// The box of the corners of the object's drawn faces (those whose three corners exist), in one
// quick pass that takes the corners in any order and as often as the faces name them. That box
// is the one of each named vertex taken once in the order the faces first name it, except where
// a corner is not finite (the ordered walk leaves such points out one by one) or where a side of
// the box is a zero that zeros of both signs reach (the order then picks the sign): in those cases
// it gives false and leaves the box to the ordered walk. Otherwise *any tells whether there is a
// corner at all, and lo and hi hold the box when there is.
bool QuickCornerBox(const Object3ds& object, Vector3& lo, Vector3& hi, bool& any) {
    const Vector3* vertices = object.vertices.data();
    const uint32_t vertexCount = static_cast<uint32_t>(object.vertices.size());
    const Lanes4 above = {INFINITY, INFINITY, INFINITY, INFINITY};
    const Lanes4 below = -above;
    // One box and one sum per corner of a face, so that no chain of comparisons waits on another;
    // the sums of p - p stay zero while every point is finite and are not a number after any
    // other. The fourth lanes carry whatever follows a vertex and are never read.
    Lanes4 lo0 = above, lo1 = above, lo2 = above, hi0 = below, hi1 = below, hi2 = below;
    Lanes4 check0 = {0, 0, 0, 0}, check1 = check0, check2 = check0;
    bool anyFace = false;
    const Face3ds* end = object.faces.data() + object.faces.size();
    for (const Face3ds* f = object.faces.data(); f != end; ++f) {
        const uint32_t i0 = static_cast<uint32_t>(f->vertexIndex[0]), i1 = static_cast<uint32_t>(f->vertexIndex[1]),
                       i2 = static_cast<uint32_t>(f->vertexIndex[2]);
        if ((i0 >= vertexCount) | (i1 >= vertexCount) | (i2 >= vertexCount)) continue;
        anyFace = true;
        const Lanes4 a = LoadPoint(vertices, i0, vertexCount);
        const Lanes4 b = LoadPoint(vertices, i1, vertexCount);
        const Lanes4 c = LoadPoint(vertices, i2, vertexCount);
        lo0 = a < lo0 ? a : lo0;
        hi0 = a > hi0 ? a : hi0;
        check0 += a - a;
        lo1 = b < lo1 ? b : lo1;
        hi1 = b > hi1 ? b : hi1;
        check1 += b - b;
        lo2 = c < lo2 ? c : lo2;
        hi2 = c > hi2 ? c : hi2;
        check2 += c - c;
    }
    const Lanes4 check = check0 + check1 + check2;
    if (!(check[0] == 0.0f && check[1] == 0.0f && check[2] == 0.0f)) return false;
    any = anyFace;
    if (!anyFace) return true;
    lo0 = lo1 < lo0 ? lo1 : lo0;
    lo0 = lo2 < lo0 ? lo2 : lo0;
    hi0 = hi1 > hi0 ? hi1 : hi0;
    hi0 = hi2 > hi0 ? hi2 : hi0;
    lo = Vector3{lo0[0], lo0[1], lo0[2]};
    hi = Vector3{hi0[0], hi0[1], hi0[2]};
    // Equal finite values have equal bits, but for the two zeros: where a side is at zero, the
    // vertices (named or not) are checked for zeros of both signs there.
    bool zeroSide = false;
    for (int k = 0; k < 3; ++k) zeroSide |= lo0[k] == 0.0f || hi0[k] == 0.0f;
    if (!zeroSide) return true;
    bool both[3];
    ZerosOfBothSigns(vertices, vertexCount, both);
    for (int k = 0; k < 3; ++k)
        if ((lo0[k] == 0.0f || hi0[k] == 0.0f) && both[k]) return false;
    return true;
}

}  // namespace

// The corners of the group's faces in face order: normal (the corner's own where the object has
// smoothing masks), then texture coordinate or colour, then position; faces with a corner out of
// range are skipped.
void C3dsModel::DrawGroupGeometry(const Object3ds& object, const FaceGroup3ds* group, const Vector3* corners,
                                  bool textured, const uint8_t* colour, bool colourOnce) {
    bool colourSent = false;
    glBegin(GL_TRIANGLES);
    const bool vertexColours = !object.colors.empty();
    if (!object.faces.empty() && !object.vertices.empty()) {
        const int32_t faceCount = group ? static_cast<int32_t>(group->faces.size()) : object.FaceCount();
        for (int32_t n = 0; n < faceCount; ++n) {
            const int32_t f = group ? group->faces[static_cast<size_t>(n)] : n;
            if (f < 0 || f >= object.FaceCount()) continue;
            const Face3ds& face = object.faces[static_cast<size_t>(f)];
            if (!FaceIsValid(face, object.VertexCount())) continue;
            for (int k = 0; k < 3; ++k) {
                int32_t v = face.vertexIndex[k];
                if (corners) {
                    const Vector3& c = corners[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)];
                    glNormal3f(c.x, c.y, c.z);
                } else if (v < static_cast<int32_t>(object.normals.size())) {
                    const Vector3& nv = object.normals[static_cast<size_t>(v)];
                    glNormal3f(nv.x, nv.y, nv.z);
                }
                if (vertexColours && v < static_cast<int32_t>(object.colors.size())) {
                    const Colour4 c = CornerColour(object.colors[static_cast<size_t>(v)], colour);
                    glColor4ub(c.c[0], c.c[1], c.c[2], c.c[3]);
                }
                if (textured) {
                    if (v < object.TexCoordCount()) {
                        const Vector2& t = object.texCoords[static_cast<size_t>(v)];
                        glTexCoord2f(t.u, t.v);
                    }
                } else if (vertexColours) {
                } else if (colour && !(colourOnce && colourSent)) {
                    glColor3ub(colour[0], colour[1], colour[2]);
                    colourSent = true;
                }
                const Vector3& p = object.vertices[static_cast<size_t>(v)];
                glVertex3f(p.x, p.y, p.z);
            }
        }
    }
    glEnd();
}

void C3dsModel::ForgetCompiledDrawing() {
    m_compiled.clear();
    m_bCompiledPrepared = false;
}

namespace {


// A corner as an array draw sends it; corners equal in every byte are one vertex.
struct CornerVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
    // The colour as floats, as the GL makes glColor4ub's bytes (c / 255): arrays of bytes may be
    // turned into floats another way and round a pixel otherwise.
    float color[4];
};
static_assert(sizeof(CornerVertex) == 48, "packed corner");

// A corner of an object without vertex colours, as its vertex buffer holds it: the same floats
// without the colour, two thirds of the size.
struct PlainCornerVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
};
static_assert(sizeof(PlainCornerVertex) == 32, "packed plain corner");
static_assert(offsetof(PlainCornerVertex, position) == offsetof(CornerVertex, position) &&
                  offsetof(PlainCornerVertex, normal) == offsetof(CornerVertex, normal) &&
                  offsetof(PlainCornerVertex, texCoord) == offsetof(CornerVertex, texCoord),
              "the plain corner is the corner's first part");

struct CornerKey {
    int32_t vertex;
    uint32_t normal[3];
    uint32_t colour;
    bool operator==(const CornerKey& o) const {
        return vertex == o.vertex && normal[0] == o.normal[0] && normal[1] == o.normal[1] && normal[2] == o.normal[2] &&
               colour == o.colour;
    }
};

struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.vertex) * 0x9E3779B97F4A7C15ull;
        for (uint32_t n : k.normal) h = (h ^ n) * 0xFF51AFD7ED558CCDull;
        h = (h ^ k.colour) * 0xFF51AFD7ED558CCDull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

const FaceData3ds* C3dsModel::FaceDataOf(int32_t i) const {
    return i >= 0 && i < m_model.ObjectCount() ? &m_model.objects[static_cast<size_t>(i)].faceData : nullptr;
}

const Vector3* C3dsModel::CornerNormalsOf(int32_t i) const {
    const FaceData3ds* data = FaceDataOf(i);
    const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
    return data && !data->cornerNormals.empty() && data->cornerNormals.size() >= object.faces.size() * 3
               ? data->cornerNormals.data()
               : nullptr;
}

C3dsModel::GroupLook C3dsModel::LookOf(const Object3ds& object, const FaceGroup3ds* group) const {
    GroupLook look;
    look.materialIndex = group ? group->materialIndex : object.materialIndex;
    const bool hasTexture = group ? group->hasTexture : object.hasTexture;
    const int32_t nMaterials = static_cast<int32_t>(m_model.materials.size());
    look.textured = hasTexture && look.materialIndex >= 0 && look.materialIndex < nMaterials;
    if (look.materialIndex >= 0 && look.materialIndex < nMaterials) {
        const Material3ds& material = m_model.materials[static_cast<size_t>(look.materialIndex)];
        if (!look.textured || material.colorTimesTexture) look.colour = material.color;
    }
    return look;
}

// The object's groups as ranges of one index buffer into its distinct corners. A corner is its
// vertex's position and texture coordinate with its own normal (the corner normal where the
// object has smoothing masks, else the vertex normal), so corners that share all three are one
// vertex: shaded once where the renderer caches shaded vertices. A textured group with a corner
// beyond the texture coordinates keeps the texture coordinate of the corner before it when drawn
// directly, which arrays cannot repeat: such a group is compiled into a display list of the
// direct calls instead, as is every group when the context has no buffer objects.
void C3dsModel::CompileObject(int32_t i, CompiledObject& compiled) {
    compiled.compiled = true;
    const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
    const FaceData3ds* data = FaceDataOf(i);
    const Vector3* corners = CornerNormalsOf(i);
    const size_t groupCount = data && !data->groups.empty() ? data->groups.size() : 1;
    compiled.groups.assign(groupCount, CompiledGroup{});
    compiled.normalArray = corners || !object.normals.empty();
    const bool vertexColours = !object.colors.empty();

    std::vector<CornerVertex> vertices;
    std::vector<uint32_t> indices;
    std::unordered_map<CornerKey, uint32_t, CornerKeyHash> seen;
    const bool arraysPossible = m_bBuffersAvailable && !object.faces.empty() && !object.vertices.empty();
    for (size_t g = 0; g < groupCount; ++g) {
        CompiledGroup& out = compiled.groups[g];
        const FaceGroup3ds* group = data && !data->groups.empty() ? &data->groups[g] : nullptr;
        const GroupLook look = LookOf(object, group);
        const int32_t faceCount = object.faces.empty() || object.vertices.empty() ? 0
                                  : group ? static_cast<int32_t>(group->faces.size())
                                          : object.FaceCount();
        out.texCoordArray = look.textured && !object.texCoords.empty();
        out.colorArray = vertexColours;
        bool arrays = arraysPossible;
        const size_t firstIndex = indices.size();
        uint32_t lo = UINT32_MAX, hi = 0;
        for (int32_t n = 0; n < faceCount && arrays; ++n) {
            const int32_t f = group ? group->faces[static_cast<size_t>(n)] : n;
            if (f < 0 || f >= object.FaceCount()) continue;
            const Face3ds& face = object.faces[static_cast<size_t>(f)];
            if (!FaceIsValid(face, object.VertexCount())) continue;
            for (int k = 0; k < 3 && arrays; ++k) {
                const int32_t v = face.vertexIndex[k];
                if (out.texCoordArray && v >= object.TexCoordCount()) {
                    arrays = false;
                    break;
                }
                CornerVertex c{};
                const Vector3& p = object.vertices[static_cast<size_t>(v)];
                c.position[0] = p.x, c.position[1] = p.y, c.position[2] = p.z;
                const Vector3* nv = corners ? &corners[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)]
                                    : v < static_cast<int32_t>(object.normals.size()) ? &object.normals[static_cast<size_t>(v)]
                                                                                       : nullptr;
                if (nv) c.normal[0] = nv->x, c.normal[1] = nv->y, c.normal[2] = nv->z;
                if (v < object.TexCoordCount())
                    c.texCoord[0] = object.texCoords[static_cast<size_t>(v)].u,
                    c.texCoord[1] = object.texCoords[static_cast<size_t>(v)].v;
                uint32_t colourBits = 0;
                if (vertexColours) {
                    const Colour4 colour = CornerColour(object.colors[static_cast<size_t>(v)], look.colour);
                    for (int k = 0; k < 4; ++k) c.color[k] = colour.c[k] / 255.0f;
                    std::memcpy(&colourBits, colour.c, 4);
                    std::memcpy(out.lastColor, colour.c, 4);
                }
                const CornerKey key{v, {Bits(c.normal[0]), Bits(c.normal[1]), Bits(c.normal[2])}, colourBits};
                auto found = seen.emplace(key, static_cast<uint32_t>(vertices.size()));
                if (found.second) vertices.push_back(c);
                const uint32_t index = found.first->second;
                indices.push_back(index);
                lo = std::min(lo, index);
                hi = std::max(hi, index);
                out.setNormal = nv != nullptr;
                if (nv) out.lastNormal = *nv;
                out.setTexCoord = out.texCoordArray;
                if (out.texCoordArray) out.lastTexCoord = object.texCoords[static_cast<size_t>(v)];
                out.setColor = vertexColours;
            }
        }
        if (arrays) {
            out.arrays = true;
            out.firstIndex = static_cast<uint32_t>(firstIndex);
            out.indexCount = static_cast<uint32_t>(indices.size() - firstIndex);
            out.minVertex = out.indexCount ? lo : 0;
            out.maxVertex = out.indexCount ? hi : 0;
        } else {
            indices.resize(firstIndex);
            out.setNormal = out.setTexCoord = out.setColor = false;
            // Every corner of a group has the same colour: a list keeps it once, at the first
            // corner, which leaves the same current colour and the same picture.
            out.list = glGenLists(1);
            if (out.list != 0) {
                glNewList(out.list, GL_COMPILE);
                DrawGroupGeometry(object, group, corners, look.textured, look.colour, true);
                glEndList();
            }
        }
    }
    if (indices.empty()) return;
    compiled.shortIndices = vertices.size() <= 65536;
    GLuint names[2] = {0, 0};
    CurrentGLFunctions().genBuffers(2, names);
    compiled.vertexBuffer = names[0];
    compiled.indexBuffer = names[1];
    CurrentGLFunctions().bindBuffer(GL_ARRAY_BUFFER, compiled.vertexBuffer);
    compiled.colourInBuffer = vertexColours;
    if (vertexColours) {
        CurrentGLFunctions().bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(CornerVertex)),
                                        vertices.data(), GL_STATIC_DRAW);
    } else {
        std::vector<PlainCornerVertex> plain(vertices.size());
        for (size_t v = 0; v < vertices.size(); ++v) std::memcpy(&plain[v], &vertices[v], sizeof(PlainCornerVertex));
        CurrentGLFunctions().bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(plain.size() * sizeof(PlainCornerVertex)),
                                        plain.data(), GL_STATIC_DRAW);
    }
    CurrentGLFunctions().bindBuffer(GL_ELEMENT_ARRAY_BUFFER, compiled.indexBuffer);
    if (compiled.shortIndices) {
        const std::vector<uint16_t> shorts(indices.begin(), indices.end());
        CurrentGLFunctions().bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shorts.size() * sizeof(uint16_t)),
                             shorts.data(), GL_STATIC_DRAW);
    } else {
        CurrentGLFunctions().bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                             indices.data(), GL_STATIC_DRAW);
    }
}

// Objects in list order, each as its face groups (an object without groups is one group with
// its record's material and texture flag). A textured group is drawn under its texture, white
// or in its material's colour where the material multiplies its texture by it (and by the vertex
// colours where the object has them), through its material's tiling when it has one; any other
// group in its material's colour per corner, or white without a material. Indices are checked: a face with a corner out of range is
// skipped, a corner without a texture coordinate gets none, and a group whose material owns no
// texture slot is drawn as an untextured one. Corner normals, where the object has smoothing
// masks, replace the vertex normals. The texture and colour set-up runs every frame; each
// group's geometry comes from its compiled form once compiled.
void C3dsModel::DrawObjects() {
    // NOTE: Mesa's llvmpipe crashes when a display list is called in feedback or selection mode:
    // compiled drawing runs in render mode only; other modes draw directly.
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    const bool useCompiled = m_bCompiledDrawing && renderMode == GL_RENDER;
    if (useCompiled && !m_bCompiledPrepared) {
        m_bBuffersAvailable = CurrentGLFunctions().bBufferObjects;
        m_compiled.assign(m_model.objects.size(), CompiledObject{});
        m_bCompiledPrepared = true;
    }
    // The arrays and buffer bindings of compiled drawing are the client's state: kept as found.
    if (useCompiled) glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (m_instances.empty()) {
        for (int32_t i = 0; i < m_model.ObjectCount(); ++i) DrawObject(i, useCompiled);
    } else {
        // Each instance draws its mesh's shared data under its own matrix; a mirroring matrix
        // turns the winding over, so the front faces are the clockwise ones while it is drawn.
        for (const Instance3ds& instance : m_instances) {
            if (instance.object < 0 || static_cast<size_t>(instance.object) >= m_model.objects.size()) continue;
            if (!instance.transformed) {
                DrawObject(instance.object, useCompiled);
                continue;
            }
            GLint frontFace = GL_CCW;
            if (instance.mirrored) {
                glGetIntegerv(GL_FRONT_FACE, &frontFace);
                glFrontFace(frontFace == GL_CCW ? GL_CW : GL_CCW);
            }
            glPushMatrix();
            glMultMatrixf(instance.matrix);
            DrawObject(instance.object, useCompiled);
            glPopMatrix();
            if (instance.mirrored) glFrontFace(static_cast<GLenum>(frontFace));
        }
    }
    if (useCompiled) glPopClientAttrib();
}

void C3dsModel::DrawObject(int32_t i, bool useCompiled) {
    const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
    const FaceData3ds* data = FaceDataOf(i);
    const Vector3* corners = CornerNormalsOf(i);
    const size_t groupCount = data && !data->groups.empty() ? data->groups.size() : 1;
    CompiledObject* compiled = useCompiled && static_cast<size_t>(i) < m_compiled.size() ? &m_compiled[static_cast<size_t>(i)] : nullptr;
    if (compiled && !compiled->compiled) CompileObject(i, *compiled);
    if (compiled && compiled->groups.size() != groupCount) compiled = nullptr;
    if (compiled && compiled->vertexBuffer != 0) {
        // Interleaved corners: position, normal, texture coordinate, and the colour where the
        // object has vertex colours.
        const GLsizei stride = compiled->colourInBuffer ? sizeof(CornerVertex) : sizeof(PlainCornerVertex);
        CurrentGLFunctions().bindBuffer(GL_ARRAY_BUFFER, compiled->vertexBuffer);
        CurrentGLFunctions().bindBuffer(GL_ELEMENT_ARRAY_BUFFER, compiled->indexBuffer);
        glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(CornerVertex, position)));
        glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(CornerVertex, normal)));
        glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(CornerVertex, texCoord)));
        if (compiled->colourInBuffer)
            glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(CornerVertex, color)));
        glEnableClientState(GL_VERTEX_ARRAY);
        if (compiled->normalArray)
            glEnableClientState(GL_NORMAL_ARRAY);
        else
            glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    bool texCoordArrayOn = false;
    bool colorArrayOn = false;
    for (size_t g = 0; g < groupCount; ++g) {
        const FaceGroup3ds* group = data && !data->groups.empty() ? &data->groups[g] : nullptr;
        const GroupLook look = LookOf(object, group);
        const int32_t materialIndex = look.materialIndex;
        const bool bTextured = look.textured;
        const Material3ds* material = bTextured ? &m_model.materials[static_cast<size_t>(materialIndex)] : nullptr;
        const TextureTiling3ds* tiling = material && !material->tiling.IsIdentity() ? &material->tiling : nullptr;
        // The texture is multiplied by the current colour: white shows it as it is, a tint
        // (the material's colour, where it asks for one) tints it.
        const uint8_t* pColour = look.colour;
        if (bTextured) {
            glEnable(GL_TEXTURE_2D);
            if (pColour)
                glColor3ub(pColour[0], pColour[1], pColour[2]);
            else
                glColor3ub(255, 255, 255);
            glBindTexture(GL_TEXTURE_2D, material->texture);
        } else {
            glDisable(GL_TEXTURE_2D);
            glColor3ub(255, 255, 255);
        }
        GLint matrixMode = GL_MODELVIEW;
        if (tiling) {
            // Scale, then turn about the map's centre, then offset; the texture repeats (its wrap mode).
            glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glTranslatef(tiling->uOffset, tiling->vOffset, 0.0f);
            glTranslatef(0.5f, 0.5f, 0.0f);
            glRotatef(tiling->rotation, 0.0f, 0.0f, 1.0f);
            glTranslatef(-0.5f, -0.5f, 0.0f);
            glScalef(tiling->uScale, tiling->vScale, 1.0f);
        }

        const CompiledGroup* cg = compiled ? &compiled->groups[g] : nullptr;
        if (cg && cg->arrays) {
            if (cg->indexCount > 0) {
                // Every corner of a group has the same colour: it is set once, before the draw.
                if (pColour && !cg->colorArray) glColor3ub(pColour[0], pColour[1], pColour[2]);
                SetClientArray(GL_COLOR_ARRAY, cg->colorArray, &colorArrayOn);
                SetClientArray(GL_TEXTURE_COORD_ARRAY, cg->texCoordArray, &texCoordArrayOn);
                const size_t size = compiled->shortIndices ? sizeof(uint16_t) : sizeof(uint32_t);
                CurrentGLFunctions().drawRangeElements(GL_TRIANGLES, cg->minVertex, cg->maxVertex,
                                            static_cast<GLsizei>(cg->indexCount),
                                            compiled->shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                            reinterpret_cast<const void*>(cg->firstIndex * size));
            }
            // The current normal and texture coordinate the direct calls leave behind.
            if (cg->setNormal) glNormal3f(cg->lastNormal.x, cg->lastNormal.y, cg->lastNormal.z);
            if (cg->setTexCoord) glTexCoord2f(cg->lastTexCoord.u, cg->lastTexCoord.v);
            if (cg->setColor) glColor4ub(cg->lastColor[0], cg->lastColor[1], cg->lastColor[2], cg->lastColor[3]);
        } else if (cg && cg->list != 0) {
            glCallList(cg->list);
        } else {
            DrawGroupGeometry(object, group, corners, bTextured, pColour, false);
        }
        if (tiling) {
            glPopMatrix();
            glMatrixMode(static_cast<GLenum>(matrixMode));
        }
    }
}

// Translation, uniform scale, a constant 1 degree about x, then the x, z and y angles; the
// matrix and the current colour, normal and texture coordinate are restored afterwards. A framed
// model is scaled about its box's centre inside the rotations, so it spins where it did; its
// normals are renormalised, since the scale would otherwise shrink or stretch them.
void C3dsModel::DrawPlaced() {
    glPushAttrib(GL_CURRENT_BIT);
    glPushMatrix();
    glTranslatef(static_cast<float>(m_dTransX), static_cast<float>(m_dTransY),
                 static_cast<float>(m_dTransZ));
    glScalef(m_fScale, m_fScale, m_fScale);
    glRotatef(1.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(m_dRotX), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(m_dRotZ), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(m_dRotY), 0.0f, 1.0f, 0.0f);
    const bool bFit = m_bFit && m_bHasBounds;
    if (bFit) {
        const float k = FitScale();
        glPushAttrib(GL_TRANSFORM_BIT);
        glEnable(GL_NORMALIZE);
        glScalef(k, k, k);
        glTranslatef(-0.5f * (m_boundsMin.x + m_boundsMax.x), -0.5f * (m_boundsMin.y + m_boundsMax.y),
                     -0.5f * (m_boundsMin.z + m_boundsMax.z));
    }
    DrawObjects();
    if (bFit) glPopAttrib();
    glPopMatrix();
    glPopAttrib();
}

bool C3dsModel::DrawnBounds(Vector3& lo, Vector3& hi) const {
    lo = m_boundsMin;
    hi = m_boundsMax;
    return m_bHasBounds;
}

// Over the faces that drawing keeps (every corner in range) of every object, as each instance
// places it; vertices that are not finite are left out, so the box never carries NaN or infinity
// to the GL. Each instance keeps its own box.
void C3dsModel::ComputeDrawnBounds() {
    // Per component the lesser and the greater: the points are finite, so plain comparisons give
    // what the fmin and fmax calls gave here, zero signs included (a tie takes the new value for
    // the lower corner and keeps the box's own for the upper).
    auto Lower = [](const Vector3& a, const Vector3& b) {
        return Vector3{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    };
    auto Upper = [](const Vector3& a, const Vector3& b) {
        return Vector3{b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z};
    };
    m_bHasBounds = false;
    Vector3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    // A point into a box (the first point is the box); points that are not finite are left out.
    auto addPoint = [&](const Vector3& p, Vector3& blo, Vector3& bhi, bool& any) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        blo = any ? Lower(blo, p) : p;
        bhi = any ? Upper(bhi, p) : p;
        any = true;
    };
    auto merge = [&](const Vector3& blo, const Vector3& bhi) {
        lo = Lower(lo, blo);
        hi = Upper(hi, bhi);
        m_bHasBounds = true;
    };
    // Per object, the vertices its drawn faces name, each once, in the order the faces first name
    // them: without instances each goes straight into its object's box (which the quick pass over
    // the corners gives in one go wherever the order cannot show); with instances they are kept,
    // since each instance transforms only these.
    const bool untransformed = m_instances.empty();
    std::vector<std::vector<int32_t>> used(m_model.objects.size());
    std::vector<char> seen;
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        const Object3ds& object = m_model.objects[i];
        if (object.faces.empty() || object.vertices.empty()) continue;
        if (untransformed) {
            Vector3 boxLo, boxHi;
            bool any = false;
            if (QuickCornerBox(object, boxLo, boxHi, any)) {
                if (any) merge(boxLo, boxHi);
                continue;
            }
        }
        seen.assign(object.vertices.size(), 0);
        if (!untransformed) used[i].reserve(object.vertices.size());
        Vector3 boxLo{INFINITY, INFINITY, INFINITY}, boxHi{-INFINITY, -INFINITY, -INFINITY};
        bool any = false;
        const uint32_t vertexCount = static_cast<uint32_t>(object.vertices.size());
        // Plain pointers taken once: the marks are bytes, which the compiler must otherwise
        // assume may change the arrays' bounds.
        const Vector3* vertices = object.vertices.data();
        char* marks = seen.data();
        const Face3ds* end = object.faces.data() + object.faces.size();
        for (const Face3ds* f = object.faces.data(); f != end; ++f) {
            const Face3ds& face = *f;
            // The same test as FaceIsValid, without a branch per corner.
            if ((static_cast<uint32_t>(face.vertexIndex[0]) >= vertexCount) |
                (static_cast<uint32_t>(face.vertexIndex[1]) >= vertexCount) |
                (static_cast<uint32_t>(face.vertexIndex[2]) >= vertexCount))
                continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = face.vertexIndex[k];
                if (marks[v]) continue;
                marks[v] = 1;
                if (untransformed) {
                    // addPoint without a branch: the box starts empty (infinite bounds, which
                    // every finite point replaces), and a point that is not finite compares the
                    // box with itself, which leaves it as it is.
                    const Vector3& p = vertices[v];
                    const bool finite = (p.x - p.x == 0.0f) & (p.y - p.y == 0.0f) & (p.z - p.z == 0.0f);
                    boxLo = Lower(boxLo, finite ? p : boxLo);
                    boxHi = Upper(boxHi, finite ? p : boxHi);
                    any |= finite;
                } else {
                    used[i].push_back(v);
                }
            }
        }
        if (untransformed && any) merge(boxLo, boxHi);
    }
    auto boxOf = [&](int32_t i, const float* matrix, Vector3& blo, Vector3& bhi) {
        bool any = false;
        const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
        for (int32_t v : used[static_cast<size_t>(i)]) {
            Vector3 p = object.vertices[static_cast<size_t>(v)];
            if (matrix) {
                const Vector3 q = p;
                p = Vector3{matrix[0] * q.x + matrix[4] * q.y + matrix[8] * q.z + matrix[12],
                            matrix[1] * q.x + matrix[5] * q.y + matrix[9] * q.z + matrix[13],
                            matrix[2] * q.x + matrix[6] * q.y + matrix[10] * q.z + matrix[14]};
            }
            addPoint(p, blo, bhi, any);
        }
        return any;
    };
    for (Instance3ds& instance : m_instances) {
        if (instance.object < 0 || static_cast<size_t>(instance.object) >= m_model.objects.size()) continue;
        instance.hasBounds = boxOf(instance.object, instance.transformed ? instance.matrix : nullptr,
                                   instance.boundsMin, instance.boundsMax);
        if (instance.hasBounds) merge(instance.boundsMin, instance.boundsMax);
    }
    if (m_bHasBounds) {
        m_boundsMin = lo;
        m_boundsMax = hi;
    }
}

float C3dsModel::FitScale() const {
    if (!m_bHasBounds) return 1.0f;
    const double side = std::fmax(std::fmax(static_cast<double>(m_boundsMax.x) - m_boundsMin.x,
                                            static_cast<double>(m_boundsMax.y) - m_boundsMin.y),
                                  static_cast<double>(m_boundsMax.z) - m_boundsMin.z);
    const double k = kFitSize / side;
    if (!(side > 0.0) || !std::isfinite(side) || !std::isfinite(k) || !(k > 0.0) || k > 3.0e38) return 1.0f;
    return static_cast<float>(k);
}
