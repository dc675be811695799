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

// One variant of DrawAxisQuad: its normal and, for each corner, what each axis takes there:
// +1 and -1 are plus and minus half that axis's value (the extents), 0 the value itself (the
// plane's position).
struct AxisQuadVariant {
    float afNormal[3];
    signed char anCorner[4][3];
};

// The axis whose value places each plane: z for plane 1, x for plane 2, y for plane 3.
const int kPlaneAxis[3] = {2, 0, 1};

// By plane (1 to 3) and side: [0] when the plane's coordinate is greater than 0, [1] otherwise.
const AxisQuadVariant kAxisQuadVariants[3][2] = {
    {{{0.0f, 0.0f, -1.0f}, {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}}},
     {{0.0f, 0.0f, 1.0f}, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}}},
    {{{-1.0f, 0.0f, 0.0f}, {{0, -1, -1}, {0, -1, 1}, {0, 1, 1}, {0, 1, -1}}},
     {{1.0f, 0.0f, 0.0f}, {{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}}}},
    {{{0.0f, -1.0f, 0.0f}, {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}},
     {{0.0f, 1.0f, 0.0f}, {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}}}},
};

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
    if (nPlane < 1 || nPlane > 3) return;
    const float afCoord[3] = {x, y, z};
    const int nAxis = kPlaneAxis[nPlane - 1];
    const AxisQuadVariant& variant = kAxisQuadVariants[nPlane - 1][afCoord[nAxis] > 0.0f ? 0 : 1];
    const float afTex[4][2] = {{0.0f, 0.0f}, {fURepeat, 0.0f}, {fURepeat, fVRepeat}, {0.0f, fVRepeat}};
    if (bWithNormals) glNormal3f(variant.afNormal[0], variant.afNormal[1], variant.afNormal[2]);
    glBegin(GL_QUADS);
    for (int nCorner = 0; nCorner < 4; ++nCorner) {
        float afVertex[3];
        for (int a = 0; a < 3; ++a) {
            const signed char nSign = variant.anCorner[nCorner][a];
            afVertex[a] = nSign == 0 ? afCoord[a] : afCoord[a] * (nSign > 0 ? 0.5f : -0.5f);
        }
        QuadCorner(afTex[nCorner][0], afTex[nCorner][1], afVertex[0], afVertex[1], afVertex[2]);
    }
    glEnd();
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
