// glTF 2.0 through Debian's tinygltf: the JSON (or GLB container) is parsed by the library, with
// its file callbacks replaced by the viewer's own (relative paths inside the model's folder only,
// bounded in size; data: URIs are decoded by the library) and its image decoding replaced by
// keeping the encoded bytes, which the viewer's own picture loader decodes once per image. The
// JSON's nesting is checked before the library sees it. Then every accessor is read with its
// ranges checked against its buffer view and buffer (offsets, strides, sparse indices), the
// default scene's node tree is walked without recursion (a cycle is refused), and each mesh
// becomes one object drawn once per node that uses it.
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "formats/readers.h"

namespace {

// The deepest nesting of the JSON text (objects and arrays), strings skipped.
int JsonDepth(const char* text, size_t size) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') deepest = std::max(deepest, ++depth);
        else if (c == '}' || c == ']') --depth;
    }
    return deepest;
}

// The JSON with every "+" in a file URI (the value of a "uri" key that is not a data: URI)
// written as "%2B". The library decodes URIs as a web form does, a "+" to a space, so a buffer
// named "a+b.bin" would be looked for as "a b.bin"; in a URI reference a "+" is itself. Returns
// false, leaving *out alone, when no such "+" is there.
bool EscapePlusInFileUris(const char* text, size_t size, std::string* out) {
    std::string result;
    bool changed = false;
    size_t copied = 0;
    bool afterUriKey = false;  // the last string was the key "uri" and a ':' may follow
    bool uriValueNext = false; // a ':' followed that key: the next string is its value
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '"') {
            if (c == ':' && afterUriKey) uriValueNext = true;
            else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') uriValueNext = false;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') afterUriKey = false;
            continue;
        }
        size_t end = i + 1;
        while (end < size && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        if (end > size) end = size;
        const size_t begin = i + 1;
        const size_t length = end - begin;
        if (uriValueNext && !(length >= 5 && std::memcmp(text + begin, "data:", 5) == 0)) {
            for (size_t k = begin; k < end; ++k) {
                if (text[k] != '+') continue;
                result.append(text + copied, k - copied);
                // The escapes add at most a megabyte; past that the JSON is handed on as it is.
                if (result.size() + (k - copied) + 3 > size + (size_t{1} << 20)) return false;
                result += "%2B";
                copied = k + 1;
                changed = true;
            }
        }
        afterUriKey = !uriValueNext && length == 3 && std::memcmp(text + begin, "uri", 3) == 0;
        uriValueNext = false;
        i = end;
    }
    if (!changed) return false;
    result.append(text + copied, size - copied);
    *out = std::move(result);
    return true;
}

uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// What the file callbacks share: the folder and the bytes read so far (bounded together).
struct FileAccess {
    std::string folder;
    uint64_t bytesRead = 0;
};

bool FileExists(const std::string&, void*) { return true; }
std::string ExpandFilePath(const std::string& path, void*) { return path; }
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    FileAccess* access = static_cast<FileAccess*>(user);
    const uint64_t left = static_cast<uint64_t>(kMaxModelFileBytes) > access->bytesRead
                              ? static_cast<uint64_t>(kMaxModelFileBytes) - access->bytesRead
                              : 0;
    // The library has decoded the URI's percent escapes already: path is the file's name, and is
    // not decoded again (a "%25" in the URI stands for a "%" in the name).
    const SideFileStatus status = ReadSideFile(access->folder, path, left, out);
    if (status != SideFileStatus::Ok) {
        // A long name is cut short, so that the message's first line still says what is wrong.
        const std::string shown = path.size() > 200 ? path.substr(0, 200) + "..." : path;
        if (err) *err += "the file " + shown + " is " + SideFileStatusText(status) + "\n";
        return false;
    }
    access->bytesRead += out->size();
    return true;
}
bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "nothing is written\n";
    return false;
}

// Images are kept encoded: width -1 marks the bytes as the file's own picture. The bytes of an
// image in a buffer view are not taken from the library, which does not check the view against
// its buffer: width -2 leaves them to be taken from the checked view afterwards.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
    image->image.clear();
    if (image->bufferView >= 0) {
        image->width = image->height = -2;
        return true;
    }
    image->image.assign(bytes, bytes + (size > 0 ? size : 0));
    image->width = -1;
    image->height = -1;
    return true;
}

int ComponentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    }
    return 0;
}

int ComponentBytes(int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    }
    return 0;
}

double Component(const unsigned char* p, int componentType, bool normalized) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = static_cast<int8_t>(p[0]);
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t s;
        std::memcpy(&s, p, 2);
        return normalized ? std::max(s / 32767.0, -1.0) : s;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return normalized ? s / 65535.0 : s;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return U32(p);
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    }
    return 0;
}

