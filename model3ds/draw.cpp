// Model drawing: every object as one batch of triangles with vertex normals, textured or in its
// material colour, and the placed model with translation, scale and rotations.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "model3ds/C3dsModel.h"

namespace {

// True when all three corners of the face index the object's vertices.
bool FaceIsValid(const Face3ds& face, int32_t nVertexCount) {
    for (int k = 0; k < 3; ++k) {
        if (face.vertexIndex[k] < 0 || face.vertexIndex[k] >= nVertexCount) return false;
    }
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
    if (object.faces && object.vertices) {
        const int32_t faceCount = group ? static_cast<int32_t>(group->faces.size()) : object.faceCount;
        for (int32_t n = 0; n < faceCount; ++n) {
            const int32_t f = group ? group->faces[static_cast<size_t>(n)] : n;
            if (f < 0 || f >= object.faceCount) continue;
            const Face3ds& face = object.faces[f];
            if (!FaceIsValid(face, object.vertexCount)) continue;
            for (int k = 0; k < 3; ++k) {
                int32_t v = face.vertexIndex[k];
                if (corners) {
                    const Vector3& c = corners[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)];
                    glNormal3f(c.x, c.y, c.z);
                } else if (object.normals) {
                    const Vector3& nv = object.normals[v];
                    glNormal3f(nv.x, nv.y, nv.z);
                }
                if (textured) {
                    if (object.texCoords && v < object.texCoordCount) {
                        const Vector2& t = object.texCoords[v];
                        glTexCoord2f(t.u, t.v);
                    }
                } else if (colour && !(colourOnce && colourSent)) {
                    glColor3ub(colour[0], colour[1], colour[2]);
                    colourSent = true;
                }
                const Vector3& p = object.vertices[v];
                glVertex3f(p.x, p.y, p.z);
            }
        }
    }
    glEnd();
}

void C3dsModel::ForgetCompiledDrawing() {
    m_groupLists.clear();
    m_bListsCompiled = false;
}

// Objects in list order, each as its face groups (an object without groups is one group with
// its record's material and texture flag). A textured group is drawn white under its texture,
// through its material's tiling when it has one; any other group in its material's colour per
// corner, or white without a material. Indices are checked: a face with a corner out of range is
// skipped, a corner without a texture coordinate gets none, and a group whose material owns no
// texture slot is drawn as an untextured one. Corner normals, where the object has smoothing
// masks, replace the vertex normals. The texture and colour set-up runs every frame; each
// group's geometry comes from its display list once compiled.
void C3dsModel::DrawObjects() {
    // NOTE: Mesa's llvmpipe crashes when a display list is called in feedback or selection mode:
    // lists are compiled and replayed in render mode only; other modes draw directly.
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    const bool useLists = m_bCompiledDrawing && renderMode == GL_RENDER;
    if (useLists && !m_bListsCompiled) {
        size_t groups = 0;
        m_firstList.clear();
        for (int32_t i = 0; i < m_model.objectCount && static_cast<size_t>(i) < m_model.objects.size(); ++i) {
            m_firstList.push_back(groups);
            groups += static_cast<size_t>(i) < m_faceData.size() && !m_faceData[static_cast<size_t>(i)].groups.empty()
                          ? m_faceData[static_cast<size_t>(i)].groups.size()
                          : 1;
        }
        const GLuint first = groups > 0 && groups < 0x7FFFFFFF ? glGenLists(static_cast<GLsizei>(groups)) : 0;
        m_groupLists.clear();
        if (first != 0)
            for (size_t g = 0; g < groups; ++g) m_groupLists.push_back(first + static_cast<GLuint>(g));
        m_objectCompiled.assign(m_firstList.size(), 0);
        m_bListsCompiled = true;
    }
    if (m_instances.empty()) {
        for (int32_t i = 0; i < m_model.objectCount; ++i) {
            if (m_model.objects.empty()) return;
            if (static_cast<size_t>(i) >= m_model.objects.size()) return;
            DrawObject(i, useLists);
        }
        return;
    }
    // Each instance draws its mesh's shared data under its own matrix; a mirroring matrix turns
    // the winding over, so the front faces are the clockwise ones while it is drawn.
    for (const Instance3ds& instance : m_instances) {
        if (instance.object < 0 || static_cast<size_t>(instance.object) >= m_model.objects.size() ||
            instance.object >= m_model.objectCount)
            continue;
        if (!instance.transformed) {
            DrawObject(instance.object, useLists);
            continue;
        }
        GLint frontFace = GL_CCW;
        if (instance.mirrored) {
            glGetIntegerv(GL_FRONT_FACE, &frontFace);
            glFrontFace(frontFace == GL_CCW ? GL_CW : GL_CCW);
        }
        glPushMatrix();
        glMultMatrixf(instance.matrix);
        DrawObject(instance.object, useLists);
        glPopMatrix();
        if (instance.mirrored) glFrontFace(static_cast<GLenum>(frontFace));
    }
}

