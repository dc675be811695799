// Real 3DS models with their textures, loaded as the viewer loads them (from a working
// directory holding 3DS/, under a GL context), and the 3dsinfo inspector run on them and on
// the demo scene with no X display (it uploads through surfaceless EGL, or reports without).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/offscreen_gl.h"
#include "support/writer3ds.h"
#include "support/writer_formats.h"

using namespace w3ds;

namespace {

const std::string kModelDir = "/usr/share/assimp/models/3DS";

// A fresh temporary directory holding 3DS/ with the named model and every picture file found
// next to it, copied with their names as on disk.
std::string MakeWorkingDir(const std::string& model) {
    char pattern[] = "/tmp/reader_gl_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return "";
    const std::string root = dir;
    mkdir((root + "/3DS").c_str(), 0755);
    std::vector<std::string> names{model};
    if (DIR* d = opendir(kModelDir.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && (strcasecmp(name.c_str() + name.size() - 4, ".jpg") == 0 ||
                                    strcasecmp(name.c_str() + name.size() - 4, ".png") == 0))
                names.push_back(name);
        }
        closedir(d);
    }
    for (const std::string& name : names) WriteFile(root + "/3DS/" + name, ReadFile(kModelDir + "/" + name));
    return root;
}

// True when the directory holds a file of that name, compared without case.
bool HasFileIgnoringCase(const std::string& dir, const std::string& name) {
    bool found = false;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) found = found || strcasecmp(entry->d_name, name.c_str()) == 0;
        closedir(d);
    }
    return found;
}

void RemoveWorkingDir(const std::string& root) {
    if (root.empty()) return;
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
}

// The folder of this test binary's build tree where the tools are built.
std::string ToolPath(const std::string& tool) {
    char self[PATH_MAX] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return "";
    std::string dir(self, static_cast<size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));         // build/tests
    dir = dir.substr(0, dir.rfind('/'));         // build
    return dir + "/tools/" + tool;
}

// Runs a command in a directory and returns its standard output; *status gets the exit code.
std::string RunIn(const std::string& dir, const std::string& command, int* status) {
    const std::string line = "cd '" + dir + "' && " + command;
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    const int rc = pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Every integer that follows "key": in the JSON text, in order.
std::vector<long> JsonInts(const std::string& json, const std::string& key) {
    std::vector<long> values;
    const std::regex pattern("\"" + key + "\": (-?[0-9]+)");
    for (std::sregex_iterator it(json.begin(), json.end(), pattern), end; it != end; ++it)
        values.push_back(std::stol((*it)[1].str()));
    return values;
}

class ReaderTexturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CreateOffscreenGLContext()) GTEST_SKIP() << "no X display with GLX";
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_cwd = cwd;
    }
    void TearDown() override {
        if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_cwd;
        RemoveWorkingDir(m_root);
        DestroyOffscreenGLContext();
    }
    std::string m_cwd;
    std::string m_root;
};

}  // namespace

