// STL: binary (an 80-byte header, a triangle count, 50 bytes per triangle) or ASCII (solid,
// facet normal, outer loop, vertex lines). One object of unshared corners, each face flat under
// its stored normal (its own normal where the stored one is zero or not finite), one grey
// material. A file is binary when its size is what its count says, whatever its header begins
// with; otherwise ASCII when it begins with "solid" and holds no zero byte, else binary: the
// triangles its count gives, or those its bytes hold where they hold fewer or the count is 0 (a
// warning tells the count was wrong).
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "formats/readers.h"
#include "formats/text_scan.h"
#include "model3ds/normals.h"

namespace {

// Four floats in one register.
typedef float Lanes4 __attribute__((vector_size(16)));

float ReadF32(const unsigned char* p) {
    uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The three corners of a triangle, nine little-endian floats, into out[0..2].
void ReadCorners(const unsigned char* p, Vector3* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(sizeof(Vector3) == 12, "vertices are three packed floats");
    std::memcpy(out, p, 36);
#else
    for (int k = 0; k < 3; ++k) out[k] = Vector3{ReadF32(p + 12 * k), ReadF32(p + 4 + 12 * k), ReadF32(p + 8 + 12 * k)};
#endif
}

// The square root of each lane (correctly rounded, as std::sqrt of each).
Lanes4 SquareRoots(Lanes4 v) {
#if defined(__SSE__)
    return _mm_sqrt_ps(v);
#else
    for (int i = 0; i < 4; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// The normal a face is drawn with: its stored one when that is a usable direction.
Vector3 FaceNormalOf(const Vector3 corners[3], Vector3 stored) {
    const float length = std::sqrt(stored.x * stored.x + stored.y * stored.y + stored.z * stored.z);
    // A stored normal of unit length is taken as it is; another is made unit; a zero or broken
    // one gives way to the face's own.
    Vector3 normal = stored;
    if (!(std::isfinite(length) && length > 1e-12f))
        normal = Normalize(Cross(Subtract(corners[1], corners[0]), Subtract(corners[2], corners[0])));
    else if (std::fabs(length - 1.0f) > 1e-6f) {
        const float inverse = 1.0f / length;
        normal = Vector3{stored.x * inverse, stored.y * inverse, stored.z * inverse};
    }
    return normal;
}

// Appends one flat triangle.
void AddTriangle(Object3ds& object, const Vector3 corners[3], Vector3 stored) {
    const Vector3 normal = FaceNormalOf(corners, stored);
    const int32_t first = object.VertexCount();
    for (int k = 0; k < 3; ++k) {
        object.vertices.push_back(corners[k]);
        object.normals.push_back(normal);
    }
    object.faces.push_back(Face3ds{{first, first + 1, first + 2}});
}

// A keyword of the ASCII form, in any case (some writers give them in capitals).
bool Is(const std::string& word, const char* keyword) {
    const size_t n = std::strlen(keyword);
    if (word.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (c != keyword[i]) return false;
    }
    return true;
}

// Whether the bytes begin with "solid" in any case, after a UTF-8 byte order mark and blanks.
bool StartsWithSolid(const std::vector<unsigned char>& bytes) {
    size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return bytes.size() - i >= 5 && Is(std::string(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.begin() + static_cast<ptrdiff_t>(i) + 5), "solid");
}

// The triangle count a binary file's header gives (0 when the file is shorter than the header).
uint64_t ClaimedTriangles(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 84) return 0;
    return static_cast<uint64_t>(bytes[80]) | (static_cast<uint64_t>(bytes[81]) << 8) |
           (static_cast<uint64_t>(bytes[82]) << 16) | (static_cast<uint64_t>(bytes[83]) << 24);
}

void ReadBinary(const std::vector<unsigned char>& bytes, Object3ds& object, ModelReadResult& result,
                const std::string& path) {
    const uint64_t claimed = ClaimedTriangles(bytes);
    const uint64_t held = bytes.size() >= 84 ? (bytes.size() - 84) / 50 : 0;
    // A count of 0 over triangles is one its writer never filled in: the bytes tell.
    uint64_t count = claimed == 0 || held < claimed ? held : claimed;
    if (claimed != held || bytes.size() < 84 || (bytes.size() - 84) % 50 != 0)
        result.Warning("This STL file claims " + std::to_string(claimed) + " triangles but its size holds " +
                       std::to_string(held) + "; " + std::to_string(count) + " are read: " + path);
    if (count > static_cast<uint64_t>(kMaxReadTriangles)) {
        result.Warning("This STL file has more than 16 million triangles; the others are ignored: " + path);
        count = static_cast<uint64_t>(kMaxReadTriangles);
    }
    // The arrays are sized once and written in place, four triangles a step: corner t * 3 + k is
    // corner k of triangle t. The stored normals are made unit in the same single-precision steps
    // as FaceNormalOf, four at once; a triangle whose stored normal is zero or broken takes
    // FaceNormalOf itself.
    const size_t n = static_cast<size_t>(count);
    object.vertices.resize(n * 3);
    object.normals.resize(n * 3);
    object.faces.resize(n);
    Vector3* vertices = object.vertices.data();
    Vector3* normals = object.normals.data();
    Face3ds* faces = object.faces.data();
    const Lanes4 one = {1.0f, 1.0f, 1.0f, 1.0f}, tiny = {1e-12f, 1e-12f, 1e-12f, 1e-12f},
                 unitSlack = {1e-6f, 1e-6f, 1e-6f, 1e-6f};
    // No pointer is formed into the bytes of a file without triangles (it may have no bytes).
    const unsigned char* triangles = n > 0 ? bytes.data() + 84 : nullptr;
    static const unsigned char unitNormal[12] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t t = 0; t < n; t += 4) {
        const size_t m = n - t < 4 ? n - t : 4;
        // The stored normals of the step's triangles as lanes (the lanes past the last triangle
        // hold (1, 0, 0)), built from the values directly rather than lane by lane in memory.
        const unsigned char* p[4];
        for (size_t i = 0; i < 4; ++i) p[i] = i < m ? triangles + 50 * (t + i) : unitNormal;
        const Lanes4 x = {ReadF32(p[0]), ReadF32(p[1]), ReadF32(p[2]), ReadF32(p[3])};
        const Lanes4 y = {ReadF32(p[0] + 4), ReadF32(p[1] + 4), ReadF32(p[2] + 4), ReadF32(p[3] + 4)};
        const Lanes4 z = {ReadF32(p[0] + 8), ReadF32(p[1] + 8), ReadF32(p[2] + 8), ReadF32(p[3] + 8)};
        for (size_t i = 0; i < m; ++i) {
            ReadCorners(p[i] + 12, vertices + 3 * (t + i));
            const int32_t first = static_cast<int32_t>(3 * (t + i));
            faces[t + i] = Face3ds{{first, first + 1, first + 2}};
        }
        const Lanes4 length = SquareRoots(x * x + y * y + z * z);
        const Lanes4 off = length - one;
        const Lanes4 offBy = off < 0.0f ? -off : off;
        const Lanes4 inverse = one / length;
        const auto usable = (length - length == 0.0f) & (length > tiny);
        const auto rescale = offBy > unitSlack;
        const Lanes4 unitX = rescale ? x * inverse : x, unitY = rescale ? y * inverse : y,
                     unitZ = rescale ? z * inverse : z;
        for (size_t i = 0; i < m; ++i) {
            Vector3* corner = normals + 3 * (t + i);
            corner[0] = usable[i] ? Vector3{unitX[i], unitY[i], unitZ[i]}
                                  : FaceNormalOf(vertices + 3 * (t + i), Vector3{x[i], y[i], z[i]});
            corner[1] = corner[2] = corner[0];
        }
    }
}

// facet normal n n n / outer loop / vertex x y z ... / endloop / endfacet; a loop of more than
// three vertices is fanned. After endsolid another solid may follow, as files that join several
// parts have them. Words that break the grammar end the read with a warning.
bool ReadAscii(const std::vector<unsigned char>& bytes, Object3ds& object, ModelReadResult& result,
               const std::string& path) {
    TextScan scan(bytes.data(), bytes.size());
    scan.AnyWord();  // solid
    scan.RestOfLine();
    auto number = [&](float* out) {
        double v = 0;
        if (!TextScan::ToDouble(scan.AnyWord(), &v)) return false;
        *out = FloatOf(v);
        return true;
    };
    int64_t triangles = 0;
    while (true) {
        const std::string word = scan.AnyWord();
        if (word.empty()) break;
        if (Is(word, "endsolid")) {
            // Its name; then the file may go on with another solid.
            scan.RestOfLine();
            const std::string next = scan.AnyWord();
            if (next.empty()) break;
            if (!Is(next, "solid")) {
                result.Warning("This ASCII STL file has \"" + next.substr(0, 40) + "\" where a solid should begin; what was read is shown: " + path);
                break;
            }
            scan.RestOfLine();
            continue;
        }
        if (!Is(word, "facet")) {
            result.Warning("This ASCII STL file has \"" + word.substr(0, 40) + "\" where a facet should begin; what was read is shown: " + path);
            break;
        }
        Vector3 stored{0, 0, 0};
        if (!Is(scan.AnyWord(), "normal") || !number(&stored.x) || !number(&stored.y) || !number(&stored.z) ||
            !Is(scan.AnyWord(), "outer") || !Is(scan.AnyWord(), "loop")) {
            result.Warning("This ASCII STL file has a broken facet; what was read is shown: " + path);
            break;
        }
        std::vector<Vector3> loop;
        std::string w;
        bool broken = false;
        while (Is(w = scan.AnyWord(), "vertex")) {
            Vector3 v{0, 0, 0};
            if (!number(&v.x) || !number(&v.y) || !number(&v.z)) {
                broken = true;
                break;
            }
            loop.push_back(v);
        }
        if (broken || !Is(w, "endloop") || !Is(scan.AnyWord(), "endfacet")) {
            result.Warning("This ASCII STL file has a broken facet; what was read is shown: " + path);
            break;
        }
        for (size_t k = 2; k < loop.size(); ++k) {
            if (++triangles > kMaxReadTriangles) {
                result.Warning("This STL file has more than 16 million triangles; the others are ignored: " + path);
                return true;
            }
            const Vector3 corners[3] = {loop[0], loop[k - 1], loop[k]};
            AddTriangle(object, corners, stored);
        }
    }
    return true;
}

}  // namespace

ModelReadResult ReadStl(const ModelSource& source, C3dsModel& model) {
    ModelReadResult result;
    const std::vector<unsigned char>& bytes = source.bytes;
    Object3ds& object = AddSingleObject(model, "STL", 180);
    const uint64_t claimed = ClaimedTriangles(bytes);
    const bool sizeSaysBinary = bytes.size() >= 84 && 84 + 50 * claimed == bytes.size();
    // Text holds no zero byte; a binary file's count and floats almost always do.
    const bool text = bytes.empty() || std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
    if (!sizeSaysBinary && text && StartsWithSolid(bytes))
        ReadAscii(bytes, object, result, source.path);
    else
        ReadBinary(bytes, object, result, source.path);
    if (object.faces.empty()) result.Warning("This STL file holds no triangle: there is nothing of it to draw");
    object.build.hasVertexNormals = true;
    model.FinishModel();
    result.loaded = true;
    return result;
}
