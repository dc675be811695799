// Smoothed, area-weighted vertex normals, the corner normals that smoothing masks give, and the
// small Vector3 operations they use.
#include "model3ds/normals.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The loops read the object's arrays through plain pointers taken once: the stores they make
// would otherwise have the compiler reload the arrays' bounds at every face.
struct MeshView {
    const Vector3* vertices;
    uint32_t vertexCount;
    const Face3ds* faces;
    int32_t faceCount;
    explicit MeshView(const Object3ds& object)
        : vertices(object.vertices.data()), vertexCount(static_cast<uint32_t>(object.vertices.size())),
          faces(object.faces.data()), faceCount(object.FaceCount()) {}
};

inline Vector3 FaceNormal(const MeshView& mesh, const Face3ds& face) {
    const Vector3 v0 = mesh.vertices[face.vertexIndex[0]];
    const Vector3 v1 = mesh.vertices[face.vertexIndex[1]];
    const Vector3 v2 = mesh.vertices[face.vertexIndex[2]];
    return Cross(Subtract(v0, v2), Subtract(v2, v1));
}

// True when all three corners of the face exist.
inline bool FaceInRange(const MeshView& mesh, const Face3ds& face) {
    const uint32_t n = mesh.vertexCount;
    return static_cast<uint32_t>(face.vertexIndex[0]) < n && static_cast<uint32_t>(face.vertexIndex[1]) < n &&
           static_cast<uint32_t>(face.vertexIndex[2]) < n;
}

// The vertex normal from its sum of face normals and the number of faces that name it.
inline Vector3 FinishNormal(Vector3 sum, int32_t count) {
    if (count == 0) return Vector3{0.0f, 0.0f, 0.0f};
    return Normalize(Divide(sum, -static_cast<float>(count)));
}

// FinishNormal over n sums and counts into out (which may be sums itself). Four at a time with
// SSE2, lane by lane the same operations in the same order as FinishNormal (float division by
// the negated count, double-precision squares, root and division, rounding to float), so the
// bits are the same; a lane whose count is 0 or whose length is zero, infinite or NaN is zero.
void FinishNormals(const Vector3* sums, const int32_t* counts, Vector3* out, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128d zero = _mm_setzero_pd(), infinity = _mm_set1_pd(INFINITY);
    for (; i + 4 <= n; i += 4) {
        alignas(16) float x[4], y[4], z[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = sums[i + k].x;
            y[k] = sums[i + k].y;
            z[k] = sums[i + k].z;
        }
        const __m128i count = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i));
        const __m128 divisor = _mm_xor_ps(_mm_cvtepi32_ps(count), signBit);
        const __m128 dx = _mm_div_ps(_mm_load_ps(x), divisor);
        const __m128 dy = _mm_div_ps(_mm_load_ps(y), divisor);
        const __m128 dz = _mm_div_ps(_mm_load_ps(z), divisor);
        // Lanes 0, 1 and lanes 2, 3 in double precision.
        __m128 result[3];
        __m128 valid[2];
        for (int half = 0; half < 2; ++half) {
            auto widen = [half](__m128 v) { return _mm_cvtps_pd(half == 0 ? v : _mm_movehl_ps(v, v)); };
            const __m128d wx = widen(dx), wy = widen(dy), wz = widen(dz);
            const __m128d length = _mm_sqrt_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(wx, wx), _mm_mul_pd(wy, wy)), _mm_mul_pd(wz, wz)));
            const __m128d ok = _mm_and_pd(_mm_cmpgt_pd(length, zero), _mm_cmplt_pd(length, infinity));
            valid[half] = _mm_castpd_ps(ok);
            const __m128 rx = _mm_cvtpd_ps(_mm_div_pd(wx, length));
            const __m128 ry = _mm_cvtpd_ps(_mm_div_pd(wy, length));
            const __m128 rz = _mm_cvtpd_ps(_mm_div_pd(wz, length));
            if (half == 0) {
                result[0] = rx;
                result[1] = ry;
                result[2] = rz;
            } else {
                result[0] = _mm_movelh_ps(result[0], rx);
                result[1] = _mm_movelh_ps(result[1], ry);
                result[2] = _mm_movelh_ps(result[2], rz);
            }
        }
        // The low half of each double lane's mask, then the lanes with a count.
        __m128 keep = _mm_shuffle_ps(valid[0], valid[1], _MM_SHUFFLE(2, 0, 2, 0));
        keep = _mm_and_ps(keep, _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(count, _mm_setzero_si128()),
                                                               _mm_set1_epi32(-1))));
        _mm_store_ps(x, _mm_and_ps(result[0], keep));
        _mm_store_ps(y, _mm_and_ps(result[1], keep));
        _mm_store_ps(z, _mm_and_ps(result[2], keep));
        for (int k = 0; k < 4; ++k) out[i + k] = Vector3{x[k], y[k], z[k]};
    }