// The textured real models load their textures through the 3DS folder of the working directory,
// although the names in the files differ in case from the files on disk.
TEST_F(ReaderTexturesTest, RealModelsLoadTheirTextures) {
    for (const char* model : {"cube_with_diffuse_texture.3DS", "test1.3ds"}) {
        SCOPED_TRACE(model);
        if (access((kModelDir + "/" + model).c_str(), R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is missing";
        RemoveWorkingDir(m_root);
        m_root = MakeWorkingDir(model);
        ASSERT_FALSE(m_root.empty());
        ASSERT_EQ(chdir(m_root.c_str()), 0);
        C3dsModel loaded;
        CapturedMessages().clear();
        SetMessageBoxHook(CaptureMessageBox);
        ASSERT_TRUE(loaded.Load((std::string("3DS\\") + model).c_str()));
        SetMessageBoxHook(nullptr);
        EXPECT_TRUE(CapturedMessages().empty());
        int textured = 0;
        for (const Object3ds& o : loaded.m_model.objects) {
            if (!o.hasTexture) continue;
            ++textured;
            ASSERT_GE(o.materialIndex, 0);
            ASSERT_LT(o.materialIndex, loaded.m_model.MaterialCount());
            const GLuint name = loaded.m_model.materials[o.materialIndex].texture;
            EXPECT_NE(name, 0u) << loaded.m_model.materials[o.materialIndex].textureFile;
            EXPECT_EQ(glIsTexture(name), GL_TRUE);
            EXPECT_GT(o.TexCoordCount(), 0);
        }
        EXPECT_GT(textured, 0);
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    }
}

// The inspector's tests need no display of their own: each run of the tool has DISPLAY unset.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tool = ToolPath("3dsinfo");
        ASSERT_EQ(access(m_tool.c_str(), X_OK), 0) << "build the 3dsinfo target: " << m_tool;
    }
    void TearDown() override { RemoveWorkingDir(m_root); }
    // A fresh temporary folder (removed after the test) as m_root, with an empty 3DS/ inside
    // when asked.
    void MakeRoot(bool with3dsFolder) {
        char pattern[] = "/tmp/inspector_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        if (with3dsFolder) {
            ASSERT_EQ(mkdir((m_root + "/3DS").c_str(), 0755), 0);
        }
    }
    // The tool's standard output when run in dir with these (quoted) arguments and no display,
    // with the given variables set before it; *status gets its exit code.
    std::string Inspect(const std::string& dir, const std::string& args, int* status, const std::string& env = "") {
        return RunIn(dir, "env -u DISPLAY " + env + (env.empty() ? "" : " ") + "'" + m_tool + "' " + args, status);
    }
    // The project's demo folder (holding 3DS/SCENE.3ds).
    static std::string DemoDir() {
        const std::string here = __FILE__;
        return here.substr(0, here.rfind('/')) + "/../../demo";
    }
    std::string m_tool;
    std::string m_root;
};

// Every string that follows "key": in the JSON text, in order.
std::vector<std::string> JsonStrings(const std::string& json, const std::string& key) {
    std::vector<std::string> values;
    const std::regex pattern("\"" + key + "\": \"([^\"]*)\"");
    for (std::sregex_iterator it(json.begin(), json.end(), pattern), end; it != end; ++it)
        values.push_back((*it)[1].str());
    return values;
}

// Every boolean that follows "key": in the JSON text, in order.
std::vector<bool> JsonFlags(const std::string& json, const std::string& key) {
    std::vector<bool> flags;
    const std::regex pattern("\"" + key + "\": (true|false)");
    for (std::sregex_iterator it(json.begin(), json.end(), pattern), end; it != end; ++it)
        flags.push_back((*it)[1].str() == "true");
    return flags;
}

