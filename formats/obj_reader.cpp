// Wavefront OBJ with its MTL material libraries, read line by line in one pass: v (with optional
// vertex colours after the position), vt, vn, f (any number of corners, fanned into triangles;
// v, v/t, v//n and v/t/n, 1-based or negative), o and g (each starts an object), usemtl (face
// groups by material), s (smoothing groups: faces of one group number share their normals) and
// mtllib (Kd and map_Kd with its -s and -o options as tiling). Every index is checked where it is
// used, and a polygon costs time in proportion to its corners.
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include "formats/readers.h"
#include "formats/text_scan.h"
#include "platform/files.h"

namespace {

struct CornerKey {
    int64_t v, t, n;
    bool operator==(const CornerKey& o) const { return v == o.v && t == o.t && n == o.n; }
};
struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
        uint64_t h = static_cast<uint64_t>(k.v) * 0x9E3779B97F4A7C15ull;
        h = (h ^ static_cast<uint64_t>(k.t)) * 0xFF51AFD7ED558CCDull;
        h = (h ^ static_cast<uint64_t>(k.n)) * 0xC4CEB9FE1A85EC53ull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// The object being read: its corners made vertices, its faces' materials, masks and normals.
struct ObjectInProgress {
    std::unordered_map<CornerKey, int32_t, CornerKeyHash> vertexOf;
    bool everyCornerHasNormal = true;
    std::vector<Vector3> cornerNormals;
};

// An index as the file gives it, made 0-based against count; -1 when it names nothing.
int64_t Resolve(int64_t index, size_t count) {
    if (index > 0) return index - 1 < static_cast<int64_t>(count) ? index - 1 : -1;
    if (index < 0) return index >= -static_cast<int64_t>(count) ? static_cast<int64_t>(count) + index : -1;
    return -1;
}

// One signed decimal integer of [p, end), saturating far beyond any count; false when the text
// is not one.
bool ParseIndex(const char* p, const char* end, int64_t* out) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end) return false;
    int64_t value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (value < (int64_t{1} << 56)) value = value * 10 + (*p - '0');
    }
    *out = negative ? -value : value;
    return true;
}

// Parses one corner ("v", "v/t", "v//n", "v/t/n"); missing parts are 0.
bool ParseCorner(const char* word, size_t length, int64_t* v, int64_t* t, int64_t* n) {
    *v = *t = *n = 0;
    const char* end = word + length;
    const char* a = static_cast<const char*>(std::memchr(word, '/', length));
    if (!ParseIndex(word, a ? a : end, v)) return false;
    if (!a) return true;
    const char* b = static_cast<const char*>(std::memchr(a + 1, '/', static_cast<size_t>(end - a - 1)));
    const char* tEnd = b ? b : end;
    if (tEnd > a + 1 && !ParseIndex(a + 1, tEnd, t)) return false;
    if (!b) return true;
    return b + 1 == end || ParseIndex(b + 1, end, n);
}

// The most material libraries one model reads, and the longest name one may have.
constexpr size_t kMaxLibraries = 256;
constexpr size_t kMaxLibraryName = 4096;

// A material library as the file it names: key is the file's device and inode when the name
// resolves to one inside the folder's tree (so that a.mtl, ./a.mtl, A.MTL and a link to it are
// one library), else the name's parts; namesFile tells which. Names the side-file reader turns
// away (absolute, with a drive, with "..") are not looked up.
struct LibraryName {
    std::string key;
    bool namesFile = false;
};

LibraryName IdentifyLibrary(const std::string& folder, const std::string& name) {
    LibraryName id;
    bool lookUp = !name.empty() && name.size() <= kMaxLibraryName && name[0] != '/' && name[0] != '\\' &&
                  name.find(':') == std::string::npos;
    std::string parts, part;
    for (size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '/';
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (part == "..") lookUp = false;
        if (!part.empty() && part != ".") parts += (parts.empty() ? "" : "/") + part;
        part.clear();
    }
    struct stat st;
    if (lookUp && !parts.empty() &&
        stat(ResolveWindowsPath(((folder.empty() ? std::string(".") : folder) + "/" + parts).c_str()).c_str(), &st) == 0) {
        id.key = "file " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
        id.namesFile = true;
    } else {
        id.key = "name " + parts;
    }
    return id;
}