#endif
    for (; i < n; ++i) out[i] = FinishNormal(sums[i], counts[i]);
}

// The vertex normals into normals (vertexCount entries): each face normal is added once to
// every distinct vertex it names, faces in ascending order, and each sum is finished with its
// count. With masks, anyMask and allMask (vertexCount entries) receive each vertex's OR and AND
// of the masks of its faces.
void SumVertexNormals(const Object3ds& object, Vector3* normals, const uint32_t* masks, uint32_t* anyMask,
                      uint32_t* allMask) {
    const MeshView mesh(object);
    const int32_t vertexCount = object.VertexCount();
    const int32_t faceCount = mesh.faceCount;
    std::vector<int32_t> counts(static_cast<size_t>(vertexCount), 0);
    std::fill(normals, normals + vertexCount, Vector3{0.0f, 0.0f, 0.0f});
    if (masks) {
        std::fill(anyMask, anyMask + vertexCount, 0u);
        std::fill(allMask, allMask + vertexCount, ~0u);
    }
    for (int32_t j = 0; j < faceCount; ++j) {
        const Face3ds& face = mesh.faces[j];
        if (!FaceInRange(mesh, face)) continue;
        const Vector3 normal = FaceNormal(mesh, face);
        const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        const int32_t distinct[3] = {a, b != a ? b : -1, c != a && c != b ? c : -1};
        for (int32_t v : distinct) {
            if (v < 0) continue;
            normals[v] = Add(normals[v], normal);
            ++counts[static_cast<size_t>(v)];
            if (masks) {
                anyMask[v] |= masks[j];
                allMask[v] &= masks[j];
            }
        }
    }
    FinishNormals(normals, counts.data(), normals, vertexCount);
}

