// Load benchmark: a generated model of 65535 vertices and 100000 faces read through
// C3dsModel::Load (no textures), in two forms: plain (vertices, faces, one material) and smoothed
// (with a smoothing mask per face, mesh frames and a keyframer). Each is timed against reading the
// same file's bytes and against lib3ds (the C library, its load plus its normals) on the same
// file; the plain model's vertex normals and its face normals alone show where the load's time
// goes. Also a table of 30000 materials named by 30000 face-material chunks, and the vertex
// normals, the single pass against the per-vertex scan on a smaller object, checked equal bit for
// bit. Prints the ratios of each pair measured in this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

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
            normals.resize(static_cast<size_t>(o.FaceCount()));
            for (int32_t j = 0; j < o.FaceCount(); ++j) {
                const Vector3 a = o.vertices[o.faces[j].vertexIndex[0]], b = o.vertices[o.faces[j].vertexIndex[1]],
                              c = o.vertices[o.faces[j].vertexIndex[2]];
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
    if (g_plainModelPath.empty() || g_smoothedModelPath.empty() || g_materialTablePath.empty()) {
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
    return 0;
}