// One map_Kd line: options, then the file name (the rest of the line). -s and -o become tiling.
void ReadTextureLine(TextScan& scan, Material3ds& material) {
    static const std::unordered_map<std::string, int> kArgs = {
        {"-blendu", 1}, {"-blendv", 1}, {"-boost", 1}, {"-mm", 2},   {"-texres", 1}, {"-clamp", 1},
        {"-bm", 1},     {"-imfchan", 1}, {"-type", 1}, {"-cc", 1},   {"-t", -3},     {"-s", -3}, {"-o", -3}};
    while (true) {
        scan.SkipBlanks(false);
        TextScan probe = scan;
        const std::string word = probe.Word();
        const auto found = kArgs.find(word);
        if (word.empty() || found == kArgs.end()) break;
        scan = probe;
        std::vector<double> values;
        const int count = found->second;
        if (count > 0) {
            for (int i = 0; i < count; ++i) scan.Word();
            continue;
        }
        // Up to three numbers.
        for (int i = 0; i < -count; ++i) {
            TextScan next = scan;
            const std::string w = next.Word();
            double d;
            if (!TextScan::ToDouble(w, &d)) break;
            scan = next;
            values.push_back(d);
        }
        // A value that is not finite as a float is not taken.
        auto finiteOr = [](double d, float otherwise) {
            const float f = FloatOf(d);
            return std::isfinite(f) ? f : otherwise;
        };
        if (word == "-s" && !values.empty()) {
            material.tiling.uScale = finiteOr(values[0], 1.0f);
            material.tiling.vScale = values.size() > 1 ? finiteOr(values[1], material.tiling.uScale) : material.tiling.uScale;
        } else if (word == "-o" && !values.empty()) {
            material.tiling.uOffset = finiteOr(values[0], 0.0f);
            material.tiling.vOffset = values.size() > 1 ? finiteOr(values[1], 0.0f) : 0.0f;
        }
    }
    material.textureFile = scan.RestOfLine();
}

class ObjReader {
public:
    ObjReader(const ModelSource& source, C3dsModel& model) : m_source(source), m_model(model) {}

    ModelReadResult Read() {
        TextScan scan(m_source.bytes.data(), m_source.bytes.size());
        scan.SkipByteOrderMark();
        while (!scan.AtEnd() && !m_stop) {
            const char* word;
            size_t length;
            scan.WordView(&word, &length);
            auto is = [&](const char* keyword) { return std::strlen(keyword) == length && std::memcmp(word, keyword, length) == 0; };
            if (is("v")) ReadVertex(scan);
            else if (is("vt")) ReadTexCoord(scan);
            else if (is("vn")) ReadNormal(scan);
            else if (is("f")) ReadFace(scan);
            else if (is("o") || is("g")) StartObject(scan.RestOfLine());
            else if (is("usemtl")) m_material = MaterialNamed(scan.RestOfLine());
            else if (is("mtllib")) ReadLibraries(scan);
            else if (is("s")) ReadSmoothing(scan.Word());
            scan.NextLine();
        }
        FinishObject();
        if (m_triangles == 0) m_result.Warning("This OBJ file holds no face: there is nothing of it to draw");
        m_model.FinishModel();
        m_result.loaded = true;
        return std::move(m_result);
    }

private:
    void ReadVertex(TextScan& scan) {
        double c[7] = {0, 0, 0, 1, 1, 1, 1};
        int n = 0;
        for (; n < 7; ++n)
            if (!scan.NumberWord(&c[n])) break;
        m_positions.push_back(Vector3{FloatOf(c[0]), FloatOf(c[1]), FloatOf(c[2])});
        if (n >= 6) {
            if (m_colours.size() + 1 < m_positions.size()) m_colours.resize(m_positions.size() - 1, VertexColor3ds{255, 255, 255, 255});
            auto byte = [](double v) { return ChannelByte(v * 255.0); };
            m_colours.push_back(VertexColor3ds{byte(c[3]), byte(c[4]), byte(c[5]), 255});
        } else if (!m_colours.empty()) {
            m_colours.push_back(VertexColor3ds{255, 255, 255, 255});
        }
    }
    void ReadTexCoord(TextScan& scan) {
        double u = 0, v = 0;
        if (!scan.NumberWord(&u)) u = 0;
        if (!scan.NumberWord(&v)) v = 0;
        m_texCoords.push_back(Vector2{FloatOf(u), FloatOf(v)});
    }
    void ReadNormal(TextScan& scan) {
        double x = 0, y = 0, z = 0;
        if (!scan.NumberWord(&x)) x = 0;
        if (!scan.NumberWord(&y)) y = 0;
        if (!scan.NumberWord(&z)) z = 0;
        m_normals.push_back(Vector3{FloatOf(x), FloatOf(y), FloatOf(z)});
    }

    Object3ds& Current() {
        if (m_model.m_model.objects.empty()) StartObject("");
        return m_model.m_model.objects.back();
    }

