// Load benchmark: a generated model of 65535 vertices and 100000 faces read through
// C3dsModel::Load (no textures), in two forms: plain (vertices, faces, one material) and smoothed
// (with a smoothing mask per face, mesh frames and a keyframer). Each is timed against reading the
// same file's bytes and against lib3ds (the C library, its load plus its normals) on the same
// file; the plain model's vertex normals and its face normals alone show where the load's time
// goes. Also a table of 30000 materials named by 30000 face-material chunks, and the vertex
// normals, the single pass against the per-vertex scan on a smaller object, checked equal bit for
// bit. And the same kind of model, 100000 faces, written as glTF (with its .bin), GLB, OBJ,
// binary STL and binary PLY: each read through the viewer's loader (which builds the normals,
// as none of the files holds any) against reading its bytes and against assimp's ReadFile with
// smooth normals on the same file (a yardstick only). Prints the ratios of each pair measured in
// this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include "formats/loader.h"

#include "model3ds/C3dsModel.h"
#include "model3ds/normals.h"
#include "platform/afxwin.h"
#include "support/writer3ds.h"

namespace {

std::string g_plainModelPath;
std::string g_smoothedModelPath;
std::string g_materialTablePath;

// Message boxes are answered at once: the benchmark runs unattended.
int SilentMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// A wavy grid of columns x rows vertices in the file's axes, triangulated, at most maxFaces.
void MakeGrid(int columns, int rows, size_t maxFaces, std::vector<Vector3>& vertices,
              std::vector<std::array<uint16_t, 3>>& faces) {
    vertices.clear();
    faces.clear();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            vertices.push_back(Vector3{c * 0.1f, r * 0.1f, 0.3f * std::sin(c * 0.2f) * std::cos(r * 0.15f)});
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const uint16_t a = static_cast<uint16_t>(r * columns + c);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t d = static_cast<uint16_t>(a + columns);
            const uint16_t e = static_cast<uint16_t>(d + 1);
            if (faces.size() < maxFaces) faces.push_back({a, b, e});
            if (faces.size() < maxFaces) faces.push_back({a, e, d});
        }
}

// A temporary file holding the bytes; empty when it cannot be written.
std::string WriteTemporary(const char* pattern, const w3ds::Bytes& file) {
    std::string path = pattern;
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return "";
    close(fd);
    return w3ds::WriteFile(path, file) ? path : std::string();
}

