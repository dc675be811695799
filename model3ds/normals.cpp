// Smoothed, area-weighted vertex normals and the small Vector3 operations they use.
#include "model3ds/normals.h"

#include <cmath>
#include <unordered_map>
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

void BuildCornerNormals(const Object3ds& object, const uint32_t* masks, std::vector<Vector3>& corners) {
    const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
    const int32_t faceCount = object.faceCount > 0 ? object.faceCount : 0;
    corners.assign(static_cast<size_t>(faceCount) * 3, Vector3{0.0f, 0.0f, 0.0f});
    std::vector<Vector3> faceNormals(static_cast<size_t>(faceCount), Vector3{0.0f, 0.0f, 0.0f});
    // The faces around each vertex, ascending, each once: counts, offsets, then the lists.
    std::vector<int32_t> offsets(static_cast<size_t>(vertexCount) + 1, 0);
    for (int32_t j = 0; j < faceCount; ++j) {
        const Face3ds& face = object.faces[j];
        if (!FaceInRange(object, face)) continue;
        faceNormals[static_cast<size_t>(j)] = FaceNormal(object, face);
        const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        ++offsets[static_cast<size_t>(a) + 1];
        if (b != a) ++offsets[static_cast<size_t>(b) + 1];
        if (c != a && c != b) ++offsets[static_cast<size_t>(c) + 1];
    }
    for (int32_t i = 0; i < vertexCount; ++i) offsets[static_cast<size_t>(i) + 1] += offsets[static_cast<size_t>(i)];
    std::vector<int32_t> around(static_cast<size_t>(offsets[static_cast<size_t>(vertexCount)]));
    std::vector<int32_t> fill(offsets.begin(), offsets.end() - 1);
    for (int32_t j = 0; j < faceCount; ++j) {
        const Face3ds& face = object.faces[j];
        if (!FaceInRange(object, face)) continue;
        const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        around[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = j;
        if (b != a) around[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = j;
        if (c != a && c != b) around[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = j;
    }

    // Per vertex: the sum and count of each distinct non-zero mask, in order of first meeting.
    struct MaskSum {
        uint32_t mask;
        Vector3 sum;
        int32_t count;
    };
    std::vector<MaskSum> sums;
    std::vector<int32_t> sumOf;  // per face around the vertex, its entry in sums
    std::unordered_map<uint32_t, int32_t> overflowIndex;
    for (int32_t v = 0; v < vertexCount; ++v) {
        const int32_t begin = offsets[static_cast<size_t>(v)], end = offsets[static_cast<size_t>(v) + 1];
        sums.clear();
        sumOf.assign(static_cast<size_t>(end - begin), -1);
        bool overflow = false;
        overflowIndex.clear();
        for (int32_t k = begin; k < end; ++k) {
            const int32_t j = around[static_cast<size_t>(k)];
            const uint32_t mask = masks[j];
            if (mask == 0) continue;
            int32_t index = -1;
            if (!overflow) {
                for (size_t s = 0; s < sums.size(); ++s)
                    if (sums[s].mask == mask) index = static_cast<int32_t>(s);
                if (index < 0 && sums.size() >= static_cast<size_t>(kMaxDistinctSmoothingMasks)) {
                    overflow = true;
                    for (size_t s = 0; s < sums.size(); ++s) overflowIndex.emplace(sums[s].mask, static_cast<int32_t>(s));
                }
            }
            if (overflow) {
                const auto found = overflowIndex.find(mask);
                if (found != overflowIndex.end()) index = found->second;
            }
            if (index < 0) {
                index = static_cast<int32_t>(sums.size());
                sums.push_back(MaskSum{mask, Vector3{0.0f, 0.0f, 0.0f}, 0});
                if (overflow) overflowIndex.emplace(mask, index);
            }
            MaskSum& entry = sums[static_cast<size_t>(index)];
            entry.sum = Add(entry.sum, faceNormals[static_cast<size_t>(j)]);
            ++entry.count;
            sumOf[static_cast<size_t>(k - begin)] = index;
        }
        for (int32_t k = begin; k < end; ++k) {
            const int32_t j = around[static_cast<size_t>(k)];
            const uint32_t mask = masks[j];
            Vector3 normal;
            if (mask == 0) {
                normal = FinishNormal(faceNormals[static_cast<size_t>(j)], 1);
            } else if (overflow) {
                const MaskSum& own = sums[static_cast<size_t>(sumOf[static_cast<size_t>(k - begin)])];
                normal = FinishNormal(own.sum, own.count);
            } else {
                // The first matching sum is taken as it is, so one shared mask gives the vertex
                // normal's own sum bit for bit.
                Vector3 sum{0.0f, 0.0f, 0.0f};
                int32_t count = 0;
                for (const MaskSum& entry : sums) {
                    if ((entry.mask & mask) == 0) continue;
                    sum = count == 0 ? entry.sum : Add(sum, entry.sum);
                    count += entry.count;
                }
                normal = FinishNormal(sum, count);
            }
            const Face3ds& face = object.faces[j];
            for (int c = 0; c < 3; ++c)
                if (face.vertexIndex[c] == v) corners[static_cast<size_t>(j) * 3 + static_cast<size_t>(c)] = normal;
        }
    }
}

// Every object in list order gets its normals; a model without objects is left as it is.
void C3dsModel::BuildVertexNormals(Model3ds& model) {
    const int32_t count = static_cast<int32_t>(model.objects.size());
    for (int32_t i = 0; i < model.objectCount && i < count; ++i) BuildObjectNormals(model.objects[i]);
}
