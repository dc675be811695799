// Smoothed, area-weighted vertex normals and the small Vector3 operations they use.
#include "model3ds/normals.h"

#include <cmath>
#include <vector>

Vector3 Subtract(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector3 Add(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector3 Divide(Vector3 v, float s) { return Vector3{v.x / s, v.y / s, v.z / s}; }

Vector3 Cross(Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The length is taken in double precision, so no float component overflows or underflows when
// squared; a zero, infinite or NaN length gives the zero vector instead of NaN components.
Vector3 Normalize(Vector3 v) {
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) return Vector3{0.0f, 0.0f, 0.0f};
    return Vector3{static_cast<float>(x / length), static_cast<float>(y / length),
                   static_cast<float>(z / length)};
}

namespace {

// The unnormalised face normal: its length is twice the triangle's area, so larger faces weigh
// more; its sign is reversed again by the division by the negated count.
Vector3 FaceNormal(const Object3ds& object, const Face3ds& face) {
    const Vector3 v0 = object.vertices[face.vertexIndex[0]];
    const Vector3 v1 = object.vertices[face.vertexIndex[1]];
    const Vector3 v2 = object.vertices[face.vertexIndex[2]];
    return Cross(Subtract(v0, v2), Subtract(v2, v1));
}

// True when all three corners of the face exist.
bool FaceInRange(const Object3ds& object, const Face3ds& face) {
    for (int k = 0; k < 3; ++k)
        if (face.vertexIndex[k] < 0 || face.vertexIndex[k] >= object.vertexCount) return false;
    return true;
}

// The vertex normal from its sum of face normals and the number of faces that name it.
Vector3 FinishNormal(Vector3 sum, int32_t count) {
    if (count == 0) return Vector3{0.0f, 0.0f, 0.0f};
    return Normalize(Divide(sum, -static_cast<float>(count)));
}

}  // namespace

void BuildObjectNormals(Object3ds& object) {
    const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
    delete[] object.normals;
    object.normals = new Vector3[vertexCount]();
    std::vector<int32_t> counts(vertexCount, 0);
    for (int32_t j = 0; j < object.faceCount; ++j) {
        const Face3ds& face = object.faces[j];
        if (!FaceInRange(object, face)) continue;
        const Vector3 normal = FaceNormal(object, face);
        const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        object.normals[a] = Add(object.normals[a], normal);
        ++counts[a];
        if (b != a) {
            object.normals[b] = Add(object.normals[b], normal);
            ++counts[b];
        }
        if (c != a && c != b) {
            object.normals[c] = Add(object.normals[c], normal);
            ++counts[c];
        }
    }
    for (int32_t i = 0; i < vertexCount; ++i) object.normals[i] = FinishNormal(object.normals[i], counts[i]);
}

void BuildObjectNormalsReference(Object3ds& object) {
    const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
    const int32_t faceCount = object.faceCount > 0 ? object.faceCount : 0;
    Vector3* faceNormals = new Vector3[faceCount]();
    delete[] object.normals;
    object.normals = new Vector3[vertexCount]();
    for (int32_t j = 0; j < faceCount; ++j)
        if (FaceInRange(object, object.faces[j])) faceNormals[j] = FaceNormal(object, object.faces[j]);
    for (int32_t i = 0; i < vertexCount; ++i) {
        Vector3 sum{0.0f, 0.0f, 0.0f};
        int32_t count = 0;
        for (int32_t j = 0; j < faceCount; ++j) {
            const Face3ds& face = object.faces[j];
            if (!FaceInRange(object, face)) continue;
            if (face.vertexIndex[0] == i || face.vertexIndex[1] == i || face.vertexIndex[2] == i) {
                sum = Add(sum, faceNormals[j]);
                ++count;
            }
        }
        object.normals[i] = FinishNormal(sum, count);
    }
    delete[] faceNormals;
}

// Every object in list order gets its normals; a model without objects is left as it is.
void C3dsModel::BuildVertexNormals(Model3ds& model) {
    const int32_t count = static_cast<int32_t>(model.objects.size());
    for (int32_t i = 0; i < model.objectCount && i < count; ++i) BuildObjectNormals(model.objects[i]);
}