    void StartObject(const std::string& name) {
        if (!m_model.m_model.objects.empty() && m_model.m_model.objects.back().faces.empty() && m_pending.vertexOf.empty()) {
            // An object with nothing in it yet only takes the new name.
            m_model.m_model.objects.back().name = name;
            return;
        }
        FinishObject();
        if (m_model.m_model.ObjectCount() >= kMaxObjects) {
            if (!m_objectLimitShown) m_result.Warning("This OBJ file has more than 65536 objects; the others are ignored");
            m_objectLimitShown = true;
            m_stop = true;
            return;
        }
        m_model.m_model.objects.push_back(Object3ds{});
        m_model.m_model.objects.back().name = name;
        m_pending = ObjectInProgress{};
    }

    // The object's vertex colours, and its corner normals when every corner had one.
    void FinishObject() {
        if (m_model.m_model.objects.empty()) return;
        Object3ds& object = m_model.m_model.objects.back();
        ObjectBuild3ds& build = object.build;
        if (m_pending.everyCornerHasNormal && !object.faces.empty()) build.cornerNormals = std::move(m_pending.cornerNormals);
        bool anySmooth = false;
        for (uint32_t mask : build.smoothing) anySmooth = anySmooth || mask != 0;
        build.hasSmoothing = anySmooth;
        if (!anySmooth) build.smoothing.clear();
        m_pending = ObjectInProgress{};
    }

    void ReadSmoothing(const std::string& word) {
        int64_t group = 0;
        if (word == "off" || !TextScan::ToInt64(word, &group) || group <= 0) {
            m_mask = 0;
            return;
        }
        // Each group number its own bit (numbers beyond 32 groups share bits in turn).
        auto found = m_groupBits.find(group);
        if (found == m_groupBits.end()) found = m_groupBits.emplace(group, 1u << (m_groupBits.size() % 32)).first;
        m_mask = found->second;
    }

    int32_t VertexFor(Object3ds& object, int64_t v, int64_t t, int64_t n) {
        const int64_t pv = Resolve(v, m_positions.size());
        if (pv < 0) return -1;
        const int64_t pt = t == 0 ? -1 : Resolve(t, m_texCoords.size());
        const int64_t pn = n == 0 ? -1 : Resolve(n, m_normals.size());
        const CornerKey key{pv, pt, m_pending.everyCornerHasNormal ? pn : -1};
        auto found = m_pending.vertexOf.find(key);
        if (found != m_pending.vertexOf.end()) return found->second;
        const int32_t index = object.VertexCount();
        object.vertices.push_back(m_positions[static_cast<size_t>(pv)]);
        if (pt >= 0) {
            object.texCoords.resize(object.vertices.size() - 1, Vector2{0, 0});
            object.texCoords.push_back(m_texCoords[static_cast<size_t>(pt)]);
        }
        if (!m_colours.empty()) {
            object.colors.resize(object.vertices.size() - 1, VertexColor3ds{255, 255, 255, 255});
            object.colors.push_back(static_cast<size_t>(pv) < m_colours.size() ? m_colours[static_cast<size_t>(pv)]
                                                                              : VertexColor3ds{255, 255, 255, 255});
        }
        m_pending.vertexOf.emplace(key, index);
        return index;
    }

    void ReadFace(TextScan& scan) {
        Object3ds& object = Current();
        ObjectBuild3ds& build = object.build;
        m_corners.clear();
        m_cornerNormals.clear();
        bool normals = true;
        while (true) {
            const char* word;
            size_t length;
            scan.WordView(&word, &length);
            if (length == 0) break;
            int64_t v, t, n;
            if (!ParseCorner(word, length, &v, &t, &n)) {
                m_corners.push_back(-1);
                normals = false;
                continue;
            }
            const int64_t pn = n == 0 ? -1 : Resolve(n, m_normals.size());
            if (pn < 0) normals = false;
            m_cornerNormals.push_back(pn >= 0 ? m_normals[static_cast<size_t>(pn)] : Vector3{0, 0, 0});
            m_corners.push_back(VertexFor(object, v, t, n));
        }
        if (!normals) m_pending.everyCornerHasNormal = false;
        for (size_t k = 2; k < m_corners.size(); ++k) {
            if (++m_triangles > kMaxReadTriangles) {
                m_result.Warning("This OBJ file has more than 16 million triangles; the others are ignored");
                m_stop = true;
                return;
            }
            object.faces.push_back(Face3ds{{m_corners[0], m_corners[k - 1], m_corners[k]}});
            build.faceMaterials.push_back(m_material);
            build.smoothing.push_back(m_mask);
            if (m_pending.everyCornerHasNormal) {
                m_pending.cornerNormals.push_back(m_cornerNormals[0]);
                m_pending.cornerNormals.push_back(m_cornerNormals[k - 1]);
                m_pending.cornerNormals.push_back(m_cornerNormals[k]);
            }
        }
    }

