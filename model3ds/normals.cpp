// Smoothed, area-weighted vertex normals, the corner normals that smoothing masks give, and the
// small Vector3 operations they use. Large objects are split over threads by ranges of vertices:
// each vertex's sums are made by one thread, over its faces in ascending order, exactly as a
// single thread makes them.
#include "model3ds/normals.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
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

// Vertex ranges are not split finer than this many vertices, nor over more threads than this.
constexpr int32_t kMinVerticesPerThread = 2048;
constexpr unsigned kMaxNormalThreads = 8;

// The unnormalised face normal: its length is twice the triangle's area, so larger faces weigh
// more; its sign is reversed again by the division by the negated count.
inline Vector3 FaceNormal(const Object3ds& object, const Face3ds& face) {
    const Vector3 v0 = object.vertices[face.vertexIndex[0]];
    const Vector3 v1 = object.vertices[face.vertexIndex[1]];
    const Vector3 v2 = object.vertices[face.vertexIndex[2]];
    return Cross(Subtract(v0, v2), Subtract(v2, v1));
}

// True when all three corners of the face exist.
inline bool FaceInRange(const Object3ds& object, const Face3ds& face) {
    const uint32_t n = object.vertexCount > 0 ? static_cast<uint32_t>(object.vertexCount) : 0;
    return static_cast<uint32_t>(face.vertexIndex[0]) < n && static_cast<uint32_t>(face.vertexIndex[1]) < n &&
           static_cast<uint32_t>(face.vertexIndex[2]) < n;
}

// The vertex normal from its sum of face normals and the number of faces that name it.
inline Vector3 FinishNormal(Vector3 sum, int32_t count) {
    if (count == 0) return Vector3{0.0f, 0.0f, 0.0f};
    return Normalize(Divide(sum, -static_cast<float>(count)));
}

// The number of vertex ranges for an object: as asked, or by its size.
unsigned RangesFor(const Object3ds& object, unsigned threads) {
    if (threads > 0) return threads;
    if (object.faceCount < kParallelNormalFaces) return 1;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned bySize = static_cast<unsigned>(std::max(1, object.vertexCount / kMinVerticesPerThread));
    return std::min({hardware, bySize, kMaxNormalThreads});
}

// Runs work(begin, end) on each of parts contiguous ranges that split [0, count) evenly, each
// range on a thread of its own and the last on the calling thread; a thread that cannot be
// started leaves its range to the calling thread. The ranges write disjoint results, so the
// outcome is the same however they run.
template <typename Work>
void SplitOver(int32_t count, unsigned parts, const Work& work) {
    if (count <= 0) return;
    if (parts <= 1) {
        work(0, count);
        return;
    }
    auto bound = [&](unsigned k) {
        return static_cast<int32_t>(static_cast<int64_t>(count) * k / static_cast<int64_t>(parts));
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    for (unsigned k = 0; k + 1 < parts; ++k) {
        const int32_t begin = bound(k), end = bound(k + 1);
        if (begin == end) continue;
        try {
            threads.emplace_back([&work, begin, end] { work(begin, end); });
        } catch (const std::system_error&) {
            leftOver.push_back(k);
        }
    }
    work(bound(parts - 1), count);
    for (unsigned k : leftOver) work(bound(k), bound(k + 1));
    for (std::thread& thread : threads) thread.join();
}

// True when v lies in [begin, end).
inline bool InRange(int32_t v, int32_t begin, int32_t end) {
    return static_cast<uint32_t>(v - begin) < static_cast<uint32_t>(end - begin);
}

// The faces around each vertex of [begin, end), ascending, each once: lists[offsets[v - begin]]
// up to lists[offsets[v - begin + 1]].
void FacesAround(const Object3ds& object, int32_t begin, int32_t end, std::vector<int32_t>& offsets,
                 std::vector<int32_t>& lists) {
    offsets.assign(static_cast<size_t>(end - begin) + 1, 0);
    const int32_t faceCount = object.faceCount > 0 ? object.faceCount : 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t j = 0; j < faceCount; ++j) {
            const Face3ds& face = object.faces[j];
            if (!FaceInRange(object, face)) continue;
            const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
            const bool hasA = InRange(a, begin, end);
            const bool hasB = b != a && InRange(b, begin, end);
            const bool hasC = c != a && c != b && InRange(c, begin, end);
            // Pass 0 counts each vertex's faces in offsets[v + 1]; pass 1 fills each list at
            // the cursor offsets[v + 1], which starts at the list's start and ends at its end.
            const size_t slotA = static_cast<size_t>(a - begin) + 1, slotB = static_cast<size_t>(b - begin) + 1,
                         slotC = static_cast<size_t>(c - begin) + 1;
            if (pass == 0) {
                if (hasA) ++offsets[slotA];
                if (hasB) ++offsets[slotB];
                if (hasC) ++offsets[slotC];
            } else {
                if (hasA) lists[static_cast<size_t>(offsets[slotA]++)] = j;
                if (hasB) lists[static_cast<size_t>(offsets[slotB]++)] = j;
                if (hasC) lists[static_cast<size_t>(offsets[slotC]++)] = j;
            }
        }
        if (pass == 0) {
            // Each count becomes its list's start: offsets[v + 1] = the faces of the vertices
            // before v.
            int32_t total = 0;
            for (size_t k = 1; k < offsets.size(); ++k) {
                const int32_t n = offsets[k];
                offsets[k] = total;
                total += n;
            }
            offsets[0] = 0;
            lists.resize(static_cast<size_t>(total));
        }
    }
    // After the fill, offsets[v + 1] is the end of v's list, which is where v + 1's starts.
}

}  // namespace