class GltfReader {
public:
    GltfReader(const ModelSource& source, C3dsModel& model) : m_source(source), m_model(model) {}

    ModelReadResult Read();

private:
    // The bytes of a buffer view's range for count elements of size bytes at offset with stride;
    // null when anything lies outside its buffer.
    const unsigned char* ViewRange(int viewIndex, uint64_t offset, uint64_t count, uint64_t elementBytes,
                                   uint64_t* stride, std::string* why);
    // An accessor's values as doubles, count x components, sparse values applied; false (with why)
    // when a range is outside its buffer. An accessor of other than wantCount elements (any when
    // kAnyCount) or whose components are not in componentMask (bit n for n components) gives
    // false with no why, before anything is read. A null out only checks the accessor's type,
    // count and range, reading nothing.
    static constexpr uint64_t kAnyCount = UINT64_MAX;
    bool ReadAccessor(int index, uint64_t wantCount, unsigned componentMask, std::vector<double>* out, int* components,
                      std::string* why);
    // The elements an accessor that exists declares.
    uint64_t DeclaredCount(int index) const { return m_gltf.accessors[static_cast<size_t>(index)].count; }
    bool ReadMesh(int meshIndex, Object3ds& object, ObjectBuild3ds& build, bool* allNormals);
    bool AddFaces(int mode, const tinygltf::Primitive& p, const std::vector<double>& indices, size_t base, size_t count,
                  Object3ds& object, ObjectBuild3ds& build);
    int32_t MaterialFor(int gltfMaterial);
    bool PlaceNodes();

    const ModelSource& m_source;
    C3dsModel& m_model;
    ModelReadResult m_result;
    tinygltf::Model m_gltf;
    std::vector<int32_t> m_materialOf;  // glTF material -> model material
    int32_t m_defaultMaterial = -1;
    std::vector<std::shared_ptr<const std::vector<unsigned char>>> m_imageBytes;
    int64_t m_triangles = 0;
    bool m_skippedModes = false;
    // Vertices and corners made so far, and how many the file's bytes allow: primitives may share
    // accessors, but not so often that the model outgrows the file by more than a few times.
    uint64_t m_made = 0, m_budget = 0;
    bool m_budgetShown = false;
    // charge false only asks, before anything is read, whether the declared elements would fit.
    bool WithinBudget(uint64_t more, bool charge = true) {
        if (more <= m_budget - m_made) {
            if (charge) m_made += more;
            return true;
        }
        if (!m_budgetShown) m_result.Warning("This glTF file uses its accessors more often than its size allows; the other primitives are skipped");
        m_budgetShown = true;
        return false;
    }
};

const unsigned char* GltfReader::ViewRange(int viewIndex, uint64_t offset, uint64_t count, uint64_t elementBytes,
                                           uint64_t* stride, std::string* why) {
    if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= m_gltf.bufferViews.size()) {
        *why = "a buffer view that does not exist";
        return nullptr;
    }
    const tinygltf::BufferView& view = m_gltf.bufferViews[static_cast<size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m_gltf.buffers.size()) {
        *why = "a buffer that does not exist";
        return nullptr;
    }
    const std::vector<unsigned char>& data = m_gltf.buffers[static_cast<size_t>(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        *why = "a buffer view past the end of its buffer";
        return nullptr;
    }
    *stride = view.byteStride ? view.byteStride : elementBytes;
    if (*stride < elementBytes && count > 1) {
        *why = "a stride smaller than its elements";
        return nullptr;
    }
    if (count == 0) return data.data() + view.byteOffset;
    // The last element must end inside the view: offset + stride * (count - 1) + element.
    const uint64_t length = view.byteLength;
    if (offset > length || elementBytes > length - offset || (count - 1) > (length - offset - elementBytes) / *stride) {
        *why = "an accessor past the end of its buffer view";
        return nullptr;
    }
    return data.data() + view.byteOffset + offset;
}

