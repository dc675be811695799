// Real 3DS models with their textures, loaded as the viewer loads them (from a working
// directory holding 3DS/, under a GL context), and the 3dsinfo inspector run on them and on
// the demo scene.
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
            ASSERT_LT(o.materialIndex, kTextureSlots);
            const GLuint name = loaded.m_model.textures[o.materialIndex];
            EXPECT_NE(name, 0u) << loaded.m_model.materials[o.materialIndex].textureFile;
            EXPECT_EQ(glIsTexture(name), GL_TRUE);
            EXPECT_GT(o.texCoordCount, 0);
        }
        EXPECT_GT(textured, 0);
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    }
}

// 3dsinfo prints, for every real model, the counts that an independent walk of the file finds,
// and a texture slot for each textured material an object uses.
TEST_F(ReaderTexturesTest, InspectorShowsWhatEachRealModelHolds) {
    const std::string tool = ToolPath("3dsinfo");
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << "build the 3dsinfo target: " << tool;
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
        const std::string json = RunIn(m_root, "'" + tool + "' '3DS/" + model + "'", &status);
        EXPECT_EQ(status, 0) << json;
        EXPECT_NE(json.find("\"loaded\": true"), std::string::npos) << json;
        const FileCounts counts = CountChunks(ReadFile(kModelDir + "/" + model));
        const std::vector<long> vertices = JsonInts(json, "vertexCount");
        const std::vector<long> faces = JsonInts(json, "faceCount");
        const std::vector<long> dropped = JsonInts(json, "droppedFaces");
        ASSERT_EQ(vertices.size(), counts.objects.size()) << json;
        ASSERT_EQ(faces.size(), counts.objects.size());
        for (size_t i = 0; i < counts.objects.size(); ++i) {
            EXPECT_EQ(vertices[i], counts.objects[i].vertices);
            EXPECT_EQ(faces[i], counts.objects[i].faces);
            EXPECT_EQ(dropped[i], 0);
        }
        EXPECT_EQ(JsonInts(json, "textureSlot").size(), static_cast<size_t>(counts.materials));
        // Every textured object's material has a texture slot filled.
        const std::vector<long> hasTexture = [&] {
            std::vector<long> flags;
            const std::regex pattern("\"hasTexture\": (true|false)");
            for (std::sregex_iterator it(json.begin(), json.end(), pattern), end; it != end; ++it)
                flags.push_back((*it)[1].str() == "true");
            return flags;
        }();
        const std::vector<long> materialIndex = JsonInts(json, "materialIndex");
        const std::vector<long> slots = JsonInts(json, "textureSlot");
        std::vector<std::string> files;
        const std::regex filePattern("\"textureFile\": \"([^\"]*)\"");
        for (std::sregex_iterator it(json.begin(), json.end(), filePattern), end; it != end; ++it)
            files.push_back((*it)[1].str());
        ASSERT_EQ(files.size(), slots.size());
        for (size_t i = 0; i < hasTexture.size() && i < materialIndex.size(); ++i)
            if (hasTexture[i]) {
                ASSERT_GE(materialIndex[i], 0);
                ASSERT_LT(static_cast<size_t>(materialIndex[i]), slots.size());
                // A texture the package ships loads; one it lacks (cubes_with_alpha names
                // BERETTA_.JPG) leaves its slot 0.
                const std::string& file = files[materialIndex[i]];
                if (HasFileIgnoringCase(kModelDir, file))
                    EXPECT_GT(slots[materialIndex[i]], 0) << json;
                else
                    EXPECT_EQ(slots[materialIndex[i]], 0) << json;
            }
    }
}

// The inspector on the demo scene, run from the demo folder as its help says: four objects, the
// crate textured, nothing dropped, no messages.
TEST_F(ReaderTexturesTest, InspectorOnTheDemoScene) {
    const std::string tool = ToolPath("3dsinfo");
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool;
    std::string demo = __FILE__;
    demo = demo.substr(0, demo.rfind('/')) + "/../../demo";
    int status = -1;
    const std::string json = RunIn(demo, "'" + tool + "' 3DS/SCENE.3ds", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"loaded\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"messages\": []"), std::string::npos) << json;
    EXPECT_EQ(JsonInts(json, "vertexCount").size(), 4u);
    EXPECT_NE(json.find("\"name\": \"CHECKER\", \"textureFile\": \"checker.bmp\", \"color\": [255, 255, 255], "
                        "\"textureSlot\": "),
              std::string::npos);
    for (long slot : JsonInts(json, "droppedFaces")) EXPECT_EQ(slot, 0);
    const std::regex textured("\"hasTexture\": true");
    EXPECT_EQ(std::distance(std::sregex_iterator(json.begin(), json.end(), textured), std::sregex_iterator()), 1);
    const std::regex filledSlot("\"textureSlot\": [1-9]");
    EXPECT_EQ(std::distance(std::sregex_iterator(json.begin(), json.end(), filledSlot), std::sregex_iterator()), 1);
}

// Without a display the inspector says so and exits with 2.
TEST(ReaderInspector, SaysClearlyWhenThereIsNoDisplay) {
    const std::string tool = ToolPath("3dsinfo");
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool;
    int status = -1;
    const std::string err = RunIn("/tmp", "env -u DISPLAY '" + tool + "' /nonexistent.3ds 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("3dsinfo: no X display (set DISPLAY)"), std::string::npos) << err;
}
