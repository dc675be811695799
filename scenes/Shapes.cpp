// DrawAxisQuad, and DrawCachedSphere with its display-list cache of chains per shape kind.
#include "scenes/Shapes.h"

#include <GL/glu.h>

#include <new>

namespace {

// Chain heads by shape kind; empty at process start.
ShapeListNode* g_apShapeHeads[kShapeKindCount] = {};

// glGenLists behind a plain function pointer.
GLuint GenListsDefault(GLsizei range) { return glGenLists(range); }

// True for a kind that has a chain.
bool IsShapeKind(int nKind) { return nKind >= 0 && nKind < kShapeKindCount; }

// One textured corner of a quad.
void QuadCorner(float u, float v, float x, float y, float z) {
    glTexCoord2f(u, v);
    glVertex3f(x, y, z);
}

// The filled, smooth-shaded 16 x 16 sphere of a quadric.
void DrawSphereWith(GLUquadric* pQuadric, double dRadius) {
    gluQuadricDrawStyle(pQuadric, GLU_FILL);
    gluQuadricNormals(pQuadric, GLU_SMOOTH);
    gluSphere(pQuadric, dRadius, 16, 16);
}

}  // namespace

GLuint (*g_pfnShapeGenLists)(GLsizei range) = GenListsDefault;

// Picks the variant by plane and by the sign of the plane's own coordinate; the vertices run
// counter-clockwise seen from the side the normal points to.
void DrawAxisQuad(int nPlane, float x, float y, float z, float fURepeat, float fVRepeat,
                  bool bWithNormals) {
    float hx = x * 0.5f, nx = x * -0.5f;
    float hy = y * 0.5f, ny = y * -0.5f;
    float hz = z * 0.5f, nz = z * -0.5f;
    float u = fURepeat, v = fVRepeat;
    switch (nPlane) {
        case 1:
            if (z > 0.0f) {
                if (bWithNormals) glNormal3f(0.0f, 0.0f, -1.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, hx, ny, z);
                QuadCorner(u, 0.0f, nx, ny, z);
                QuadCorner(u, v, nx, hy, z);
                QuadCorner(0.0f, v, hx, hy, z);
                glEnd();
            } else {
                if (bWithNormals) glNormal3f(0.0f, 0.0f, 1.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, nx, ny, z);
                QuadCorner(u, 0.0f, hx, ny, z);
                QuadCorner(u, v, hx, hy, z);
                QuadCorner(0.0f, v, nx, hy, z);
                glEnd();
            }
            break;
        case 2:
            if (x > 0.0f) {
                if (bWithNormals) glNormal3f(-1.0f, 0.0f, 0.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, x, ny, nz);
                QuadCorner(u, 0.0f, x, ny, hz);
                QuadCorner(u, v, x, hy, hz);
                QuadCorner(0.0f, v, x, hy, nz);
                glEnd();
            } else {
                if (bWithNormals) glNormal3f(1.0f, 0.0f, 0.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, x, ny, hz);
                QuadCorner(u, 0.0f, x, ny, nz);
                QuadCorner(u, v, x, hy, nz);
                QuadCorner(0.0f, v, x, hy, hz);
                glEnd();
            }
            break;
        case 3:
            if (y > 0.0f) {
                if (bWithNormals) glNormal3f(0.0f, -1.0f, 0.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, nx, y, nz);
                QuadCorner(u, 0.0f, hx, y, nz);
                QuadCorner(u, v, hx, y, hz);
                QuadCorner(0.0f, v, nx, y, hz);
                glEnd();
            } else {
                if (bWithNormals) glNormal3f(0.0f, 1.0f, 0.0f);
                glBegin(GL_QUADS);
                QuadCorner(0.0f, 0.0f, nx, y, hz);
                QuadCorner(u, 0.0f, hx, y, hz);
                QuadCorner(u, v, hx, y, nz);
                QuadCorner(0.0f, v, nx, y, nz);
                glEnd();
            }
            break;
        default:
            break;
    }
}

// Replays the radius's list when cached; otherwise compiles it while drawing. When no key,
// node or list can be had the sphere is drawn directly and nothing is cached, so a failing
// allocator never grows the chain.
void DrawCachedSphere(double dRadius) {
    double* pKey = new (std::nothrow) double[1];
    if (pKey) {
        pKey[0] = dRadius;
        GLuint list = FindShapeList(kShapeKindSphere, pKey, 1);
        if (list != 0) {
            glCallList(list);
            delete[] pKey;
            return;
        }
    }
    GLUquadric* pQuadric = gluNewQuadric();
    if (!pQuadric) {
        delete[] pKey;
        return;
    }
    GLuint list = pKey ? AddShapeList(kShapeKindSphere, pKey, 1) : 0;
    if (list == 0) {
        delete[] pKey;
        DrawSphereWith(pQuadric, dRadius);
        gluDeleteQuadric(pQuadric);
        return;
    }
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    DrawSphereWith(pQuadric, dRadius);
    glEndList();
    // The list holds the sphere's vertices; the quadric is not needed to replay it.
    gluDeleteQuadric(pQuadric);
}

// Linear walk of the kind's chain; keys compare as doubles for exact equality.
GLuint FindShapeList(int nKind, const double* pKey, int nKeyLength) {
    if (!IsShapeKind(nKind) || !pKey) return 0;
    for (const ShapeListNode* pNode = g_apShapeHeads[nKind]; pNode; pNode = pNode->next) {
        bool bMatch = true;
        for (int i = 0; i < nKeyLength; ++i) {
            if (pNode->key[i] != pKey[i]) {
                bMatch = false;
                break;
            }
        }
        if (bMatch) return pNode->list;
    }
    return 0;
}

// New node at the head of the kind's chain, owning the key.
GLuint AddShapeList(int nKind, double* pKey, int /*nKeyLength*/) {
    if (!IsShapeKind(nKind) || !pKey) return 0;
    ShapeListNode* pNode = new (std::nothrow) ShapeListNode;
    if (!pNode) return 0;
    GLuint list = g_pfnShapeGenLists(1);
    if (list == 0) {
        delete pNode;
        return 0;
    }
    pNode->list = list;
    pNode->key = pKey;
    pNode->next = g_apShapeHeads[nKind];
    g_apShapeHeads[nKind] = pNode;
    return list;
}

// Head of a kind's chain.
const ShapeListNode* ShapeListHead(int nKind) {
    return IsShapeKind(nKind) ? g_apShapeHeads[nKind] : nullptr;
}

// Frees every node and key of every chain.
void ResetShapeListCache() {
    for (ShapeListNode*& pHead : g_apShapeHeads) {
        while (pHead) {
            ShapeListNode* pNext = pHead->next;
            delete[] pHead->key;
            delete pHead;
            pHead = pNext;
        }
    }
}