bool GltfReader::ReadAccessor(int index, uint64_t wantCount, unsigned componentMask, std::vector<double>* out,
                              int* components, std::string* why) {
    if (index < 0 || static_cast<size_t>(index) >= m_gltf.accessors.size()) {
        *why = "an accessor that does not exist";
        return false;
    }
    const tinygltf::Accessor& a = m_gltf.accessors[static_cast<size_t>(index)];
    const int n = ComponentCount(a.type);
    const int size = ComponentBytes(a.componentType);
    if (n == 0 || size == 0) {
        *why = "an accessor of an unknown type";
        return false;
    }
    *components = n;
    if ((wantCount != kAnyCount && a.count != wantCount) || !(componentMask & (1u << n))) return false;
    const uint64_t elementBytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(size);
    // An accessor without a buffer view holds zeros; its elements are still bounded by the file,
    // as though they were written in it.
    if (a.bufferView < 0 && a.count > m_source.bytes.size() / elementBytes) {
        *why = "an accessor of " + std::to_string(a.count) + " elements with no bytes behind them";
        return false;
    }
    if (a.count > static_cast<uint64_t>(kMaxReadTriangles) * 3) {
        *why = "an accessor of more elements than the viewer reads";
        return false;
    }
    const unsigned char* base = nullptr;
    uint64_t stride = elementBytes;
    if (a.bufferView >= 0) {
        base = ViewRange(a.bufferView, a.byteOffset, a.count, elementBytes, &stride, why);
        if (!base) return false;
    }
    if (!out) return true;
    out->assign(static_cast<size_t>(a.count) * static_cast<size_t>(n), 0.0);
    if (base)
        for (uint64_t i = 0; i < a.count; ++i)
            for (int k = 0; k < n; ++k)
                (*out)[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(k)] =
                    Component(base + i * stride + static_cast<uint64_t>(k) * static_cast<uint64_t>(size), a.componentType,
                              a.normalized);
    if (a.sparse.isSparse && a.sparse.count > 0) {
        const uint64_t count = static_cast<uint64_t>(a.sparse.count);
        if (count > a.count) {
            *why = "a sparse accessor of more values than elements";
            return false;
        }
        const int indexBytes = ComponentBytes(a.sparse.indices.componentType);
        if (indexBytes == 0 || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
            a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
            *why = "sparse indices of an unknown type";
            return false;
        }
        uint64_t indexStride = 0, valueStride = 0;
        const unsigned char* indices = ViewRange(a.sparse.indices.bufferView, static_cast<uint64_t>(a.sparse.indices.byteOffset),
                                                 count, static_cast<uint64_t>(indexBytes), &indexStride, why);
        if (!indices) return false;
        const unsigned char* values = ViewRange(a.sparse.values.bufferView, static_cast<uint64_t>(a.sparse.values.byteOffset),
                                                count, elementBytes, &valueStride, why);
        if (!values) return false;
        // Sparse data is tightly packed whatever the views say.
        indexStride = static_cast<uint64_t>(indexBytes);
        valueStride = elementBytes;
        for (uint64_t j = 0; j < count; ++j) {
            const double at = Component(indices + j * indexStride, a.sparse.indices.componentType, false);
            if (!(at >= 0) || at >= static_cast<double>(a.count)) {
                *why = "a sparse index past the accessor's elements";
                return false;
            }
            const size_t i = static_cast<size_t>(at);
            for (int k = 0; k < n; ++k)
                (*out)[i * static_cast<size_t>(n) + static_cast<size_t>(k)] =
                    Component(values + j * valueStride + static_cast<uint64_t>(k) * static_cast<uint64_t>(size),
                              a.componentType, a.normalized);
        }
    }
    return true;
}

int32_t GltfReader::MaterialFor(int gltfMaterial) {
    if (gltfMaterial >= 0 && static_cast<size_t>(gltfMaterial) < m_materialOf.size())
        return m_materialOf[static_cast<size_t>(gltfMaterial)];
    if (m_defaultMaterial < 0) {
        m_model.m_model.materials.push_back(Material3ds{});
        Material3ds& m = m_model.m_model.materials.back();
        m.name = "default";
        m.color[0] = m.color[1] = m.color[2] = 255;
        m_defaultMaterial = m_model.m_model.MaterialCount() - 1;
    }
    return m_defaultMaterial;
}