// The corners at vertex v whose faces' masks differ (or include 0), from the faces around it:
// per distinct non-zero mask (in order of first meeting) the sum and count of its faces, then
// for each face the sum of the masks sharing a bit with its own, the first taken as it is; a
// face with mask 0 is flat. Beyond kMaxDistinctSmoothingMasks distinct masks each face's corner
// sums its own mask's faces only.
struct MaskSum {
    uint32_t mask;
    Vector3 sum;
    int32_t count;
    Vector3 normal;
};
void MixedCornerNormals(const Object3ds& object, const uint32_t* masks, int32_t v, const int32_t* faces,
                        int32_t faceCount, std::vector<MaskSum>& sums, std::vector<int32_t>& sumOf,
                        std::unordered_map<uint32_t, int32_t>& overflowIndex, Vector3* corners) {
    const MeshView mesh(object);
    sums.clear();
    if (sumOf.size() < static_cast<size_t>(faceCount)) sumOf.resize(static_cast<size_t>(faceCount));
    bool overflow = false;
    for (int32_t k = 0; k < faceCount; ++k) {
        const int32_t j = faces[k];
        const uint32_t mask = masks[j];
        if (mask == 0) {
            sumOf[static_cast<size_t>(k)] = -1;
            continue;
        }
        int32_t index = -1;
        if (!overflow) {
            for (size_t s = 0; s < sums.size(); ++s)
                if (sums[s].mask == mask) {
                    index = static_cast<int32_t>(s);
                    break;
                }
            if (index < 0 && sums.size() >= static_cast<size_t>(kMaxDistinctSmoothingMasks)) {
                overflow = true;
                overflowIndex.clear();
                for (size_t s = 0; s < sums.size(); ++s) overflowIndex.emplace(sums[s].mask, static_cast<int32_t>(s));
            }
        }
        if (overflow) {
            const auto found = overflowIndex.find(mask);
            if (found != overflowIndex.end()) index = found->second;
        }
        if (index < 0) {
            index = static_cast<int32_t>(sums.size());
            sums.push_back(MaskSum{mask, Vector3{0.0f, 0.0f, 0.0f}, 0, Vector3{0.0f, 0.0f, 0.0f}});
            if (overflow) overflowIndex.emplace(mask, index);
        }
        MaskSum& entry = sums[static_cast<size_t>(index)];
        entry.sum = Add(entry.sum, FaceNormal(mesh, mesh.faces[j]));
        ++entry.count;
        sumOf[static_cast<size_t>(k)] = index;
    }
    for (MaskSum& entry : sums) {
        if (overflow) {
            entry.normal = FinishNormal(entry.sum, entry.count);
            continue;
        }
        Vector3 sum{0.0f, 0.0f, 0.0f};
        int32_t count = 0;
        for (const MaskSum& other : sums) {
            if ((other.mask & entry.mask) == 0) continue;
            sum = count == 0 ? other.sum : Add(sum, other.sum);
            count += other.count;
        }
        entry.normal = FinishNormal(sum, count);
    }
    for (int32_t k = 0; k < faceCount; ++k) {
        const int32_t j = faces[k];
        const Face3ds& face = mesh.faces[j];
        const int32_t slot = sumOf[static_cast<size_t>(k)];
        const Vector3 normal = slot < 0 ? FinishNormal(FaceNormal(mesh, face), 1) : sums[static_cast<size_t>(slot)].normal;
        for (int c = 0; c < 3; ++c)
            if (face.vertexIndex[c] == v) corners[static_cast<size_t>(j) * 3 + static_cast<size_t>(c)] = normal;
    }
}

}  // namespace

void BuildObjectNormals(Object3ds& object) {
    const int32_t vertexCount = object.VertexCount();
    object.normals.assign(static_cast<size_t>(vertexCount), Vector3{0, 0, 0});
    SumVertexNormals(object, object.normals.data(), nullptr, nullptr, nullptr);
}

void BuildObjectNormalsReference(Object3ds& object) {
    const int32_t vertexCount = object.VertexCount();
    const int32_t faceCount = object.FaceCount();
    Vector3* faceNormals = new Vector3[faceCount]();
    object.normals.assign(static_cast<size_t>(vertexCount), Vector3{0, 0, 0});
    const MeshView mesh(object);
    for (int32_t j = 0; j < faceCount; ++j)
        if (FaceInRange(mesh, mesh.faces[j])) faceNormals[j] = FaceNormal(mesh, mesh.faces[j]);
    for (int32_t i = 0; i < vertexCount; ++i) {
        Vector3 sum{0.0f, 0.0f, 0.0f};
        int32_t count = 0;
        for (int32_t j = 0; j < faceCount; ++j) {
            const Face3ds& face = mesh.faces[j];
            if (!FaceInRange(mesh, face)) continue;
            if (face.vertexIndex[0] == i || face.vertexIndex[1] == i || face.vertexIndex[2] == i) {
                sum = Add(sum, faceNormals[j]);
                ++count;
            }
        }
        object.normals[i] = FinishNormal(sum, count);
    }
    delete[] faceNormals;
}

