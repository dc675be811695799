// Real 3DS files made by real exporters (Debian's assimp-testmodels): each loads through the
// reader with the object, material, vertex, face and texture-coordinate counts that an
// independent walk of the file's chunk tree finds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

const char kModelDir[] = "/usr/share/assimp/models/3DS";

// The .3ds files of a directory (any case of the extension), sorted.
std::vector<std::string> ListModels(const std::string& dir) {
    std::vector<std::string> paths;
    // A directory that can't be opened gives an empty list, not a failure, and the count test
    // turns that into a skip.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            // The size check keeps the suffix pointer inside the string and also drops a file
            // named just ".3ds".
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".3ds") == 0)
                paths.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting keeps the run and its traces the same on each machine.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(ReaderRealModels, CountsMatchAnIndependentChunkWalk) {
    const std::vector<std::string> models = ListModels(kModelDir);
    if (models.empty()) GTEST_SKIP() << "assimp-testmodels is not installed (" << kModelDir << ")";
    for (const std::string& path : models) {
        SCOPED_TRACE(path);
        const Bytes file = ReadFile(path);
        const FileCounts counts = CountChunks(file);
        // A failed ASSERT returns from the whole test, so the models after this one in the list
        // are not checked.
        ASSERT_TRUE(counts.primary);
        C3dsModel model;
        Chunk3ds primary{};
        const ModelReadResult result = Read3dsFile(path.c_str(), model, &primary);
        const bool loaded = result.loaded;
        if (loaded) model.UploadTextures();
        EXPECT_TRUE(loaded);
        // A warning is accepted from these files; a message with another caption, such as "Error",
        // fails the test.
        for (const ModelMessage& m : result.messages) EXPECT_EQ(m.caption, "Warning") << m.text;
        const Model3ds& m = model.m_model;
        EXPECT_EQ(m.MaterialCount(), counts.materials);
        // This has to be an ASSERT: the loop below indexes m.objects by the positions in
        // counts.objects.
        ASSERT_EQ(static_cast<size_t>(m.ObjectCount()), counts.objects.size());
        int totalFaces = 0;
        for (size_t i = 0; i < counts.objects.size(); ++i) {
            SCOPED_TRACE(counts.objects[i].name);
            const Object3ds& o = m.objects[i];
            EXPECT_EQ(o.VertexCount(), counts.objects[i].vertices);
            EXPECT_EQ(o.FaceCount(), counts.objects[i].faces);
            EXPECT_EQ(model.m_model.objects[i].droppedFaceCount, 0);
            EXPECT_EQ(o.TexCoordCount(), counts.objects[i].texCoords);
            // An unmatched material name leaves -1, so an object whose chunks name a material must
            // end at 0 or above.
            if (counts.objects[i].faceMaterials > 0) {
                EXPECT_GE(o.materialIndex, 0);
            }
            // Equal sizes are required before the next loop, which indexes normals by vertex
            // number.
            ASSERT_EQ(o.normals.size(), o.vertices.size());
            for (int v = 0; v < o.VertexCount(); ++v) ASSERT_TRUE(std::isfinite(o.normals[v].x));
            totalFaces += o.FaceCount();
        }
        // Without this, a file where both sides count zero faces would pass.
        EXPECT_GT(totalFaces, 0);
        // The whole primary chunk was walked.
        EXPECT_EQ(primary.id, 0x4D4D);
    }
}

TEST(ReaderRealModels, EmptyFileGivesThePrimaryMessage) {
    const std::string path = "/usr/share/assimp/models/invalid/empty.3ds";
    // An empty result alone doesn't show that the file is there, so access checks that it can be
    // read.
    if (ReadFile(path).size() != 0 || access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is missing";
    C3dsModel model;
    // The captured list is shared between tests, so messages left by an earlier one must go before
    // the count of 1 is checked.
    CapturedMessages().clear();
    SetMessageBoxHook(CaptureMessageBox);
    EXPECT_FALSE(model.Load(path.c_str()));
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    // The spelling "chuck" is part of the expected text, and the comparison is exact.
    EXPECT_EQ(CapturedMessages()[0].text, "Unable to load PRIMARY chuck from file: " + path + "!");
    EXPECT_EQ(model.m_model.ObjectCount(), 0);
}