bool GltfReader::ReadMesh(int meshIndex, Object3ds& object, ObjectBuild3ds& build, bool* allNormals) {
    const tinygltf::Mesh& mesh = m_gltf.meshes[static_cast<size_t>(meshIndex)];
    object.name = mesh.name.empty() ? "mesh " + std::to_string(meshIndex) : mesh.name;
    bool anyColours = false, anyTexCoords = false;
    // Primitives that share their attribute accessors share their vertices.
    std::map<std::array<int, 4>, std::pair<size_t, size_t>> sharedVertices;
    for (const tinygltf::Primitive& p : mesh.primitives) {
        const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
            if (!m_skippedModes) m_result.Warning("This glTF file has points or lines; they are not drawn");
            m_skippedModes = true;
            continue;
        }
        std::string why;
        auto attribute = [&](const char* name) {
            const auto found = p.attributes.find(name);
            return found == p.attributes.end() ? -1 : found->second;
        };
        std::vector<double> positions, normals, texCoords, colours, indices;
        int n = 0, nn = 0, nt = 0, nc = 0, ni = 0;
        const std::array<int, 4> attributes = {attribute("POSITION"), attribute("NORMAL"), attribute("TEXCOORD_0"),
                                               attribute("COLOR_0")};
        const auto shared = sharedVertices.find(attributes);
        auto skip = [&](const char* what) {
            m_result.Warning("A primitive of mesh " + std::to_string(meshIndex) + " is skipped: " + (why.empty() ? std::string(what) : why));
        };
        const char* const notScalars = "its indices are not scalars";
        const char* const notPositions = "its positions are not three numbers";
        // The positions and indices are checked first and read only when the elements they
        // declare fit the budget: a file naming one large accessor from many meshes is not read
        // over and over before the budget stops it.
        if (shared != sharedVertices.end()) {
            if (p.indices >= 0 && !ReadAccessor(p.indices, kAnyCount, 1u << 1, nullptr, &ni, &why)) {
                skip(notScalars);
                continue;
            }
            if (!WithinBudget(p.indices >= 0 ? DeclaredCount(p.indices) : shared->second.second, false)) return true;
            if (p.indices >= 0 && !ReadAccessor(p.indices, kAnyCount, 1u << 1, &indices, &ni, &why)) {
                skip(notScalars);
                continue;
            }
            if (!WithinBudget(p.indices >= 0 ? indices.size() : shared->second.second)) return true;
            AddFaces(mode, p, indices, shared->second.first, shared->second.second, object, build);
            continue;
        }
        if (!ReadAccessor(attributes[0], kAnyCount, 1u << 3, nullptr, &n, &why)) {
            skip(notPositions);
            continue;
        }
        if (p.indices >= 0 && !ReadAccessor(p.indices, kAnyCount, 1u << 1, nullptr, &ni, &why)) {
            skip(notScalars);
            continue;
        }
        // Both counts are below the reader's element cap, so their sum cannot overflow.
        const uint64_t declaredVertices = DeclaredCount(attributes[0]);
        if (!WithinBudget(declaredVertices + (p.indices >= 0 ? DeclaredCount(p.indices) : declaredVertices), false)) return true;
        if (!ReadAccessor(attributes[0], kAnyCount, 1u << 3, &positions, &n, &why)) {
            skip(notPositions);
            continue;
        }
        const size_t count = positions.size() / 3;
        const int normalIndex = attribute("NORMAL"), texIndex = attribute("TEXCOORD_0"), colourIndex = attribute("COLOR_0");
        bool hasNormals = normalIndex >= 0 && ReadAccessor(normalIndex, count, 1u << 3, &normals, &nn, &why);
        if (normalIndex >= 0 && !hasNormals && !why.empty()) m_result.Warning("Normals of mesh " + std::to_string(meshIndex) + " are not read: " + why);
        why.clear();
        const bool hasTex = texIndex >= 0 && ReadAccessor(texIndex, count, 1u << 2, &texCoords, &nt, &why);
        why.clear();
        const bool hasColours = colourIndex >= 0 && ReadAccessor(colourIndex, count, (1u << 3) | (1u << 4), &colours, &nc, &why);
        why.clear();
        if (p.indices >= 0 && !ReadAccessor(p.indices, kAnyCount, 1u << 1, &indices, &ni, &why)) {
            skip(notScalars);
            continue;
        }
        if (!WithinBudget(count + (p.indices >= 0 ? indices.size() : count))) return true;
        if (!hasNormals) *allNormals = false;
        const size_t base = object.vertices.size();
        if (base + count > static_cast<size_t>(INT32_MAX)) return false;
        for (size_t i = 0; i < count; ++i) {
            // The values are a file's floats or integers, all within a float's range; FloatOf
            // keeps that so whatever a component type may give. A value that is not finite stays
            // so and is left out of the drawn box, as the other readers leave it.
            object.vertices.push_back(Vector3{FloatOf(positions[3 * i]), FloatOf(positions[3 * i + 1]), FloatOf(positions[3 * i + 2])});
            object.normals.push_back(hasNormals ? Vector3{FloatOf(normals[3 * i]), FloatOf(normals[3 * i + 1]), FloatOf(normals[3 * i + 2])}
                                                : Vector3{0, 0, 0});
        }
        if (hasTex || anyTexCoords) {
            object.texCoords.resize(base, Vector2{0, 0});
            for (size_t i = 0; i < count; ++i)
                object.texCoords.push_back(hasTex ? Vector2{FloatOf(texCoords[2 * i]), FloatOf(texCoords[2 * i + 1])}
                                                  : Vector2{0, 0});
            anyTexCoords = true;
        }
        if (hasColours || anyColours) {
            object.colors.resize(base, VertexColor3ds{255, 255, 255, 255});
            auto byte = [](double v) { return ChannelByte(v * 255.0); };
            const size_t k = static_cast<size_t>(nc);
            for (size_t i = 0; i < count; ++i)
                object.colors.push_back(hasColours ? VertexColor3ds{byte(colours[k * i]), byte(colours[k * i + 1]), byte(colours[k * i + 2]),
                                                                    nc == 4 ? byte(colours[k * i + 3]) : static_cast<uint8_t>(255)}
                                                   : VertexColor3ds{255, 255, 255, 255});
            anyColours = true;
        }
        sharedVertices.emplace(attributes, std::make_pair(base, count));
        if (!AddFaces(mode, p, indices, base, count, object, build)) return true;
    }
    return true;
}