void BuildCornerNormals(const Object3ds& object, const uint32_t* masks, std::vector<Vector3>& corners,
                        Vector3* vertexNormals) {
    const int32_t vertexCount = object.VertexCount();
    const int32_t faceCount = object.FaceCount();
    std::vector<Vector3> ownNormals;
    if (!vertexNormals) {
        ownNormals.resize(static_cast<size_t>(vertexCount));
        vertexNormals = ownNormals.data();
    }
    // The vertex normals with each vertex's masks. A vertex whose faces all have one same
    // non-zero mask gives its corners its vertex normal (the sum of that mask's faces is the
    // vertex's own sum); the others, mixed, combine the masks around them.
    std::vector<uint32_t> anyMask(static_cast<size_t>(vertexCount)), allMask(static_cast<size_t>(vertexCount));
    SumVertexNormals(object, vertexNormals, masks, anyMask.data(), allMask.data());
    std::vector<char> mixed(static_cast<size_t>(vertexCount));
    for (size_t v = 0; v < mixed.size(); ++v) mixed[v] = anyMask[v] != allMask[v] || anyMask[v] == 0;
    // One pass over the faces: the corners of the other vertices take their vertex normal (those
    // of faces naming missing vertices, and those left to the mixed vertices, zero for now); each
    // face at a mixed vertex is noted once (faces ascending), then the notes are sorted by vertex
    // into the faces around each mixed vertex, still ascending.
    const Vector3 zero{0.0f, 0.0f, 0.0f};
    corners.clear();
    corners.reserve(static_cast<size_t>(faceCount) * 3);
    std::vector<int32_t> notedVertex, notedFace;
    const MeshView mesh(object);
    for (int32_t j = 0; j < faceCount; ++j) {
        const Face3ds& face = mesh.faces[j];
        if (!FaceInRange(mesh, face)) {
            corners.insert(corners.end(), 3, zero);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const int32_t v = face.vertexIndex[c];
            if (!mixed[static_cast<size_t>(v)]) {
                corners.push_back(vertexNormals[v]);
                continue;
            }
            corners.push_back(zero);
            if ((c < 1 || v != face.vertexIndex[0]) && (c < 2 || v != face.vertexIndex[1])) {
                notedVertex.push_back(v);
                notedFace.push_back(j);
            }
        }
    }
    if (notedFace.empty()) return;
    std::vector<int32_t> offsets(static_cast<size_t>(vertexCount) + 1, 0);
    for (int32_t v : notedVertex) ++offsets[static_cast<size_t>(v) + 1];
    for (size_t v = 0; v < static_cast<size_t>(vertexCount); ++v) offsets[v + 1] += offsets[v];
    std::vector<int32_t> around(notedFace.size());
    std::vector<int32_t> fill(offsets.begin(), offsets.end() - 1);
    for (size_t n = 0; n < notedFace.size(); ++n)
        around[static_cast<size_t>(fill[static_cast<size_t>(notedVertex[n])]++)] = notedFace[n];
    std::vector<MaskSum> sums;
    std::vector<int32_t> sumOf;
    std::unordered_map<uint32_t, int32_t> overflowIndex;
    for (int32_t v = 0; v < vertexCount; ++v) {
        const int32_t first = offsets[static_cast<size_t>(v)], last = offsets[static_cast<size_t>(v) + 1];
        if (first < last)
            MixedCornerNormals(object, masks, v, around.data() + first, last - first, sums, sumOf, overflowIndex,
                               corners.data());
    }
}

// Every object in list order gets its normals; a model without objects is left as it is.
void C3dsModel::BuildVertexNormals(Model3ds& model) {
    for (Object3ds& object : model.objects) BuildObjectNormals(object);
}

// Objects whose file gave normals keep them; objects with smoothing masks get their corner
// normals and their vertex normals from the same sums; the others their vertex normals alone.
void C3dsModel::BuildLoadedNormals() {
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        Object3ds& object = m_model.objects[i];
        ObjectBuild3ds& in = object.build;
        FaceData3ds& data = object.faceData;
        const bool givenVertexNormals = in.hasVertexNormals && object.normals.size() == object.vertices.size();
        if (!in.cornerNormals.empty() && in.cornerNormals.size() == object.faces.size() * 3) {
            // The file's own corner normals: drawn as they are, vertex normals from the faces
            // where the file has none.
            data.cornerNormals = std::move(in.cornerNormals);
            if (!givenVertexNormals) BuildObjectNormals(object);
            continue;
        }
        if (givenVertexNormals) continue;
        if (!data.hasSmoothing) {
            BuildObjectNormals(object);
            continue;
        }
        object.normals.assign(object.vertices.size(), Vector3{0, 0, 0});
        data.smoothing.resize(object.faces.size(), 0);
        BuildCornerNormals(object, data.smoothing.data(), data.cornerNormals, object.normals.data());
    }
}
