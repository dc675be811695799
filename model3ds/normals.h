// Vector operations of the normal computation and the per-object normal builders.
#pragma once

#include <vector>

#include "model3ds/C3dsModel.h"

// (a.x - b.x, a.y - b.y, a.z - b.z).
Vector3 Subtract(Vector3 a, Vector3 b);
// (a.x + b.x, a.y + b.y, a.z + b.z).
Vector3 Add(Vector3 a, Vector3 b);
// Each component divided by s.
Vector3 Divide(Vector3 v, float s);
// The cross product a x b.
Vector3 Cross(Vector3 a, Vector3 b);
// The unit vector along v; the zero vector when v has no finite, non-zero length.
Vector3 Normalize(Vector3 v);

// Gives the object one normal per vertex in a single pass over its faces: each face normal is
// added once to every distinct vertex it names, faces in ascending order. A vertex that no face
// names, or whose sum is zero, gets (0, 0, 0). Faces naming missing vertices are ignored.
void BuildObjectNormals(Object3ds& object);

// The same normals by the per-vertex scan over all faces (cost vertices x faces); kept as the
// reference that the single pass must match bit for bit.
void BuildObjectNormalsReference(Object3ds& object);

// The normal of every face corner (three per face, in corner order) by the faces' smoothing
// masks: the sum of the face normals of the faces around the corner's vertex whose mask shares a
// bit with the face's own, finished as a vertex normal is; a face with mask 0 is flat. Where all
// faces share one mask the corners get exactly the vertex normals. Linear in the faces: masks
// beyond kMaxDistinctSmoothingMasks distinct ones around a vertex sum only their own faces.
// With vertexNormals (vertexCount entries), the vertex normals of BuildObjectNormals are written
// there too, bit for bit, from the same sums.
void BuildCornerNormals(const Object3ds& object, const uint32_t* masks, std::vector<Vector3>& corners,
                        Vector3* vertexNormals = nullptr);