// 3dsinfo, with no X display, prints for every real model the counts that an independent walk of
// the file finds, each object's name, totals that add up, and for each textured material an
// object uses a filled slot when the package ships its picture, or the reason when it does not.
TEST_F(InspectorTest, ShowsWhatEachRealModelHoldsWithoutADisplay) {
    DIR* d = opendir(kModelDir.c_str());
    if (!d) GTEST_SKIP() << "assimp-testmodels is missing";
    std::vector<std::string> models;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".3ds") == 0) models.push_back(name);
    }
    closedir(d);
    ASSERT_FALSE(models.empty());
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        RemoveWorkingDir(m_root);
        m_root = MakeWorkingDir(model);
        int status = -1;
        const std::string json = Inspect(m_root, "'3DS/" + model + "'", &status);
        EXPECT_EQ(status, 0) << json;
        EXPECT_NE(json.find("\"loaded\": true"), std::string::npos) << json;
        EXPECT_NE(json.find("\"upload\": \"egl-surfaceless\""), std::string::npos) << json;
        const FileCounts counts = CountChunks(ReadFile(kModelDir + "/" + model));
        const std::vector<long> vertices = JsonInts(json, "vertexCount");
        const std::vector<long> faces = JsonInts(json, "faceCount");
        const std::vector<long> dropped = JsonInts(json, "droppedFaces");
        ASSERT_EQ(vertices.size(), counts.objects.size()) << json;
        ASSERT_EQ(faces.size(), counts.objects.size());
        long vertexTotal = 0, faceTotal = 0;
        for (size_t i = 0; i < counts.objects.size(); ++i) {
            EXPECT_EQ(vertices[i], counts.objects[i].vertices);
            EXPECT_EQ(faces[i], counts.objects[i].faces);
            EXPECT_EQ(dropped[i], 0);
            vertexTotal += vertices[i];
            faceTotal += faces[i];
        }
        // Object names come first in each object's record, material names in each material's.
        std::vector<std::string> names = JsonStrings(json, "name");
        ASSERT_EQ(names.size(), counts.objects.size() + counts.materials);
        for (size_t i = 0; i < counts.objects.size(); ++i) EXPECT_EQ(names[i], counts.objects[i].name);
        EXPECT_EQ(JsonInts(json, "objects"), (std::vector<long>{static_cast<long>(counts.objects.size())}));
        EXPECT_EQ(JsonInts(json, "vertices"), (std::vector<long>{vertexTotal}));
        EXPECT_EQ(JsonInts(json, "faces"), (std::vector<long>{faceTotal}));
        EXPECT_EQ(JsonInts(json, "textureSlot").size(), static_cast<size_t>(counts.materials));
        // Every textured object's material has a texture slot filled.
        const std::vector<bool> hasTexture = JsonFlags(json, "hasTexture");
        const std::vector<long> materialIndex = JsonInts(json, "materialIndex");
        const std::vector<long> slots = JsonInts(json, "textureSlot");
        const std::vector<std::string> files = JsonStrings(json, "textureFile");
        const std::vector<std::string> states = JsonStrings(json, "state");
        const std::vector<bool> loadedFlags = JsonFlags(json, "textureLoaded");
        ASSERT_EQ(files.size(), slots.size());
        ASSERT_EQ(states.size(), slots.size());
        ASSERT_EQ(loadedFlags.size(), hasTexture.size());
        for (size_t i = 0; i < hasTexture.size() && i < materialIndex.size(); ++i)
            if (hasTexture[i]) {
                ASSERT_GE(materialIndex[i], 0);
                ASSERT_LT(static_cast<size_t>(materialIndex[i]), slots.size());
                // A texture the package ships loads; one it lacks (cubes_with_alpha names
                // BERETTA_.JPG) leaves its slot 0, and the report says why.
                const std::string& file = files[materialIndex[i]];
                if (HasFileIgnoringCase(kModelDir, file)) {
                    EXPECT_GT(slots[materialIndex[i]], 0) << json;
                    EXPECT_EQ(states[materialIndex[i]], "loaded") << json;
                    EXPECT_TRUE(loadedFlags[i]) << json;
                } else {
                    EXPECT_EQ(slots[materialIndex[i]], 0) << json;
                    EXPECT_EQ(states[materialIndex[i]], "not found") << json;
                    EXPECT_FALSE(loadedFlags[i]) << json;
                }
            }
    }
}

