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

// Objects in list order. A textured object is drawn white under its texture; any other object
// in its material's colour per corner, or white without a material. Indices are checked: a face
// with a corner out of range is skipped, a corner without a texture coordinate gets none, and an
// object whose material owns no texture slot is drawn as an untextured one.
void C3dsModel::DrawObjects() {
    const int32_t nMaterials = static_cast<int32_t>(m_model.materials.size());
    for (int32_t i = 0; i < m_model.objectCount; ++i) {
        if (m_model.objects.empty()) return;
        if (static_cast<size_t>(i) >= m_model.objects.size()) return;
        const Object3ds& object = m_model.objects[static_cast<size_t>(i)];

        bool bTextured = object.hasTexture && object.materialIndex >= 0 &&
                         object.materialIndex < kTextureSlots;
        bool bMaterialColour = !bTextured && nMaterials > 0 && object.materialIndex >= 0 &&
                               object.materialIndex < nMaterials;
        if (bTextured) {
            glEnable(GL_TEXTURE_2D);
            glColor3ub(255, 255, 255);
            glBindTexture(GL_TEXTURE_2D, m_model.textures[object.materialIndex]);
        } else {
            glDisable(GL_TEXTURE_2D);
            glColor3ub(255, 255, 255);
        }

        glBegin(GL_TRIANGLES);
        if (object.faces && object.vertices) {
            const uint8_t* pColour =
                bMaterialColour ? m_model.materials[static_cast<size_t>(object.materialIndex)].color
                                : nullptr;
            for (int32_t f = 0; f < object.faceCount; ++f) {
                const Face3ds& face = object.faces[f];
                if (!FaceIsValid(face, object.vertexCount)) continue;
                for (int k = 0; k < 3; ++k) {
                    int32_t v = face.vertexIndex[k];
                    if (object.normals) {
                        const Vector3& n = object.normals[v];
                        glNormal3f(n.x, n.y, n.z);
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