// Corners: the indices, or the vertices in order; strips and fans become triangles. An index past
// the primitive's vertices makes a face the finishing step drops. False at the triangle limit.
bool GltfReader::AddFaces(int mode, const tinygltf::Primitive& p, const std::vector<double>& indices, size_t base,
                          size_t count, Object3ds& object, ObjectBuild3ds& build) {
    const size_t corners = p.indices >= 0 ? indices.size() : count;
    auto corner = [&](size_t i) -> int32_t {
        const double v = p.indices >= 0 ? indices[i] : static_cast<double>(i);
        return v >= 0 && v < static_cast<double>(count) ? static_cast<int32_t>(base + static_cast<size_t>(v)) : -1;
    };
    const int32_t material = MaterialFor(p.material);
    size_t triangles = 0;
    if (mode == TINYGLTF_MODE_TRIANGLES) triangles = corners / 3;
    else if (corners >= 3) triangles = corners - 2;
    if (m_triangles + static_cast<int64_t>(triangles) > kMaxReadTriangles) {
        m_result.Warning("This glTF file has more than 16 million triangles; the others are ignored");
        return false;
    }
    m_triangles += static_cast<int64_t>(triangles);
    size_t outside = 0;
    for (size_t t = 0; t < triangles; ++t) {
        Face3ds face;
        if (mode == TINYGLTF_MODE_TRIANGLES) face = Face3ds{{corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)}};
        else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
            face = t % 2 == 0 ? Face3ds{{corner(t), corner(t + 1), corner(t + 2)}} : Face3ds{{corner(t + 1), corner(t), corner(t + 2)}};
        else
            face = Face3ds{{corner(0), corner(t + 1), corner(t + 2)}};
        outside += face.vertexIndex[0] < 0 || face.vertexIndex[1] < 0 || face.vertexIndex[2] < 0;
        object.faces.push_back(face);
        build.faceMaterials.push_back(material);
    }
    if (outside > 0)
        m_result.Warning("A primitive of " + object.name + " has " + std::to_string(outside) +
                         " faces with indices past its vertices; they are not drawn");
    return true;
}

// A node's local matrix (column-major): its matrix, or translation x rotation x scale.
void LocalMatrix(const tinygltf::Node& node, double m[16]) {
    if (node.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i) m[i] = node.matrix[static_cast<size_t>(i)];
        return;
    }
    double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
    if (node.translation.size() == 3) for (int i = 0; i < 3; ++i) t[i] = node.translation[static_cast<size_t>(i)];
    if (node.scale.size() == 3) for (int i = 0; i < 3; ++i) s[i] = node.scale[static_cast<size_t>(i)];
    if (node.rotation.size() == 4) for (int i = 0; i < 4; ++i) q[i] = node.rotation[static_cast<size_t>(i)];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[c * 3 + row] * s[c];
    m[3] = m[7] = m[11] = 0;
    m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1;
}

void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