// The inspector on the demo scene, run from the demo folder as its help says: five objects, the
// crate textured, nothing dropped, no messages; the crate drawn as three face groups of four
// faces (two colours and the texture); the spike mesh drawn four times, under the group node,
// each instance with a box of its own, apart from the others.
TEST_F(InspectorTest, OnTheDemoScene) {
    int status = -1;
    const std::string json = Inspect(DemoDir(), "3DS/SCENE.3ds", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"loaded\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"messages\": []"), std::string::npos) << json;
    EXPECT_EQ(JsonInts(json, "vertexCount").size(), 5u);
    EXPECT_NE(json.find("\"name\": \"CHECKER\", \"textureFile\": \"checker.bmp\", \"color\": [255, 255, 255], "
                        "\"textureSlot\": "),
              std::string::npos);
    for (long slot : JsonInts(json, "droppedFaces")) EXPECT_EQ(slot, 0);
    const std::regex textured("\"hasTexture\": true");
    EXPECT_EQ(std::distance(std::sregex_iterator(json.begin(), json.end(), textured), std::sregex_iterator()), 1);
    const std::regex filledSlot("\"textureSlot\": [1-9]");
    EXPECT_EQ(std::distance(std::sregex_iterator(json.begin(), json.end(), filledSlot), std::sregex_iterator()), 1);

    EXPECT_TRUE(std::regex_search(
        json, std::regex("\"name\": \"Crate\", [^\n]*\"faceGroups\": \\[\\{\"material\": [0-9]+, \"textured\": false, "
                         "\"count\": 4\\}, \\{\"material\": [0-9]+, \"textured\": false, \"count\": 4\\}, "
                         "\\{\"material\": 1, \"textured\": true, \"count\": 4\\}\\]")))
        << json;
    struct Box {
        std::string instance;
        double lo[3], hi[3];
    };
    std::vector<Box> spikes;
    const std::string number = "(-?[0-9.e+-]+)";
    const std::regex spike("\"node\": \"Spike\", \"instanceName\": \"([A-Za-z]+)\", \"parent\": \"\\$\\$\\$DUMMY\", "
                           "\"transformed\": (true|false), \"mirrored\": false, \"note\": \"\", \"bbox\": \\{\"min\": \\[" +
                           number + ", " + number + ", " + number + "\\], \"max\": \\[" + number + ", " + number + ", " +
                           number + "\\]\\}");
    for (std::sregex_iterator it(json.begin(), json.end(), spike), end; it != end; ++it) {
        Box b;
        b.instance = (*it)[1].str();
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::stod((*it)[3 + k].str());
            b.hi[k] = std::stod((*it)[6 + k].str());
        }
        spikes.push_back(b);
    }
    ASSERT_EQ(spikes.size(), 4u) << json;
    for (size_t a = 0; a < spikes.size(); ++a)
        for (size_t b = a + 1; b < spikes.size(); ++b) {
            bool apart = false;
            for (int k = 0; k < 3; ++k)
                apart = apart || spikes[a].hi[k] < spikes[b].lo[k] || spikes[b].hi[k] < spikes[a].lo[k];
            EXPECT_NE(spikes[a].instance, spikes[b].instance);
            EXPECT_TRUE(apart) << spikes[a].instance << " and " << spikes[b].instance << " overlap";
        }
    // The drawn box holds every instance: the spikes on both sides, though the mesh's vertices
    // lie on one side only.
    std::smatch box;
    ASSERT_TRUE(std::regex_search(json, box, std::regex("\"drawnBox\": \\{\"min\": \\[" + number + ", " + number + ", " + number +
                                                        "\\], \"max\": \\[" + number + ", " + number + ", " + number + "\\]\\}")))
        << json;
    for (const Box& b : spikes)
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::stod(box[1 + k].str()), b.lo[k]) << b.instance;
            EXPECT_GE(std::stod(box[4 + k].str()), b.hi[k]) << b.instance;
        }
}

// With no GL at all (no display, and EGL finding no driver) the inspector still reads the model,
// finds and decodes its pictures, and says that nothing was uploaded and why.
TEST_F(InspectorTest, WithoutAnyGLItReportsTexturesNotUploaded) {
    int status = -1;
    // NOTE: the GL vendor-neutral dispatch reads its EGL drivers from this list: a file that does
    // not exist leaves it none.
    const std::string json = Inspect(DemoDir(), "3DS/SCENE.3ds", &status, "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json");
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"upload\": \"none\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"uploadNote\": \"no GL context ("), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"CHECKER\", \"textureFile\": \"checker.bmp\", \"color\": [255, 255, 255], "
                        "\"textureSlot\": 0, \"texture\": {\"state\": \"not uploaded\", \"fileBytes\": 12342, "
                        "\"pictureSize\": [64, 64], \"textureSize\": null, \"decodes\": 1}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"texturesLoaded\": 0, \"texturesFailed\": 1, \"decodes\": 1"), std::string::npos) << json;
}