void BuildObjectNormals(Object3ds& object, unsigned threads) {
    const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
    const int32_t faceCount = object.faceCount > 0 ? object.faceCount : 0;
    delete[] object.normals;
    object.normals = new Vector3[vertexCount]();
    std::vector<int32_t> counts(static_cast<size_t>(vertexCount), 0);
    Vector3* normals = object.normals;
    SplitOver(vertexCount, RangesFor(object, threads), [&](int32_t begin, int32_t end) {
        for (int32_t j = 0; j < faceCount; ++j) {
            const Face3ds& face = object.faces[j];
            const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
            const bool hasA = InRange(a, begin, end);
            const bool hasB = b != a && InRange(b, begin, end);
            const bool hasC = c != a && c != b && InRange(c, begin, end);
            if (!(hasA || hasB || hasC) || !FaceInRange(object, face)) continue;
            const Vector3 normal = FaceNormal(object, face);
            if (hasA) {
                normals[a] = Add(normals[a], normal);
                ++counts[static_cast<size_t>(a)];
            }
            if (hasB) {
                normals[b] = Add(normals[b], normal);
                ++counts[static_cast<size_t>(b)];
            }
            if (hasC) {
                normals[c] = Add(normals[c], normal);
                ++counts[static_cast<size_t>(c)];
            }
        }
        for (int32_t i = begin; i < end; ++i) normals[i] = FinishNormal(normals[i], counts[static_cast<size_t>(i)]);
    });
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

void BuildCornerNormals(const Object3ds& object, const uint32_t* masks, std::vector<Vector3>& corners,
                        Vector3* vertexNormals, unsigned threads) {
    const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
    const int32_t faceCount = object.faceCount > 0 ? object.faceCount : 0;
    corners.assign(static_cast<size_t>(faceCount) * 3, Vector3{0.0f, 0.0f, 0.0f});
    std::vector<Vector3> faceNormals(static_cast<size_t>(faceCount));
    const unsigned ranges = RangesFor(object, threads);
    SplitOver(faceCount, ranges, [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            const Face3ds& face = object.faces[j];
            faceNormals[static_cast<size_t>(j)] =
                FaceInRange(object, face) ? FaceNormal(object, face) : Vector3{0.0f, 0.0f, 0.0f};
        }
    });

    // Per range of vertices: the faces around each, then per vertex the sum and count of each
    // distinct non-zero mask in order of first meeting, the normal each mask's corners get, and
    // those corners.
    struct MaskSum {
        uint32_t mask;
        Vector3 sum;
        int32_t count;
        Vector3 normal;
    };
    SplitOver(vertexCount, ranges, [&](int32_t begin, int32_t end) {
        std::vector<int32_t> offsets, around;
        FacesAround(object, begin, end, offsets, around);
        std::vector<MaskSum> sums;
        std::vector<int32_t> sumOf;  // per face around the vertex, its entry in sums (-1: mask 0)
        std::unordered_map<uint32_t, int32_t> overflowIndex;
        for (int32_t v = begin; v < end; ++v) {
            const int32_t first = offsets[static_cast<size_t>(v - begin)];
            const int32_t last = offsets[static_cast<size_t>(v - begin) + 1];
            sums.clear();
            if (sumOf.size() < static_cast<size_t>(last - first)) sumOf.resize(static_cast<size_t>(last - first));
            bool overflow = false;
            bool anyFlat = false;
            Vector3 vertexSum{0.0f, 0.0f, 0.0f};
            for (int32_t k = first; k < last; ++k) {
                const int32_t j = around[static_cast<size_t>(k)];
                const Vector3 normal = faceNormals[static_cast<size_t>(j)];
                vertexSum = Add(vertexSum, normal);
                const uint32_t mask = masks[j];
                int32_t& slot = sumOf[static_cast<size_t>(k - first)];
                if (mask == 0) {
                    slot = -1;
                    anyFlat = true;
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
                entry.sum = Add(entry.sum, normal);
                ++entry.count;
                slot = index;
            }
            const Vector3 vertexNormal = FinishNormal(vertexSum, last - first);
            if (vertexNormals) vertexNormals[v] = vertexNormal;
            if (sums.size() == 1 && !anyFlat) {
                // One mask for every face here: its sum is the vertex sum itself.
                sums[0].normal = vertexNormal;
            } else if (overflow) {
                for (MaskSum& entry : sums) entry.normal = FinishNormal(entry.sum, entry.count);
            } else {
                // The first matching sum is taken as it is, so one shared mask gives the vertex
                // normal's own sum bit for bit.
                for (MaskSum& entry : sums) {
                    Vector3 sum{0.0f, 0.0f, 0.0f};
                    int32_t count = 0;
                    for (const MaskSum& other : sums) {
                        if ((other.mask & entry.mask) == 0) continue;
                        sum = count == 0 ? other.sum : Add(sum, other.sum);
                        count += other.count;
                    }
                    entry.normal = FinishNormal(sum, count);
                }
            }
            for (int32_t k = first; k < last; ++k) {
                const int32_t j = around[static_cast<size_t>(k)];
                const int32_t slot = sumOf[static_cast<size_t>(k - first)];
                const Vector3 normal = slot < 0 ? FinishNormal(faceNormals[static_cast<size_t>(j)], 1)
                                                : sums[static_cast<size_t>(slot)].normal;
                const Face3ds& face = object.faces[j];
                for (int c = 0; c < 3; ++c)
                    if (face.vertexIndex[c] == v) corners[static_cast<size_t>(j) * 3 + static_cast<size_t>(c)] = normal;
            }
        }
    });
}

// Every object in list order gets its normals; a model without objects is left as it is.
void C3dsModel::BuildVertexNormals(Model3ds& model) {
    const int32_t count = static_cast<int32_t>(model.objects.size());
    for (int32_t i = 0; i < model.objectCount && i < count; ++i) BuildObjectNormals(model.objects[i]);
}

// Objects with smoothing masks get their corner normals and their vertex normals from one pass
// over the faces around each vertex; the others their vertex normals alone.
void C3dsModel::BuildLoadedNormals() {
    const int32_t count = static_cast<int32_t>(m_model.objects.size());
    for (int32_t i = 0; i < m_model.objectCount && i < count; ++i) {
        Object3ds& object = m_model.objects[static_cast<size_t>(i)];
        FaceData3ds* data = static_cast<size_t>(i) < m_faceData.size() ? &m_faceData[static_cast<size_t>(i)] : nullptr;
        if (!data || !data->hasSmoothing) {
            BuildObjectNormals(object);
            continue;
        }
        const int32_t vertexCount = object.vertexCount > 0 ? object.vertexCount : 0;
        delete[] object.normals;
        object.normals = new Vector3[vertexCount]();
        data->smoothing.resize(static_cast<size_t>(object.faceCount > 0 ? object.faceCount : 0), 0);
        BuildCornerNormals(object, data->smoothing.data(), data->cornerNormals, object.normals);
    }
}