bool GltfReader::PlaceNodes() {
    const size_t count = m_gltf.nodes.size();
    if (count == 0) return true;
    // Every child must exist and have one parent; a node reached twice closes a cycle.
    std::vector<int> parentOf(count, -1);
    for (size_t i = 0; i < count; ++i)
        for (int child : m_gltf.nodes[i].children) {
            if (child < 0 || static_cast<size_t>(child) >= count) {
                m_result.Error("This glTF file names a child node that does not exist: " + m_source.path);
                return false;
            }
            if (parentOf[static_cast<size_t>(child)] >= 0 || static_cast<size_t>(child) == i) {
                m_result.Error("This glTF file's node tree has a cycle (or a node with two parents), and it is not read: " + m_source.path);
                return false;
            }
            parentOf[static_cast<size_t>(child)] = static_cast<int>(i);
        }
    std::vector<char> seen(count, 0);
    std::vector<std::pair<int, std::vector<double>>> stack;
    std::vector<int> roots;
    const int sceneIndex = m_gltf.defaultScene >= 0 ? m_gltf.defaultScene : 0;
    if (static_cast<size_t>(sceneIndex) < m_gltf.scenes.size()) {
        for (int n : m_gltf.scenes[static_cast<size_t>(sceneIndex)].nodes)
            if (n >= 0 && static_cast<size_t>(n) < count) roots.push_back(n);
    } else {
        for (size_t i = 0; i < count; ++i)
            if (parentOf[i] < 0) roots.push_back(static_cast<int>(i));
    }
    // A cycle has no root: nodes that no walk from the parentless ones reaches lie on one.
    {
        std::vector<int> walk;
        for (size_t i = 0; i < count; ++i)
            if (parentOf[i] < 0) walk.push_back(static_cast<int>(i));
        std::vector<char> reached(count, 0);
        while (!walk.empty()) {
            const int n = walk.back();
            walk.pop_back();
            reached[static_cast<size_t>(n)] = 1;
            for (int c : m_gltf.nodes[static_cast<size_t>(n)].children) walk.push_back(c);
        }
        for (size_t i = 0; i < count; ++i)
            if (!reached[i]) {
                m_result.Error("This glTF file's node tree has a cycle, and it is not read: " + m_source.path);
                return false;
            }
    }
    if (count >= static_cast<size_t>(kMaxNodes)) {
        m_result.Error("This glTF file has more than 65535 nodes and is not read: " + m_source.path);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        Node3ds node;
        node.name = m_gltf.nodes[i].name.empty() ? "node " + std::to_string(i) : m_gltf.nodes[i].name;
        node.id = static_cast<int32_t>(i);
        node.parentId = parentOf[i] < 0 ? 0xFFFF : static_cast<uint16_t>(parentOf[i]);
        m_model.m_nodes.push_back(std::move(node));
    }
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, std::vector<double>(identity, identity + 16)});
    int64_t drawnFaces = 0;
    bool capped = false, unfit = false;
    while (!stack.empty()) {
        const int n = stack.back().first;
        const std::vector<double> parent = std::move(stack.back().second);
        stack.pop_back();
        if (seen[static_cast<size_t>(n)]) continue;
        seen[static_cast<size_t>(n)] = 1;
        const tinygltf::Node& node = m_gltf.nodes[static_cast<size_t>(n)];
        double local[16], world[16];
        LocalMatrix(node, local);
        Multiply(parent.data(), local, world);
        if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < m_model.m_model.objects.size()) {
            const int32_t object = node.mesh;
            const int64_t faces = m_model.m_model.objects[static_cast<size_t>(object)].FaceCount();
            if (drawnFaces + faces > kMaxDrawnFaces) {
                capped = true;
            } else {
                drawnFaces += faces;
                Instance3ds in;
                in.object = object;
                in.node = n;
                in.parent = parentOf[static_cast<size_t>(n)];
                // The matrix is drawn in floats, each entry the float it rounds to: one whose
                // entries are not all finite then leaves the mesh where its vertices are.
                bool fits = true;
                float matrix[16];
                for (int i = 0; i < 16; ++i) {
                    matrix[i] = FloatOf(world[i]);
                    fits = fits && std::isfinite(matrix[i]);
                }
                if (fits) {
                    in.transformed = true;
                    std::copy(matrix, matrix + 16, in.matrix);
                    const double det = world[0] * (world[5] * world[10] - world[9] * world[6]) -
                                       world[4] * (world[1] * world[10] - world[9] * world[2]) +
                                       world[8] * (world[1] * world[6] - world[5] * world[2]);
                    in.mirrored = det < 0;
                } else {
                    in.note = "node matrix not finite: drawn untransformed";
                    unfit = true;
                }
                m_model.m_instances.push_back(std::move(in));
            }
        }
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
            stack.push_back({*c, std::vector<double>(world, world + 16)});
    }
    if (capped) m_result.Warning("This glTF file draws more than 16 million faces per frame; the other nodes are skipped");
    if (unfit) m_result.Warning("A node matrix of this glTF file is not finite in floats; its mesh is drawn untransformed");
    return true;
}