// A texture that fails to load is reported with its reason and the object as not textured by it,
// while the object keeps its texture flag (it is drawn white, as before).
TEST_F(InspectorTest, FailedTexturesAreReportedWithTheirReason) {
    MakeRoot(true);
    ASSERT_TRUE(WriteFile(m_root + "/3DS/notpicture.png", Bytes(64, 'x')));
    ASSERT_TRUE(WriteFile(m_root + "/secret.bmp", Bytes(64, 'x')));
    ASSERT_EQ(symlink("../secret.bmp", (m_root + "/3DS/out.bmp").c_str()), 0);
    const std::vector<Vector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Chunk> editor;
    const char* files[] = {"absent.jpg", "notpicture.png", "out.bmp"};
    for (int i = 0; i < 3; ++i) editor.push_back(SimpleMaterial("M" + std::to_string(i), 9, 9, 9, files[i]));
    for (int i = 0; i < 3; ++i)
        editor.push_back(Object("obj" + std::to_string(i),
                                {Mesh({VertexList(tri), FaceList({{{0, 1, 2}}}, {FaceMaterial("M" + std::to_string(i), {0})})})}));
    ASSERT_TRUE(WriteFile(m_root + "/3DS/SCENE.3ds", SceneFile(editor)));
    int status = -1;
    const std::string json = Inspect(m_root, "3DS/SCENE.3ds", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_EQ(JsonStrings(json, "state"), (std::vector<std::string>{"not found", "not a picture", "outside the folder"}))
        << json;
    EXPECT_EQ(JsonStrings(json, "textureFolder"), (std::vector<std::string>{m_root + "/3DS"})) << json;
    // The same with the folder given: the textures are looked up there instead.
    const std::string given =
        Inspect("/tmp", "--textures '" + m_root + "/3DS' '" + m_root + "/3DS/SCENE.3ds'", &status);
    EXPECT_EQ(status, 0) << given;
    EXPECT_EQ(JsonStrings(given, "state"), (std::vector<std::string>{"not found", "not a picture", "outside the folder"}))
        << given;
    EXPECT_EQ(JsonStrings(given, "textureFolder"), (std::vector<std::string>{m_root + "/3DS"})) << given;
    EXPECT_EQ(JsonInts(json, "textureSlot"), (std::vector<long>{0, 0, 0}));
    const std::regex flags("\"hasTexture\": true, \"textureLoaded\": false");
    EXPECT_EQ(std::distance(std::sregex_iterator(json.begin(), json.end(), flags), std::sregex_iterator()), 3) << json;
    EXPECT_NE(json.find("\"texturesLoaded\": 0, \"texturesFailed\": 3, \"decodes\": 1"), std::string::npos) << json;
}

// The inspector shows each object's face groups (material, texture flag, faces) and whether it
// has smoothing masks, each material's tiling, the box of what is drawn and the framing scale.
TEST_F(InspectorTest, FaceGroupsSmoothingTilingAndFraming) {
    MakeRoot(true);
    BoxOptions box;
    box.half = 2.0f;
    box.sideMaterials = {"A", "B", "A", "", "T", "B"};
    box.sideMasks = {1, 2, 4, 8, 16, 32};
    BoxOptions plain;
    plain.half = 0.5f;
    Chunk second = BoxObject("plain", plain);
    ASSERT_TRUE(WriteFile(m_root + "/3DS/SCENE.3ds",
                          SceneFile({SimpleMaterial("A", 1, 2, 3), SimpleMaterial("B", 4, 5, 6),
                                     Material({MaterialName("T"), TiledTextureMap("t.bmp", 4, 2, 0.5f, 0, 30)}),
                                     BoxObject("box", box), second})));
    int status = -1;
    const std::string json = Inspect(m_root, "3DS/SCENE.3ds", &status);
    EXPECT_EQ(status, 0) << json;
    // Faces 6 and 7 are unnamed: they take the object's material (the last chunk's, T).
    EXPECT_NE(json.find("\"faceGroups\": [{\"material\": 0, \"textured\": false, \"count\": 4}, "
                        "{\"material\": 1, \"textured\": false, \"count\": 4}, "
                        "{\"material\": 2, \"textured\": true, \"count\": 4}], \"smoothingGroups\": true}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"faceGroups\": [{\"material\": 0, \"textured\": false, \"count\": 12}], "
                        "\"smoothingGroups\": false}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"tiling\": {\"uScale\": 4, \"vScale\": 2, \"uOffset\": 0.5, \"vOffset\": 0, \"rotation\": 30}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"drawnBox\": {\"min\": [-2, -2, -2], \"max\": [2, 2, 2]},\n  \"fitScale\": 4,"),
              std::string::npos)
        << json;
}

// The inspector lists the instances the keyframer places: object, node and instance name,
// parent, whether transformed (and why not), and the box as drawn in the viewer's axes; the
// model's box covers them all.
TEST_F(InspectorTest, InstancesWithTheirNodesAndBoxes) {
    MakeRoot(false);
    BoxOptions box;
    box.half = 1;
    NodeDesc hub;
    hub.name = "$$$DUMMY";
    hub.position = {0, 0, 10};
    NodeDesc a;
    a.name = "cube";
    a.instance = "left";
    a.parent = 0;
    a.position = {-4, 0, 0};
    NodeDesc b = a;
    b.instance = "right";
    b.position = {4, 0, 0};
    NodeDesc bad = a;
    bad.instance = "broken";
    bad.scale = {0, 0, 0};
    ASSERT_TRUE(WriteFile(m_root + "/SCENE.3ds",
                          Serialize(Primary({Version(3), Editor({BoxObject("cube", box)}),
                                             Keyframer({ObjectNode(hub), ObjectNode(a), ObjectNode(b), ObjectNode(bad)})}))));
    int status = -1;
    const std::string json = Inspect(m_root, "SCENE.3ds", &status);
    EXPECT_EQ(status, 0) << json;
    // File (x, y, z) is the viewer's (x, z, -y): the hub's z of 10 is y 10.
    EXPECT_NE(json.find("{\"object\": 0, \"node\": \"cube\", \"instanceName\": \"left\", \"parent\": \"$$$DUMMY\", "
                        "\"transformed\": true, \"mirrored\": false, \"note\": \"\", "
                        "\"bbox\": {\"min\": [-5, 9, -1], \"max\": [-3, 11, 1]}}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"instanceName\": \"right\", \"parent\": \"$$$DUMMY\", \"transformed\": true, \"mirrored\": false, "
                        "\"note\": \"\", \"bbox\": {\"min\": [3, 9, -1], \"max\": [5, 11, 1]}}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"instanceName\": \"broken\", \"parent\": \"$$$DUMMY\", \"transformed\": false, \"mirrored\": false, "
                        "\"note\": \"node matrix singular: drawn untransformed\", \"bbox\": {\"min\": [-1, -1, -1], \"max\": [1, 1, 1]}}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"drawnBox\": {\"min\": [-5, -1, -1], \"max\": [5, 11, 1]}"), std::string::npos) << json;
}

// Every number that follows "key": in the JSON text, in order.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
    std::vector<double> values;
    const std::regex pattern("\"" + key + "\": (-?[0-9.eE+-]+)");
    for (std::sregex_iterator it(json.begin(), json.end(), pattern), end; it != end; ++it)
        values.push_back(std::stod((*it)[1].str()));
    return values;
}