// Writes a large model to a temporary file: 65535 vertices and 100000 faces in all, in two
// objects, since a face list holds at most 65535 faces (128 x 256 and 151 x 217 vertex grids).
// The plain model has only vertices, faces and one face-material chunk per object. The smoothed
// one adds a smoothing mask per face (bands of four groups, neighbouring bands sharing none),
// a frame per mesh and a keyframer that places each object once.
std::string WriteLargeModel(bool smoothed) {
    std::vector<w3ds::Chunk> editor{w3ds::SimpleMaterial("GREY", 128, 128, 128)};
    std::vector<w3ds::Chunk> nodes;
    const int grids[2][2] = {{128, 256}, {151, 217}};
    for (int g = 0; g < 2; ++g) {
        std::vector<Vector3> vertices;
        std::vector<std::array<uint16_t, 3>> faces;
        MakeGrid(grids[g][0], grids[g][1], 50000, vertices, faces);
        const std::string name = "grid" + std::to_string(g);
        std::vector<w3ds::Chunk> faceChildren{w3ds::FaceMaterial("GREY", {})};
        std::vector<w3ds::Chunk> mesh{w3ds::VertexList(vertices)};
        if (smoothed) {
            std::vector<uint32_t> masks(faces.size());
            for (size_t f = 0; f < faces.size(); ++f)
                masks[f] = 1u << ((f / (2 * (grids[g][0] - 1)) / 8) % 4);
            faceChildren.push_back(w3ds::SmoothingMasks(masks));
        }
        mesh.push_back(w3ds::FaceList(faces, std::move(faceChildren)));
        if (smoothed) {
            mesh.push_back(w3ds::MeshFrame({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
            w3ds::NodeDesc node;
            node.name = name;
            nodes.push_back(w3ds::ObjectNode(node));
        }
        editor.push_back(w3ds::Object(name, {w3ds::Mesh(std::move(mesh))}));
    }
    std::vector<w3ds::Chunk> top{w3ds::Version(3), w3ds::Editor(editor)};
    if (smoothed) top.push_back(w3ds::Keyframer(nodes));
    return WriteTemporary("/tmp/load_bench_XXXXXX", w3ds::Serialize(w3ds::Primary(top)));
}

// Writes a model of 30000 materials and one object whose face list carries 30000 face-material
// chunks, each naming a different material.
std::string WriteMaterialTable() {
    std::vector<w3ds::Chunk> editor;
    std::vector<w3ds::Chunk> faceMaterials;
    for (int i = 0; i < 30000; ++i) {
        editor.push_back(w3ds::Material({w3ds::MaterialName("MAT" + std::to_string(i))}));
        faceMaterials.push_back(w3ds::FaceMaterial("MAT" + std::to_string(29999 - i), {}));
    }
    editor.push_back(w3ds::Object(
        "o", {w3ds::Mesh({w3ds::VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                          w3ds::FaceList({{{0, 1, 2}}}, std::move(faceMaterials))})}));
    return WriteTemporary("/tmp/load_bench_materials_XXXXXX", w3ds::SceneFile(editor));
}

// The smaller object for the normals: a grid of 40 x 50 vertices.
Object3ds MakeNormalsObject() {
    std::vector<Vector3> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    MakeGrid(40, 50, 1000000, vertices, faces);
    Object3ds object{};
    object.vertices = vertices;
    object.faces.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k) object.faces[i].vertexIndex[k] = faces[i][k];
    return object;
}

void FreeObject(Object3ds& object) { object = Object3ds{}; }

// Reading the file's bytes: the baseline of the load.
void BM_ReadFileBytes(benchmark::State& state, const std::string* path) {
    for (auto _ : state) {
        w3ds::Bytes bytes = w3ds::ReadFile(*path);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK_CAPTURE(BM_ReadFileBytes, plain, &g_plainModelPath)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFileBytes, smoothed, &g_smoothedModelPath)->Unit(benchmark::kMillisecond);

// The whole load: walk, arrays, face check, normals (corner normals where the faces have
// smoothing masks), instances and bounds.
void BM_LoadLargeModel(benchmark::State& state, const std::string* path) {
    for (auto _ : state) {
        C3dsModel model;
        const bool loaded = model.Load(path->c_str());
        const auto& objects = model.m_model.objects;
        if (!loaded || objects.size() != 2 || objects[0].VertexCount() + objects[1].VertexCount() != 65535 ||
            objects[0].FaceCount() + objects[1].FaceCount() != 100000)
            state.SkipWithError("the large model did not load whole");
        benchmark::DoNotOptimize(model.m_model.objects.data());
    }
}
BENCHMARK_CAPTURE(BM_LoadLargeModel, plain, &g_plainModelPath)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLargeModel, smoothed, &g_smoothedModelPath)->Unit(benchmark::kMillisecond);

// The vertex normals alone of the plain model's two objects (loaded once), the share of the
// load that is not reading.
void BM_NormalsOfLargeModel(benchmark::State& state, const std::string* path) {
    C3dsModel model;
    if (!model.Load(path->c_str())) {
        state.SkipWithError("the large model did not load");
        return;
    }
    for (auto _ : state) {
        model.BuildVertexNormals(model.m_model);
        benchmark::DoNotOptimize(model.m_model.objects[0].normals);
    }
}
BENCHMARK_CAPTURE(BM_NormalsOfLargeModel, plain, &g_plainModelPath)->Unit(benchmark::kMillisecond);

// The face normals alone of the plain model (loaded once): the cross product of two edges per
// face, the least that any normal computation does, written out here as plain arithmetic.
void BM_FaceNormalsOfLargeModel(benchmark::State& state, const std::string* path) {
    C3dsModel model;
    if (!model.Load(path->c_str())) {
        state.SkipWithError("the large model did not load");
        return;
    }
    std::vector<Vector3> normals;
    for (auto _ : state) {
        for (const Object3ds& o : model.m_model.objects) {
            normals.resize(o.faces.size());
            const Vector3* vertices = o.vertices.data();
            const Face3ds* faces = o.faces.data();
            const int32_t faceCount = o.FaceCount();
            for (int32_t j = 0; j < faceCount; ++j) {
                const Vector3 a = vertices[faces[j].vertexIndex[0]], b = vertices[faces[j].vertexIndex[1]],
                              c = vertices[faces[j].vertexIndex[2]];
                const Vector3 e1{a.x - c.x, a.y - c.y, a.z - c.z}, e2{c.x - b.x, c.y - b.y, c.z - b.z};
                normals[static_cast<size_t>(j)] =
                    Vector3{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            }
            benchmark::DoNotOptimize(normals.data());
        }
    }
}
BENCHMARK_CAPTURE(BM_FaceNormalsOfLargeModel, plain, &g_plainModelPath)->Unit(benchmark::kMillisecond);

// lib3ds on the same file: its load, then its normals for every mesh, then its release.
void BM_Lib3dsLoadLargeModel(benchmark::State& state, const std::string* path) {
    std::vector<float> normals;
    for (auto _ : state) {
        Lib3dsFile* file = lib3ds_file_load(path->c_str());
        if (!file) {
            state.SkipWithError("lib3ds cannot read the large model");
            break;
        }
        uint64_t faces = 0;
        for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
            normals.resize(static_cast<size_t>(mesh->faces) * 9);
            lib3ds_mesh_calculate_normals(mesh, reinterpret_cast<Lib3dsVector*>(normals.data()));
            faces += mesh->faces;
        }
        if (faces != 100000) state.SkipWithError("lib3ds did not read the large model whole");
        benchmark::DoNotOptimize(normals.data());
        lib3ds_file_free(file);
    }
}
BENCHMARK_CAPTURE(BM_Lib3dsLoadLargeModel, plain, &g_plainModelPath)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lib3dsLoadLargeModel, smoothed, &g_smoothedModelPath)->Unit(benchmark::kMillisecond);

// Reading the material table's bytes, and the load that looks 30000 names up among 30000
// materials.
void BM_ReadMaterialTableBytes(benchmark::State& state) {
    for (auto _ : state) {
        w3ds::Bytes bytes = w3ds::ReadFile(g_materialTablePath);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadMaterialTableBytes)->Unit(benchmark::kMillisecond);

void BM_LoadMaterialTable(benchmark::State& state) {
    for (auto _ : state) {
        C3dsModel model;
        if (!model.Load(g_materialTablePath.c_str()) || model.m_model.MaterialCount() != 30000 ||
            model.m_model.objects.size() != 1 || model.m_model.objects[0].materialIndex != 0)
            state.SkipWithError("the material table did not load whole");
        benchmark::DoNotOptimize(model.m_model.materials.data());
    }
}
BENCHMARK(BM_LoadMaterialTable)->Unit(benchmark::kMillisecond);

void BM_NormalsSinglePass(benchmark::State& state) {
    Object3ds object = MakeNormalsObject();
    for (auto _ : state) {
        BuildObjectNormals(object);
        benchmark::DoNotOptimize(object.normals);
    }
    FreeObject(object);
}
BENCHMARK(BM_NormalsSinglePass)->Unit(benchmark::kMillisecond);

void BM_NormalsPerVertexScan(benchmark::State& state) {
    Object3ds object = MakeNormalsObject();
    for (auto _ : state) {
        BuildObjectNormalsReference(object);
        benchmark::DoNotOptimize(object.normals);
    }
    FreeObject(object);
}
BENCHMARK(BM_NormalsPerVertexScan)->Unit(benchmark::kMillisecond);

// The model of the other formats: a wavy grid of 317 x 317 vertices and 100000 faces, in the
// viewer's axes.
struct GridModel {
    std::vector<Vector3> vertices;
    std::vector<std::array<uint32_t, 3>> faces;
};

GridModel MakeFormatGrid() {
    GridModel m;
    const int n = 317;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            m.vertices.push_back(Vector3{c * 0.1f, 0.3f * std::sin(c * 0.2f) * std::cos(r * 0.15f), r * 0.1f});
    for (int r = 0; r + 1 < n && m.faces.size() < 100000; ++r)
        for (int c = 0; c + 1 < n && m.faces.size() < 100000; ++c) {
            const uint32_t a = static_cast<uint32_t>(r * n + c), b = a + 1, d = a + static_cast<uint32_t>(n), e = d + 1;
            m.faces.push_back({a, e, b});
            if (m.faces.size() < 100000) m.faces.push_back({a, d, e});
        }
    return m;
}

void Put(w3ds::Bytes& out, const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
}

struct FormatFiles {
    std::string folder;
    std::map<std::string, std::string> path;  // format -> file
};
FormatFiles g_formats;

bool WriteBytes(const std::string& path, const w3ds::Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Writes the grid as model.gltf (+ model.bin), model.glb, model.obj, model.stl and model.ply.
bool WriteFormatFiles() {
    char tmpl[] = "/tmp/load_bench_formats_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    g_formats.folder = tmpl;
    const GridModel m = MakeFormatGrid();
    const std::string base = g_formats.folder + "/model";
    // glTF: positions, then 32-bit indices.
    w3ds::Bytes bin;
    for (const Vector3& v : m.vertices) Put(bin, &v, 12);
    const size_t indexOffset = bin.size();
    for (const auto& f : m.faces) Put(bin, f.data(), 12);
    auto json = [&](const std::string& uri) {
        return "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) + uri +
               "}], \"bufferViews\": [{\"buffer\": 0, \"byteLength\": " + std::to_string(indexOffset) +
               "}, {\"buffer\": 0, \"byteOffset\": " + std::to_string(indexOffset) + ", \"byteLength\": " +
               std::to_string(bin.size() - indexOffset) + "}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": " +
               std::to_string(m.vertices.size()) + ", \"type\": \"VEC3\"}, {\"bufferView\": 1, \"componentType\": 5125, \"count\": " +
               std::to_string(m.faces.size() * 3) + ", \"type\": \"SCALAR\"}], \"meshes\": [{\"primitives\": [{\"attributes\": "
               "{\"POSITION\": 0}, \"indices\": 1}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0}";
    };
    const std::string gltf = json(", \"uri\": \"model.bin\"");
    if (!WriteBytes(base + ".gltf", w3ds::Bytes(gltf.begin(), gltf.end())) || !WriteBytes(base + ".bin", bin)) return false;
    std::string glbJson = json("");
    while (glbJson.size() % 4) glbJson += ' ';
    w3ds::Bytes glb = {'g', 'l', 'T', 'F'};
    auto u32 = [&](w3ds::Bytes& out, uint32_t v) { Put(out, &v, 4); };
    u32(glb, 2);
    u32(glb, static_cast<uint32_t>(12 + 8 + glbJson.size() + 8 + bin.size()));
    u32(glb, static_cast<uint32_t>(glbJson.size()));
    u32(glb, 0x4E4F534A);
    glb.insert(glb.end(), glbJson.begin(), glbJson.end());
    u32(glb, static_cast<uint32_t>(bin.size()));
    u32(glb, 0x004E4942);
    glb.insert(glb.end(), bin.begin(), bin.end());
    if (!WriteBytes(base + ".glb", glb)) return false;
    // OBJ.
    std::string obj;
    char line[96];
    for (const Vector3& v : m.vertices) {
        std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", v.x, v.y, v.z);
        obj += line;
    }
    for (const auto& f : m.faces) {
        std::snprintf(line, sizeof line, "f %u %u %u\n", f[0] + 1, f[1] + 1, f[2] + 1);
        obj += line;
    }
    if (!WriteBytes(base + ".obj", w3ds::Bytes(obj.begin(), obj.end()))) return false;
    // Binary STL.
    w3ds::Bytes stl(80, ' ');
    u32(stl, static_cast<uint32_t>(m.faces.size()));
    for (const auto& f : m.faces) {
        const Vector3 a = m.vertices[f[0]], b = m.vertices[f[1]], c = m.vertices[f[2]];
        const float n[3] = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y), (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                            (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        Put(stl, n, 12);
        Put(stl, &a, 12);
        Put(stl, &b, 12);
        Put(stl, &c, 12);
        stl.push_back(0);
        stl.push_back(0);
    }
    if (!WriteBytes(base + ".stl", stl)) return false;
    // Binary PLY.
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(m.vertices.size()) +
                               "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(m.faces.size()) +
                               "\nproperty list uchar int vertex_indices\nend_header\n";
    w3ds::Bytes ply(header.begin(), header.end());
    for (const Vector3& v : m.vertices) Put(ply, &v, 12);
    for (const auto& f : m.faces) {
        ply.push_back(3);
        Put(ply, f.data(), 12);
    }
    if (!WriteBytes(base + ".ply", ply)) return false;
    for (const char* format : {"gltf", "glb", "obj", "stl", "ply"}) g_formats.path[format] = base + "." + format;
    return true;
}

int FacesOf(const C3dsModel& model) {
    int n = 0;
    for (const Object3ds& o : model.m_model.objects) n += o.FaceCount();
    return n;
}

// Reading the file's bytes (a glTF's .bin as well): the baseline.
void BM_ReadFormatBytes(benchmark::State& state, const char* format) {
    const std::string path = g_formats.path[format];
    for (auto _ : state) {
        w3ds::Bytes bytes = w3ds::ReadFile(path);
        if (std::string(format) == "gltf") {
            w3ds::Bytes more = w3ds::ReadFile(g_formats.folder + "/model.bin");
            benchmark::DoNotOptimize(more.data());
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The viewer's loader: the reader, the finishing step and the normals.
void BM_LoadFormat(benchmark::State& state, const char* format) {
    const std::string path = g_formats.path[format];
    for (auto _ : state) {
        C3dsModel model;
        const ModelReadResult result = ReadModelFile(path.c_str(), model);
        if (!result.loaded || FacesOf(model) != 100000) state.SkipWithError("the model did not load whole");
        benchmark::DoNotOptimize(model.m_model.objects.data());
    }
}

// assimp on the same file, with smooth normals.
void BM_AssimpLoadFormat(benchmark::State& state, const char* format) {
    const std::string path = g_formats.path[format];
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_GenSmoothNormals);
        unsigned faces = 0;
        if (scene)
            for (unsigned i = 0; i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
        if (faces != 100000) state.SkipWithError("assimp did not read the model whole");
        benchmark::DoNotOptimize(scene);
    }
}

#define FORMAT_BENCHMARKS(format)                                                              \
    BENCHMARK_CAPTURE(BM_ReadFormatBytes, format, #format)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(BM_LoadFormat, format, #format)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(BM_AssimpLoadFormat, format, #format)->Unit(benchmark::kMillisecond);
FORMAT_BENCHMARKS(gltf)
FORMAT_BENCHMARKS(glb)
FORMAT_BENCHMARKS(obj)
FORMAT_BENCHMARKS(stl)
FORMAT_BENCHMARKS(ply)

// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// True when both normal builders give the same bits for every vertex.
bool NormalsAgree() {
    Object3ds a = MakeNormalsObject();
    Object3ds b = MakeNormalsObject();
    BuildObjectNormals(a);
    BuildObjectNormalsReference(b);
    const bool same = std::memcmp(a.normals.data(), b.normals.data(), sizeof(Vector3) * a.VertexCount()) == 0;
    FreeObject(a);
    FreeObject(b);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    SetMessageBoxHook(SilentMessageBox);
    if (!NormalsAgree()) {
        std::fprintf(stderr, "load_bench: single-pass normals differ from the per-vertex scan\n");
        return 1;
    }
    g_plainModelPath = WriteLargeModel(false);
    g_smoothedModelPath = WriteLargeModel(true);
    g_materialTablePath = WriteMaterialTable();
    if (g_plainModelPath.empty() || g_smoothedModelPath.empty() || g_materialTablePath.empty() || !WriteFormatFiles()) {
        std::fprintf(stderr, "load_bench: cannot write the generated model\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(g_plainModelPath.c_str());
    std::remove(g_smoothedModelPath.c_str());
    std::remove(g_materialTablePath.c_str());
    if (!g_formats.folder.empty()) std::system(("rm -rf '" + g_formats.folder + "'").c_str());

    auto ratio = [&](const char* numerator, const char* denominator, const char* target) {
        const auto n = reporter.times.find(numerator), d = reporter.times.find(denominator);
        if (n == reporter.times.end() || d == reporter.times.end() || d->second <= 0) return;
        std::printf("ratio %s / %s = %.2f%s\n", numerator, denominator, n->second / d->second, target);
    };
    std::printf("normals: single pass and per-vertex scan agree bit for bit\n");
    std::printf("plain: vertices, faces and a material only; smoothed: with a smoothing mask per face, "
                "mesh frames and a keyframer\n");
    ratio("BM_LoadLargeModel/plain", "BM_ReadFileBytes/plain", " (target: at most 4)");
    ratio("BM_LoadLargeModel/plain", "BM_Lib3dsLoadLargeModel/plain", "");
    ratio("BM_NormalsOfLargeModel/plain", "BM_ReadFileBytes/plain", " (the vertex normals' part of the load)");
    ratio("BM_FaceNormalsOfLargeModel/plain", "BM_ReadFileBytes/plain", " (the face normals alone: a floor)");
    ratio("BM_LoadLargeModel/smoothed", "BM_ReadFileBytes/smoothed", "");
    ratio("BM_LoadLargeModel/smoothed", "BM_Lib3dsLoadLargeModel/smoothed", " (target: at most 0.25)");
    ratio("BM_LoadMaterialTable", "BM_ReadMaterialTableBytes", "");
    ratio("BM_NormalsPerVertexScan", "BM_NormalsSinglePass", "");
    std::printf("the other formats: 100000 faces, no normals in the files (the loader builds them, assimp its smooth ones)\n");
    for (const char* format : {"gltf", "glb", "obj", "stl", "ply"}) {
        const std::string load = std::string("BM_LoadFormat/") + format;
        ratio(load.c_str(), (std::string("BM_ReadFormatBytes/") + format).c_str(), "");
        ratio(load.c_str(), (std::string("BM_AssimpLoadFormat/") + format).c_str(), " (target: at most 0.5)");
    }
    return 0;
}