    int32_t MaterialNamed(const std::string& name) {
        const auto found = m_materialByName.find(name);
        if (found != m_materialByName.end()) return found->second;
        // A material no library defines: white, under its own name.
        return AddMaterial(name);
    }

    int32_t AddMaterial(const std::string& name) {
        if (m_model.m_model.MaterialCount() >= kMaxMaterials) return -1;
        m_model.m_model.materials.push_back(Material3ds{});
        Material3ds& m = m_model.m_model.materials.back();
        m.name = name;
        m.color[0] = m.color[1] = m.color[2] = 255;
        const int32_t index = m_model.m_model.MaterialCount() - 1;
        m_materialByName.emplace(name, index);
        return index;
    }

    // The rest of the line is one name when it names a file (a name with blanks in it);
    // otherwise it is names separated by blanks. Each file is read once, however it is spelt.
    void ReadLibraries(TextScan& scan) {
        const std::string line = scan.RestOfLine();
        if (line.empty() || !BelowLibraryLimit()) return;
        const LibraryName whole = IdentifyLibrary(m_source.folder, line);
        if (whole.namesFile || line.find_first_of(" \t\r\v\f") == std::string::npos) {
            ReadLibraryNamed(line, whole);
            return;
        }
        TextScan words(reinterpret_cast<const unsigned char*>(line.data()), line.size());
        while (true) {
            const std::string name = words.Word();
            if (name.empty() || !BelowLibraryLimit()) break;
            ReadLibraryNamed(name, IdentifyLibrary(m_source.folder, name));
        }
    }

    // False (with a warning, once) when the model has named as many libraries as are read.
    bool BelowLibraryLimit() {
        if (m_librariesRead.size() < kMaxLibraries) return true;
        if (!m_libraryLimitShown)
            m_result.Warning("This OBJ file names more than " + std::to_string(kMaxLibraries) +
                             " material libraries; the others are not read");
        m_libraryLimitShown = true;
        return false;
    }

    void ReadLibraryNamed(const std::string& name, const LibraryName& id) {
        if (!m_librariesRead.insert(id.key).second) return;
        std::vector<unsigned char> bytes;
        // A name longer than any path names no file, and is not looked up part by part.
        const SideFileStatus status = name.size() > kMaxLibraryName ? SideFileStatus::NotFound
                                                                    : ReadSideFile(m_source.folder, name, kMaxModelFileBytes, &bytes);
        if (status != SideFileStatus::Ok) {
            const std::string shown = name.size() > 200 ? name.substr(0, 200) + "..." : name;
            m_result.Warning("The material library " + shown + " of this OBJ file is " + SideFileStatusText(status) +
                             "; its materials are white");
            return;
        }
        ReadLibrary(bytes);
    }

    void ReadLibrary(const std::vector<unsigned char>& bytes) {
        TextScan scan(bytes.data(), bytes.size());
        scan.SkipByteOrderMark();
        int32_t current = -1;
        while (!scan.AtEnd()) {
            const std::string keyword = scan.Word();
            if (keyword == "newmtl") {
                const std::string name = scan.RestOfLine();
                const auto found = m_materialByName.find(name);
                current = found != m_materialByName.end() ? found->second : AddMaterial(name);
            } else if (keyword == "Kd" && current >= 0) {
                double c[3] = {1, 1, 1};
                for (double& v : c) TextScan::ToDouble(scan.Word(), &v);
                Material3ds& m = m_model.m_model.materials[static_cast<size_t>(current)];
                for (int k = 0; k < 3; ++k) m.color[k] = ChannelByte(c[k] * 255.0);
            } else if (keyword == "map_Kd" && current >= 0) {
                ReadTextureLine(scan, m_model.m_model.materials[static_cast<size_t>(current)]);
            }
            scan.NextLine();
        }
    }

    const ModelSource& m_source;
    C3dsModel& m_model;
    ModelReadResult m_result;
    ObjectInProgress m_pending;
    std::vector<Vector3> m_positions, m_normals;
    std::vector<Vector2> m_texCoords;
    std::vector<VertexColor3ds> m_colours;
    std::vector<int32_t> m_corners;
    std::vector<Vector3> m_cornerNormals;
    std::unordered_map<std::string, int32_t> m_materialByName;
    std::unordered_set<std::string> m_librariesRead;
    std::unordered_map<int64_t, uint32_t> m_groupBits;
    int32_t m_material = -1;
    uint32_t m_mask = 0;
    int64_t m_triangles = 0;
    bool m_stop = false;
    bool m_objectLimitShown = false;
    bool m_libraryLimitShown = false;
};

}  // namespace

ModelReadResult ReadObj(const ModelSource& source, C3dsModel& model) {
    ObjReader reader(source, model);
    return reader.Read();
}