void C3dsModel::DrawObject(int32_t i, bool useLists) {
    const int32_t nMaterials = static_cast<int32_t>(m_model.materials.size());
    const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
    const FaceData3ds* data = static_cast<size_t>(i) < m_faceData.size() ? &m_faceData[static_cast<size_t>(i)] : nullptr;
    const Vector3* corners =
        data && data->hasSmoothing && data->cornerNormals.size() >= static_cast<size_t>(object.faceCount) * 3
            ? data->cornerNormals.data()
            : nullptr;
    const size_t groupCount = data && !data->groups.empty() ? data->groups.size() : 1;
    const bool haveLists = useLists && static_cast<size_t>(i) < m_firstList.size() && !m_groupLists.empty() &&
                           m_firstList[static_cast<size_t>(i)] + groupCount <= m_groupLists.size();
    const bool compiling = haveLists && !m_objectCompiled[static_cast<size_t>(i)];
    for (size_t g = 0; g < groupCount; ++g) {
        const FaceGroup3ds* group = data && !data->groups.empty() ? &data->groups[g] : nullptr;
        const int32_t materialIndex = group ? group->materialIndex : object.materialIndex;
        const bool hasTexture = group ? group->hasTexture : object.hasTexture;

        bool bTextured = hasTexture && materialIndex >= 0 && materialIndex < kTextureSlots;
        bool bMaterialColour = !bTextured && nMaterials > 0 && materialIndex >= 0 && materialIndex < nMaterials;
        const TextureTiling3ds* tiling =
            bTextured && static_cast<size_t>(materialIndex) < m_textureTilings.size() &&
                    !m_textureTilings[static_cast<size_t>(materialIndex)].IsIdentity()
                ? &m_textureTilings[static_cast<size_t>(materialIndex)]
                : nullptr;
        if (bTextured) {
            glEnable(GL_TEXTURE_2D);
            glColor3ub(255, 255, 255);
            glBindTexture(GL_TEXTURE_2D, m_model.textures[materialIndex]);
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

        const uint8_t* pColour = bMaterialColour ? m_model.materials[static_cast<size_t>(materialIndex)].color : nullptr;
        const GLuint list = haveLists ? m_groupLists[m_firstList[static_cast<size_t>(i)] + g] : 0;
        if (list != 0 && compiling) {
            // Every corner of a group has the same colour: a list keeps it once, at the first
            // corner, which leaves the same current colour and the same picture.
            glNewList(list, GL_COMPILE_AND_EXECUTE);
            DrawGroupGeometry(object, group, corners, bTextured, pColour, true);
            glEndList();
        } else if (list != 0) {
            glCallList(list);
        } else {
            DrawGroupGeometry(object, group, corners, bTextured, pColour, false);
        }
        if (tiling) {
            glPopMatrix();
            glMatrixMode(static_cast<GLenum>(matrixMode));
        }
    }
    if (compiling) m_objectCompiled[static_cast<size_t>(i)] = 1;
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
    m_bHasBounds = false;
    Vector3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    // Per object, the vertices its drawn faces name, each once: an instance transforms only these.
    std::vector<std::vector<int32_t>> used(m_model.objects.size());
    std::vector<char> seen;
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        const Object3ds& object = m_model.objects[i];
        if (!object.faces || !object.vertices || object.vertexCount <= 0) continue;
        seen.assign(static_cast<size_t>(object.vertexCount), 0);
        for (int32_t f = 0; f < object.faceCount; ++f) {
            const Face3ds& face = object.faces[f];
            if (!FaceIsValid(face, object.vertexCount)) continue;
            for (int k = 0; k < 3; ++k)
                if (!seen[static_cast<size_t>(face.vertexIndex[k])]) {
                    seen[static_cast<size_t>(face.vertexIndex[k])] = 1;
                    used[i].push_back(face.vertexIndex[k]);
                }
        }
    }
    auto boxOf = [&](int32_t i, const float* matrix, Vector3& blo, Vector3& bhi) {
        bool any = false;
        const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
        for (int32_t v : used[static_cast<size_t>(i)]) {
            Vector3 p = object.vertices[v];
            if (matrix) {
                const Vector3 q = p;
                p = Vector3{matrix[0] * q.x + matrix[4] * q.y + matrix[8] * q.z + matrix[12],
                            matrix[1] * q.x + matrix[5] * q.y + matrix[9] * q.z + matrix[13],
                            matrix[2] * q.x + matrix[6] * q.y + matrix[10] * q.z + matrix[14]};
            }
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
            blo = any ? Vector3{std::fmin(blo.x, p.x), std::fmin(blo.y, p.y), std::fmin(blo.z, p.z)} : p;
            bhi = any ? Vector3{std::fmax(bhi.x, p.x), std::fmax(bhi.y, p.y), std::fmax(bhi.z, p.z)} : p;
            any = true;
        }
        return any;
    };
    auto merge = [&](const Vector3& blo, const Vector3& bhi) {
        lo = Vector3{std::fmin(lo.x, blo.x), std::fmin(lo.y, blo.y), std::fmin(lo.z, blo.z)};
        hi = Vector3{std::fmax(hi.x, bhi.x), std::fmax(hi.y, bhi.y), std::fmax(hi.z, bhi.z)};
        m_bHasBounds = true;
    };
    if (m_instances.empty()) {
        for (int32_t i = 0; i < m_model.objectCount && static_cast<size_t>(i) < m_model.objects.size(); ++i) {
            Vector3 blo{0, 0, 0}, bhi{0, 0, 0};
            if (boxOf(i, nullptr, blo, bhi)) merge(blo, bhi);
        }
    }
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