ModelReadResult GltfReader::Read() {
    const std::vector<unsigned char>& bytes = m_source.bytes;
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // The JSON's nesting, before the library parses it.
    const char* json = reinterpret_cast<const char*>(bytes.data());
    size_t jsonSize = bytes.size();
    if (binary) {
        if (bytes.size() < 20 || U32(bytes.data() + 16) != 0x4E4F534Au || U32(bytes.data() + 12) > bytes.size() - 20) {
            m_result.Error("This GLB file's header or JSON chunk is broken: " + m_source.path);
            return std::move(m_result);
        }
        json = reinterpret_cast<const char*>(bytes.data() + 20);
        jsonSize = U32(bytes.data() + 12);
    }
    if (JsonDepth(json, jsonSize) > kMaxJsonDepth) {
        m_result.Error("This glTF file's JSON is nested more than " + std::to_string(kMaxJsonDepth) +
                       " deep and is not read: " + m_source.path);
        return std::move(m_result);
    }
    tinygltf::TinyGLTF loader;
    FileAccess access;
    access.folder = m_source.folder;
    tinygltf::FsCallbacks fs;
    fs.FileExists = &FileExists;
    fs.ExpandFilePath = &ExpandFilePath;
    fs.ReadWholeFile = &ReadWholeFile;
    fs.WriteWholeFile = &WriteWholeFile;
    fs.user_data = &access;
    loader.SetFsCallbacks(fs);
    loader.SetImageLoader(&KeepImageBytes, nullptr);
    // A "+" in a file URI is handed to the library escaped; a GLB is put together again around
    // its longer JSON chunk, padded with blanks to keep the chunks after it as aligned as they were.
    std::string escapedJson;
    std::vector<unsigned char> rebuiltGlb;
    const unsigned char* glbBytes = bytes.data();
    size_t glbSize = bytes.size();
    if (EscapePlusInFileUris(json, jsonSize, &escapedJson)) {
        if (binary) {
            while (escapedJson.size() % 4 != jsonSize % 4) escapedJson += ' ';
            const size_t grown = escapedJson.size() - jsonSize;
            rebuiltGlb.reserve(bytes.size() + grown);
            rebuiltGlb.assign(bytes.begin(), bytes.begin() + 20);
            auto put32 = [&rebuiltGlb](size_t at, uint64_t value) {
                for (size_t k = 0; k < 4; ++k) rebuiltGlb[at + k] = static_cast<unsigned char>(value >> (8 * k));
            };
            put32(8, static_cast<uint64_t>(U32(bytes.data() + 8)) + grown);
            put32(12, escapedJson.size());
            rebuiltGlb.insert(rebuiltGlb.end(), escapedJson.begin(), escapedJson.end());
            rebuiltGlb.insert(rebuiltGlb.end(), bytes.begin() + static_cast<std::ptrdiff_t>(20 + jsonSize), bytes.end());
            glbBytes = rebuiltGlb.data();
            glbSize = rebuiltGlb.size();
        } else {
            json = escapedJson.data();
            jsonSize = escapedJson.size();
        }
    }
    // The chunk after the JSON, when the header's length leaves room for one, must lie inside
    // the file with its 8-byte header: the library counts that header against the length it
    // checks, and would read past the end of a chunk that claims it.
    if (binary) {
        const uint64_t declared = std::min<uint64_t>(U32(glbBytes + 8), glbSize);
        const uint64_t jsonEnd = 20 + static_cast<uint64_t>(U32(glbBytes + 12));
        if (jsonEnd < declared && (declared - jsonEnd < 8 || U32(glbBytes + jsonEnd) > declared - jsonEnd - 8)) {
            m_result.Error("This GLB file's binary chunk is broken (it runs past the end of the file): " + m_source.path);
            return std::move(m_result);
        }
    }
    std::string err, warn;
    const bool parsed = binary ? loader.LoadBinaryFromMemory(&m_gltf, &err, &warn, glbBytes,
                                                             static_cast<unsigned int>(glbSize), "")
                               : loader.LoadASCIIFromString(&m_gltf, &err, &warn, json, static_cast<unsigned int>(jsonSize), "");
    // The library's first line, shortened in its middle when long: the library puts a side
    // file's name before the reason it could not be read, and a name may be long.
    auto firstLine = [](const std::string& text) {
        const size_t nl = text.find('\n');
        const std::string line = text.substr(0, nl == std::string::npos ? text.size() : nl);
        return line.size() <= 300 ? line : line.substr(0, 200) + " ... " + line.substr(line.size() - 100);
    };
    if (!parsed) {
        m_result.Error("This glTF file cannot be read (" + firstLine(err.empty() ? warn : err) + "): " + m_source.path);
        return std::move(m_result);
    }
    if (!warn.empty()) m_result.Warning("glTF: " + firstLine(warn));
    for (const std::string& ext : m_gltf.extensionsRequired)
        m_result.Warning("This glTF file requires the extension " + ext + ", which the viewer does not read");

    // Materials: the base colour factor and texture, with its sampler.
    // The bytes the image loader kept are moved into the material's picture, not copied.
    for (tinygltf::Image& image : m_gltf.images) {
        std::shared_ptr<const std::vector<unsigned char>> bytesOf;
        if (image.width == -1 && !image.image.empty()) {
            bytesOf = std::make_shared<const std::vector<unsigned char>>(std::move(image.image));
        } else if (image.width == -2 && image.bufferView >= 0 && static_cast<size_t>(image.bufferView) < m_gltf.bufferViews.size()) {
            const tinygltf::BufferView& view = m_gltf.bufferViews[static_cast<size_t>(image.bufferView)];
            uint64_t stride = 0;
            std::string why;
            const unsigned char* p = view.byteLength > 0 ? ViewRange(image.bufferView, 0, 1, view.byteLength, &stride, &why) : nullptr;
            if (p) bytesOf = std::make_shared<const std::vector<unsigned char>>(p, p + view.byteLength);
            else m_result.Warning("An image of this glTF file lies outside its buffer and is not shown");
        }
        m_imageBytes.push_back(bytesOf);
    }
    for (size_t i = 0; i < m_gltf.materials.size() && m_model.m_model.MaterialCount() < kMaxMaterials; ++i) {
        const tinygltf::Material& g = m_gltf.materials[i];
        Material3ds m;
        m.name = g.name.empty() ? "material " + std::to_string(i) : g.name;
        const std::vector<double>& f = g.pbrMetallicRoughness.baseColorFactor;
        for (int k = 0; k < 3; ++k) m.color[k] = ChannelByte((f.size() == 4 ? f[static_cast<size_t>(k)] : 1.0) * 255.0);
        // The base colour is the factor times the texture (times COLOR_0 where present).
        m.colorTimesTexture = true;
        const int t = g.pbrMetallicRoughness.baseColorTexture.index;
        if (t >= 0 && static_cast<size_t>(t) < m_gltf.textures.size()) {
            const tinygltf::Texture& texture = m_gltf.textures[static_cast<size_t>(t)];
            if (texture.source >= 0 && static_cast<size_t>(texture.source) < m_gltf.images.size()) {
                const tinygltf::Image& image = m_gltf.images[static_cast<size_t>(texture.source)];
                m.textureBytes = m_imageBytes[static_cast<size_t>(texture.source)];
                // The library keeps the URI as written; the texture's name is the file's name its
                // escapes spell (the one looked up again when the library could not read it, and
                // the one reported), or the URI itself when an escape is broken.
                std::string file;
                if (image.uri.compare(0, 5, "data:") != 0)
                    m.textureFile = DecodeUriPath(image.uri, &file) ? file : image.uri;
                if (!m.textureBytes && m.textureFile.empty()) m.textureFile = image.name.empty() ? "image" : image.name;
            }
            if (texture.sampler >= 0 && static_cast<size_t>(texture.sampler) < m_gltf.samplers.size()) {
                const tinygltf::Sampler& s = m_gltf.samplers[static_cast<size_t>(texture.sampler)];
                auto wrap = [](int w) { return w == 33071 || w == 33648 || w == 10497 ? w : 10497; };
                m.sampler.wrapS = wrap(s.wrapS);
                m.sampler.wrapT = wrap(s.wrapT);
                if (s.magFilter == 9728 || s.magFilter == 9729) m.sampler.magFilter = s.magFilter;
                if (s.minFilter >= 9728 && s.minFilter <= 9987 && (s.minFilter <= 9729 || s.minFilter >= 9984))
                    m.sampler.minFilter = s.minFilter;
            }
        }
        m_materialOf.push_back(m_model.m_model.MaterialCount());
        m_model.m_model.materials.push_back(std::move(m));
    }

    // Each mesh one object, in mesh order, within four times the elements the bytes could hold.
    uint64_t held = m_source.bytes.size();
    for (const tinygltf::Buffer& buffer : m_gltf.buffers) held += buffer.data.size();
    m_budget = 4 * held + 65536;
    bool allNormals = true;
    for (size_t i = 0; i < m_gltf.meshes.size() && m_model.m_model.ObjectCount() < kMaxObjects; ++i) {
        m_model.m_model.objects.push_back(Object3ds{});
        Object3ds& object = m_model.m_model.objects.back();
        bool meshNormals = true;
        ReadMesh(static_cast<int>(i), object, object.build, &meshNormals);
        object.build.hasVertexNormals = meshNormals;
        if (!meshNormals) m_model.m_model.objects.back().normals.clear();
        allNormals = allNormals && meshNormals;
    }
    if (!PlaceNodes()) {
        m_model.m_model = Model3ds{};
        m_model.m_nodes.clear();
        m_model.m_instances.clear();
        return std::move(m_result);
    }
    if (m_triangles == 0) m_result.Warning("This glTF file holds no triangle: there is nothing of it to draw");
    m_model.FinishModel();
    m_result.loaded = true;
    return std::move(m_result);
}

}  // namespace

ModelReadResult ReadGltf(const ModelSource& source, C3dsModel& model) {
    GltfReader reader(source, model);
    return reader.Read();
}