// A model given by its path, from anywhere: its textures are looked up in the model's own folder
// as the viewer does; the loader's warnings of a damaged or meshless file are in the JSON and on
// standard error under the name the inspector was run by; the parse and the upload are timed
// apart and loadMs is their sum.
TEST_F(InspectorTest, ModelGivenByPathItsFolderMessagesAndTimes) {
    MakeRoot(true);
    ASSERT_EQ(mkdir((m_root + "/models").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(m_root + "/models/notpicture.png", Bytes(64, 'x')));
    ASSERT_EQ(symlink(m_tool.c_str(), (m_root + "/modelinfo").c_str()), 0);
    const std::vector<Vector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Chunk object = Object("obj", {Mesh({VertexList(tri), FaceList({{{0, 1, 2}}}, {FaceMaterial("M", {0})})})});
    const Bytes textured = SceneFile({SimpleMaterial("M", 9, 9, 9, "notpicture.png"), object});
    const Bytes two = SceneFile({SimpleMaterial("M", 9, 9, 9, "notpicture.png"), object, object});
    const std::string cut = "This 3DS file ends inside a chunk: chunk 0x4D4D claims ";
    const std::string noMesh = "This 3DS file holds no mesh: there is nothing of it to draw";
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> warnings;  // text prefixes
        std::vector<std::string> states;    // of the materials' textures
    };
    const Case cases[] = {
        {"whole", textured, {}, {"not a picture"}},
        {"cut inside the second object", Bytes(two.begin(), two.end() - 5), {cut}, {"not a picture"}},
        {"empty editor chunk", Serialize(Primary({Version(3), Editor({})})), {noMesh}, {}},
        {"materials only", SceneFile({SimpleMaterial("M", 9, 9, 9, "notpicture.png")}), {noMesh}, {"not used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(m_root + "/models/model.3ds", c.file));
        for (const std::string& from : {std::string("/tmp"), m_root}) {
            SCOPED_TRACE(from);
            int status = -1;
            const std::string json = RunIn(from, "'" + m_root + "/modelinfo' '" + m_root + "/models/model.3ds' 2>/dev/null", &status);
            EXPECT_EQ(status, 0) << json;
            EXPECT_EQ(JsonStrings(json, "textureFolder"), (std::vector<std::string>{m_root + "/models"})) << json;
            EXPECT_EQ(JsonStrings(json, "state"), c.states) << json;
            const std::vector<std::string> texts = JsonStrings(json, "text");
            ASSERT_EQ(texts.size(), c.warnings.size()) << json;
            const std::string err = RunIn(from, "'" + m_root + "/modelinfo' '" + m_root + "/models/model.3ds' 2>&1 >/dev/null", &status);
            for (size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i].rfind(c.warnings[i], 0), 0u) << texts[i];
                EXPECT_NE(err.find("modelinfo: Warning: " + texts[i] + "\n"), std::string::npos) << err;
            }
            // Every line on standard error carries the inspector's name.
            for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) EXPECT_EQ(err.compare(at, 11, "modelinfo: "), 0) << err;
            const std::vector<double> parse = JsonNumbers(json, "parseMs"), upload = JsonNumbers(json, "uploadMs"),
                                      load = JsonNumbers(json, "loadMs");
            ASSERT_EQ(parse.size(), 1u) << json;
            ASSERT_EQ(upload.size(), 1u) << json;
            ASSERT_EQ(load.size(), 1u) << json;
            EXPECT_GE(parse[0], 0.0);
            EXPECT_GE(upload[0], 0.0);
            EXPECT_NEAR(load[0], parse[0] + upload[0], 1e-4 * (1 + load[0])) << json;
        }
    }
}

