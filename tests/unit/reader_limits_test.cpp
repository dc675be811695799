// The reader on files built to cost time or memory: the model file's size, materials and objects
// beyond their caps, thousands of empty chunks, a FIFO in place of the model, the material table
// looked up by name, and one decode per textured material however many chunks name it. The
// memory a load holds is measured on the heap, not estimated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "../unit/picture_test_images.h"
#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"
#include "temp_workdir.h"

using namespace w3ds;

namespace {

// Bytes of the heap in use now (the sanitizer's allocator when there is one).
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

const std::vector<Vector3> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

Chunk Triangle(const std::string& name, std::vector<Chunk> faceListChildren) {
    return Object(name, {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, std::move(faceListChildren))})});
}

// A file of the primary chunk holding count copies of one chunk.
Bytes Repeated(const Chunk& chunk, size_t count) {
    const Bytes one = Serialize(chunk);
    Bytes body;
    body.reserve(one.size() * count);
    for (size_t i = 0; i < count; ++i) body.insert(body.end(), one.begin(), one.end());
    Bytes file;
    PutU16(file, 0x4D4D);
    PutU32(file, static_cast<uint32_t>(body.size() + 6));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

int CountMessages(const std::string& caption) {
    int n = 0;
    for (const CapturedMessage& m : CapturedMessages()) n += m.caption == caption;
    return n;
}

}  // namespace

// Files of tiny chunks that each became a large record: what the loaded model holds stays within
// 64 MB plus 16 times the file's size; chunks beyond the caps are skipped with one warning.
TEST(ReaderLimits, MemoryHeldIsBoundedByTheFileSize) {
    struct Case {
        const char* what;
        Bytes file;
        int materials;
        int objects;
        int warnings;
    } cases[] = {
        // Files without a mesh get that warning beside the limit's.
        {"350000 empty materials", Repeated(Raw(0xAFFF, {}), 350000), kMaxMaterials, 0, 2},
        {"300000 empty objects", Repeated(Raw(0x4000, {0}), 300000), 0, kMaxObjects, 2},
        {"65536 named materials", Repeated(Material({MaterialName("M")}), 65536), kMaxMaterials, 0, 1},
        {"70000 triangles", Repeated(Triangle("t", {}), 70000), 0, kMaxObjects, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = HeapInUse();
        size_t held = 0;
        {
            C3dsModel model;
            ASSERT_TRUE(LoadBytes(model, c.file));
            held = HeapInUse() - before;
            EXPECT_EQ(model.m_model.MaterialCount(), c.materials);
            EXPECT_EQ(model.m_model.ObjectCount(), c.objects);
            EXPECT_EQ(CountMessages("Warning"), c.warnings);
        }
        const size_t bound = 64u * 1024 * 1024 + 16 * c.file.size();
        std::printf("%s: %zu bytes of file, %zu bytes held\n", c.what, c.file.size(), held);
        EXPECT_LE(held, bound) << c.file.size() << " bytes of file";
    }
}

// A model file larger than 256 MB (here a sparse one claiming the largest length) is refused
// with a message naming it, before any of it is read.
TEST(ReaderLimits, OversizedFileIsRefusedWithAMessage) {
    char path[] = "/tmp/reader_sparse_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const unsigned char header[6] = {0x4D, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(write(fd, header, sizeof header), 6);
    ASSERT_EQ(ftruncate(fd, kMaxModelFileBytes + 1), 0);
    close(fd);
    C3dsModel model;
    CapturedMessages().clear();
    SetMessageBoxHook(CaptureMessageBox);
    EXPECT_FALSE(model.Load(path));
    SetMessageBoxHook(nullptr);
    std::remove(path);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].caption, "Error");
    EXPECT_EQ(CapturedMessages()[0].text,
              std::string("The 3DS file is larger than 256 MB and is not read: ") + path + "!");
    EXPECT_EQ(model.m_model.ObjectCount(), 0);
}

// A FIFO named as the model fails at once like a missing file, instead of waiting for a writer.
TEST(ReaderLimits, FifoAsTheModelFailsAtOnce) {
    TempWorkDir dir("reader_fifo");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir("3DS", 0755), 0);
    ASSERT_EQ(mkfifo("3DS/SCENE.3ds", 0644), 0);
    CapturedMessages().clear();
    SetMessageBoxHook(CaptureMessageBox);
    auto loaded = std::async(std::launch::async, [] {
        C3dsModel model;
        return model.Load("3DS\\SCENE.3ds");
    });
    // A generous deadline; should the open block, a writer ends the wait so the test can finish.
    if (loaded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "loading a FIFO blocked";
        const int writer = open("3DS/SCENE.3ds", O_WRONLY);
        if (writer >= 0) close(writer);
    }
    EXPECT_FALSE(loaded.get());
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].text, "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: 3DS\\SCENE.3ds!");
}

