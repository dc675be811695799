// Model drawing: every object as one batch of triangles with vertex normals, textured or in its
// material colour, and the placed model with translation, scale and rotations.
#include <GL/gl.h>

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

// Objects in list order, each as its face groups (an object without groups is one group with
// its record's material and texture flag). A textured group is drawn white under its texture,
// through its material's tiling when it has one; any other group in its material's colour per
// corner, or white without a material. Indices are checked: a face with a corner out of range is
// skipped, a corner without a texture coordinate gets none, and a group whose material owns no
// texture slot is drawn as an untextured one. Corner normals, where the object has smoothing
// masks, replace the vertex normals.
void C3dsModel::DrawObjects() {
    const int32_t nMaterials = static_cast<int32_t>(m_model.materials.size());
    for (int32_t i = 0; i < m_model.objectCount; ++i) {
        if (m_model.objects.empty()) return;
        if (static_cast<size_t>(i) >= m_model.objects.size()) return;
        const Object3ds& object = m_model.objects[static_cast<size_t>(i)];
        const FaceData3ds* data =
            static_cast<size_t>(i) < m_faceData.size() ? &m_faceData[static_cast<size_t>(i)] : nullptr;
        const Vector3* corners = data && data->hasSmoothing &&
                                         data->cornerNormals.size() >= static_cast<size_t>(object.faceCount) * 3
                                     ? data->cornerNormals.data()
                                     : nullptr;
        const size_t groupCount = data && !data->groups.empty() ? data->groups.size() : 1;
        for (size_t g = 0; g < groupCount; ++g) {
            const FaceGroup3ds* group = data && !data->groups.empty() ? &data->groups[g] : nullptr;
            const int32_t materialIndex = group ? group->materialIndex : object.materialIndex;
            const bool hasTexture = group ? group->hasTexture : object.hasTexture;
            const int32_t faceCount = group ? static_cast<int32_t>(group->faces.size()) : object.faceCount;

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

            glBegin(GL_TRIANGLES);
            if (object.faces && object.vertices) {
                const uint8_t* pColour =
                    bMaterialColour ? m_model.materials[static_cast<size_t>(materialIndex)].color : nullptr;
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
                        if (bTextured) {
                            if (object.texCoords && v < object.texCoordCount) {
                                const Vector2& t = object.texCoords[v];
                                glTexCoord2f(t.u, t.v);
                            }
                        } else if (pColour) {
                            glColor3ub(pColour[0], pColour[1], pColour[2]);
                        }
                        const Vector3& p = object.vertices[v];
                        glVertex3f(p.x, p.y, p.z);
                    }
                }
            }
            glEnd();
            if (tiling) {
                glPopMatrix();
                glMatrixMode(static_cast<GLenum>(matrixMode));
            }
        }
    }
}

// Translation, uniform scale, a constant 1 degree about x, then the x, z and y angles; the
// matrix and the current colour, normal and texture coordinate are restored afterwards.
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
    DrawObjects();
    glPopMatrix();
    glPopAttrib();
}