// Its own messages begin with "3dsinfo:"; --version prints the version; usage errors exit with 2.
TEST_F(InspectorTest, OptionsVersionAndUsageErrors) {
    int status = -1;
    const std::string version = RunIn("/tmp", "'" + m_tool + "' --version", &status);
    EXPECT_TRUE(std::regex_match(version, std::regex("3dsinfo \\(msaaviewer [0-9]+\\.[0-9]+(\\.[0-9]+)?\\)\n"))) << version;
    EXPECT_EQ(status, 0);
    for (const char* args : {"", "--bogus x.3ds", "a.3ds b.3ds", "--textures"}) {
        SCOPED_TRACE(args);
        const std::string err = Inspect("/tmp", std::string(args) + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(err.rfind("3dsinfo: ", 0), 0u) << err;
    }
    // A file that does not exist is read as the viewer would: its message, exit status 1.
    const std::string json = Inspect("/tmp", "/nonexistent.3ds", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(json.find("\"loaded\": false"), std::string::npos) << json;
}

namespace {

// The text of the first "key": {...} object in the JSON text ("null" when the value is null).
std::string JsonObjectText(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size() + 4;
    if (json.compare(start, 4, "null") == 0) return "null";
    const size_t end = json.find('}', start);
    return end == std::string::npos ? std::string() : json.substr(start, end - start + 1);
}

// The same cube in every format: the inspector gives the same triangle count and drawn box, and
// its format; for glTF the node tree. Started as msaa-modelinfo and as 3dsinfo, it is one program.
TEST_F(InspectorTest, TheSameCubeInEveryFormatGivesTheSameCountsAndBox) {
    MakeRoot(false);
    ASSERT_FALSE(wfmt::WriteGltf(m_root, "cube", wfmt::GltfForm::Separate, false).empty());
    ASSERT_FALSE(wfmt::WriteGltf(m_root, "cube", wfmt::GltfForm::Glb, false).empty());
    ASSERT_TRUE(wfmt::WriteText(m_root + "/cube.obj", wfmt::CubeObj()));
    ASSERT_TRUE(wfmt::WriteFile(m_root + "/cube.stl", wfmt::CubeStl(true)));
    ASSERT_TRUE(wfmt::WriteFile(m_root + "/cube.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryBig)));
    const std::string modelinfo = m_tool.substr(0, m_tool.rfind('/')) + "/msaa-modelinfo";
    struct Case {
        const char* file;
        const char* format;
    };
    std::string box;
    for (const Case& c : {Case{"cube.gltf", "gltf"}, Case{"cube.glb", "glb"}, Case{"cube.obj", "obj"}, Case{"cube.stl", "stl"},
                          Case{"cube.ply", "ply"}}) {
        SCOPED_TRACE(c.file);
        int status = -1;
        const std::string json = RunIn(m_root, "env -u DISPLAY '" + modelinfo + "' " + c.file, &status);
        EXPECT_EQ(status, 0) << json;
        EXPECT_EQ(JsonStrings(json, "format"), std::vector<std::string>{c.format});
        const std::vector<long> faces = JsonInts(json, "faceCount");
        long total = 0;
        for (long f : faces) total += f;
        EXPECT_EQ(total, 12);
        const std::string drawn = JsonObjectText(json, "drawnBox");
        EXPECT_EQ(drawn, "{\"min\": [-1, -1, -1], \"max\": [1, 1, 1]}");
        if (box.empty()) box = drawn;
        EXPECT_EQ(drawn, box) << "the boxes differ between formats";
        const bool gltf = std::string(c.format) == "gltf" || std::string(c.format) == "glb";
        EXPECT_EQ(json.find("\"nodes\": [") != std::string::npos, gltf) << json;
        if (gltf) {
            EXPECT_EQ(JsonStrings(json, "name").back(), "cube") << "the node's name";
        }
    }
    // 3dsinfo is the same program under its former name.
    int status = -1;
    const std::string viaAlias = Inspect(m_root, "cube.ply", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(JsonStrings(viaAlias, "format"), std::vector<std::string>{"ply"});
    char target[4096] = {};
    ASSERT_GT(readlink(m_tool.c_str(), target, sizeof target - 1), 0) << "3dsinfo is a link";
    EXPECT_STREQ(target, "msaa-modelinfo");
}

}  // namespace