// A file is read no further than the size it had when it was opened, so a file that grows while
// it is read, or one of a file system that reports less than it gives, cannot take the reader
// past the size limit. Here a process file that reports 0 bytes and holds a whole 3DS scene: the
// environment of a child process made of that scene's bytes. Nothing of it is read.
TEST(ReaderLimits, ReadsStopAtTheSizeTheFileHadWhenOpened) {
    Bytes scene = SceneFile({Triangle("grown", {})});
    ASSERT_EQ(scene.back(), 0) << "the scene must end in a zero, as an environment does";
    // The scene's runs of bytes between zeros are the child's environment strings.
    std::vector<std::string> strings;
    std::string run;
    for (uint8_t b : scene) {
        if (b == 0) {
            strings.push_back(run);
            run.clear();
        } else {
            run.push_back(static_cast<char>(b));
        }
    }
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "120";
    char* argv[] = {sleepPath, seconds, nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execve(sleepPath, argv, envp.data());
        _exit(127);
    }
    const std::string path = "/proc/" + std::to_string(child) + "/environ";
    // Once the child has started sleep, its environment file holds the scene.
    Bytes held;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        held = ReadFile(path);
        if (held == scene) break;
        usleep(10000);
    }
    struct stat st;
    const bool usable = held == scene && stat(path.c_str(), &st) == 0 && st.st_size < static_cast<off_t>(scene.size());
    C3dsModel model;
    bool loaded = false;
    if (usable) {
        CapturedMessages().clear();
        SetMessageBoxHook(CaptureMessageBox);
        loaded = model.Load(path.c_str());
        SetMessageBoxHook(nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!usable) GTEST_SKIP() << "no process file that reports less than it holds here";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(model.m_model.ObjectCount(), 0);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].text, "Unable to load PRIMARY chuck from file: " + path + "!");
}

// Thousands of materials and face-material chunks: each name finds the first material of that
// name among those before it, -1 when none has it, as a search of the whole table would.
TEST(ReaderLimits, LargeMaterialTableLookupMatchesAFullSearch) {
    const int kMaterials = 30000;
    std::vector<Chunk> editor;
    for (int i = 0; i < kMaterials; ++i)
        editor.push_back(Material({MaterialName("M" + std::to_string(i % 20000))}));
    // Objects naming early, late, repeated, missing and case-different names; then a material
    // defined after the objects that name it.
    const std::vector<std::string> names{"M0", "M19999", "M12345", "M20000", "m5", "", "LATE"};
    for (const std::string& n : names) editor.push_back(Triangle("o", {FaceMaterial(n, {0})}));
    editor.push_back(Material({MaterialName("LATE")}));
    editor.push_back(Triangle("after", {FaceMaterial("LATE", {0}), FaceMaterial("M7", {0})}));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile(editor)));
    ASSERT_EQ(model.m_model.MaterialCount(), kMaterials + 1);
    const std::vector<int> expected{0, 19999, 12345, -1, -1, -1, -1, 7};
    ASSERT_EQ(model.m_model.ObjectCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.m_model.objects[i].materialIndex, expected[i]) << "object " << i;
}

// One textured material named by seven face-material chunks in three objects: the picture is
// decoded once (here without a GL context, so it is not uploaded, and the report says so).
TEST(ReaderLimits, EachTextureIsDecodedOnceWhateverNamesIt) {
    TempWorkDir dir("reader_decode_once");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir("maps", 0755), 0);
    ASSERT_TRUE(testimg::WriteFile("maps/wood.bmp", testimg::MakeBmp(4, 4, testimg::Quadrants(4, 4))));
    std::vector<Chunk> faceMaterials(3, FaceMaterial("WOOD", {0}));
    const Bytes file = SceneFile({SimpleMaterial("WOOD", 1, 2, 3, "wood.bmp"), SimpleMaterial("PLAIN", 4, 5, 6),
                                  Triangle("a", faceMaterials), Triangle("b", {FaceMaterial("WOOD", {0})}),
                                  Triangle("c", {FaceMaterial("PLAIN", {0}), FaceMaterial("WOOD", {0}),
                                                 FaceMaterial("WOOD", {0}), FaceMaterial("WOOD", {0})})});
    C3dsModel model;
    model.m_textureFolder = dir.path() + "/maps";
    ASSERT_TRUE(LoadBytes(model, file));
    const TextureReport3ds& report = model.m_model.materials[0].textureReport;
    EXPECT_EQ(report.decodes, 1);
    EXPECT_EQ(report.state, TextureState3ds::NotUploaded);
    EXPECT_EQ(report.pictureWidth, 4);
    EXPECT_EQ(report.pictureHeight, 4);
    EXPECT_EQ(report.fileBytes, static_cast<int64_t>(testimg::MakeBmp(4, 4, testimg::Quadrants(4, 4)).size()));
    EXPECT_EQ(model.m_model.materials[1].textureReport.state, TextureState3ds::NotRequested);
    for (const Object3ds& o : model.m_model.objects) {
        EXPECT_EQ(o.materialIndex, 0);
        EXPECT_TRUE(o.hasTexture);
    }
    EXPECT_EQ(model.m_model.materials[0].texture, 0u) << "nothing is uploaded without a GL context";
}
