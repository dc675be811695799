// Primitive shapes of the model scene: axis-aligned textured quads facing the origin, and solid
// spheres cached as display lists per radius.
#pragma once

#include <GL/gl.h>

// Shape kind of the solid sphere in the display-list cache.
constexpr int kShapeKindSphere = 10;
// Number of shape kinds the cache has chains for.
constexpr int kShapeKindCount = 16;

// One cached display list: its name, the key it was built for, the next node of its kind.
struct ShapeListNode {
    GLuint list;
    ShapeListNode* next;
    double* key;
};

// A rectangle in the plane z = z (plane 1, x by y), x = x (plane 2, z by y) or y = y (plane 3,
// x by z), centred on the normal axis, front face and normal toward the origin, texture
// coordinates up to (uRepeat, vRepeat). Other plane values draw nothing.
void DrawAxisQuad(int nPlane, float x, float y, float z, float fURepeat, float fVRepeat,
                  bool bWithNormals);
// A solid, smooth sphere at the current origin, compiled once per radius and replayed after.
void DrawCachedSphere(double dRadius);
// The list name of the first node of the kind whose first n key values equal the key; 0 if none.
GLuint FindShapeList(int nKind, const double* pKey, int nKeyLength);
// Adds a node for the key (taking ownership of it) with a new list name and returns the name;
// returns 0 and adds nothing, leaving the key with the caller, when no list or node can be had.
GLuint AddShapeList(int nKind, double* pKey, int nKeyLength);

// The first node of a kind's chain (most recently added first); null when empty.
const ShapeListNode* ShapeListHead(int nKind);
// Forgets every cached node, for tools and tests that draw in more than one GL context in turn;
// the display lists themselves go with their context.
void ResetShapeListCache();
// The display-list allocator of the cache; glGenLists by default. Tests replace it.
extern GLuint (*g_pfnShapeGenLists)(GLsizei range);
