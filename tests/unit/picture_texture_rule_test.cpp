// The rules of texture loading: the texture side chosen for a picture side, the part of a
// material's texture name that is looked up in the folder, the folder of a model's textures, and
// the lookup of the file without GL.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model3ds/texture.h"
#include "picture_test_images.h"
#include "platform/wintypes.h"
#include "temp_workdir.h"

TEST(TextureRules, SideIsNearestPowerOfTwoInLogSenseCappedAtMaximum) {
    struct Case {
        int size, maxSize, expected;
    } cases[] = {
        {100, 16384, 128}, {90, 16384, 64},   {91, 16384, 128}, {181, 16384, 128},
        {182, 16384, 256}, {64, 16384, 64},   {1, 16384, 1},    {2, 16384, 2},
        {3, 16384, 4},     {5, 16384, 4},     {6, 16384, 8},    {11585, 16384, 8192},
        {11586, 16384, 16384},                 // sqrt(2) * 8192 = 11585.2
        {16384, 16384, 16384},
        {16385, 16384, 16384},                 // larger than the maximum: the maximum
        {5000, 4096, 4096},                    // wider than GL_MAX_TEXTURE_SIZE
        {3000, 4096, 4096},                    // rounds up to the maximum, not beyond
        {2890, 4096, 2048},                    // 2^11.5 = 2896.3
        {0, 16384, 0},   {-5, 16384, 0},   {100, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureSideForPictureSide(c.size, c.maxSize), c.expected)
            << c.size << " with maximum " << c.maxSize;
    }
}

TEST(TextureRules, NameInFolderIsTheLastPathComponent) {
    struct Case {
        const char* name;
        const char* expected;  // null: no usable name
    } cases[] = {
        {"wood.bmp", "wood.bmp"},
        {"TEST.PNG", "TEST.PNG"},
        {"maps\\wood.bmp", "wood.bmp"},
        {"maps/wood.bmp", "wood.bmp"},
        {"..\\..\\etc\\passwd", "passwd"},
        {"../../../tmp/x.png", "x.png"},
        {"C:\\3dsmax\\maps\\Brick.JPG", "Brick.JPG"},
        {"C:brick.jpg", "brick.jpg"},
        {"/abs/path/a.tga", "a.tga"},
        // Names are UTF-8 (the 3DS reader converts its code page 936 names), whose multibyte
        // characters never hold a separator byte; a backslash after one still separates.
        {"\xe4\xb9\x97.bmp", "\xe4\xb9\x97.bmp"},                                  // "乗.bmp"
        {"maps\\\xe4\xb9\x97\xe6\x98\x9e.bmp", "\xe4\xb9\x97\xe6\x98\x9e.bmp"},  // "maps\乗昞.bmp"
        {"\xe5\x8a\x9f\\wood.bmp", "wood.bmp"},                                     // "功\wood.bmp"
        {"\xe4\xb9\x97/../x.png", "x.png"},
        {"..", nullptr},
        {"maps\\..", nullptr},
        {".", nullptr},
        {"maps\\", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = TextureNameInFolder(c.name);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr) << (c.name ? c.name : "(null)");
        } else {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.expected);
        }
    }
}

// The folder of a model's textures, the one rule of the viewer and the inspector: the model file's
// own folder, made absolute against the working directory; empty when no name could fit after it.
TEST(TextureRules, FolderOfAModelIsItsOwnFolder) {
    TempWorkDir dir("texture_folder");
    ASSERT_TRUE(dir.ok());
    const std::string cwd = dir.path();
    const std::string longFolder = "/" + std::string(MAX_PATH - 2, 'd');
    struct Case {
        std::string model;
        std::string folder;
    } cases[] = {
        {"model.3ds", cwd},
        {"3DS\\SCENE.3ds", cwd + "/3DS"},
        {"a/b/c.3ds", cwd + "/a/b"},
        {"/models/m.3ds", "/models"},
        {"/m.3ds", "/"},
        {"\\m.3ds", "\\"},
        {longFolder.substr(0, MAX_PATH - 3) + "/m.3ds", longFolder.substr(0, MAX_PATH - 3)},
        {longFolder + "/m.3ds", ""},
        {std::string(MAX_PATH, 'r') + "/m.3ds", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextureFolderForModel(c.model.c_str()), c.folder) << c.model;
}

// The lookup without GL: the file found in the folder, by its last path component and ignoring
// case, read whole; the reasons when it is not.
TEST(TextureRules, LookupFindsAndReadsTheFileOrSaysWhyNot) {
    TempWorkDir dir("texture_lookup");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir("maps", 0755), 0);
    const std::vector<unsigned char> png = testimg::MakePngRgb(5, 3, testimg::Quadrants(5, 3));
    ASSERT_TRUE(testimg::WriteFile("maps/Wood.png", png));
    ASSERT_TRUE(testimg::WriteFile("maps/empty.png", {}));
    ASSERT_TRUE(testimg::WriteFile("secret.png", png));
    ASSERT_EQ(symlink("../secret.png", "maps/out.png"), 0);
    const std::string folder = dir.path() + "/maps";
    const TextureFile3ds found = FindTextureFile(folder, "C:\\textures\\WOOD.PNG");
    EXPECT_EQ(found.state, TextureState3ds::Loaded);
    EXPECT_EQ(found.path, folder + "/Wood.png");
    EXPECT_EQ(found.bytes, png);
    EXPECT_EQ(found.fileBytes, static_cast<int64_t>(png.size()));
    struct Case {
        const char* name;
        TextureState3ds state;
        int64_t fileBytes;
    } cases[] = {
        {"absent.png", TextureState3ds::NotFound, -1},
        {"http://host/Wood.png", TextureState3ds::NotFound, -1},
        {"", TextureState3ds::NotFound, -1},
        {"..", TextureState3ds::NotFound, -1},
        {"empty.png", TextureState3ds::NotPicture, 0},
        {"out.png", TextureState3ds::OutsideFolder, -1},
        {"\x81", TextureState3ds::NotFound, -1},  // not code page 936 text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureFile3ds file = FindTextureFile(folder, c.name);
        EXPECT_EQ(file.state, c.state);
        EXPECT_EQ(file.fileBytes, c.fileBytes);
        EXPECT_TRUE(file.bytes.empty());
    }
    // A whole path beyond MAX_PATH characters finds nothing, even where the file exists.
    const std::string name(MAX_PATH - folder.size() - 1, 'n');
    ASSERT_TRUE(testimg::WriteFile("maps/" + name, png));
    ASSERT_TRUE(testimg::WriteFile("maps/" + name.substr(1), png));
    EXPECT_EQ(FindTextureFile(folder, name.c_str()).state, TextureState3ds::NotFound);
    EXPECT_EQ(FindTextureFile(folder, name.substr(1).c_str()).state, TextureState3ds::Loaded);
}
