// C3dsModel::LoadTexture on a real GL context: texture size rule, upright rows, the black-alpha
// rule, mipmaps and filters, lookup confined to the 3DS folder, URLs refused without touching the
// network, and every failure leaving the slot as it was.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../unit/picture_test_images.h"
#include "model3ds/C3dsModel.h"
#include "platform/offscreen_gl.h"
#include "platform/picture.h"
#include "temp_workdir.h"

using testimg::Bytes;

namespace {

constexpr uint32_t kUntouched = 4242;

// A texture read back from GL: its level-0 size and RGBA texels, row 0 (t = 0) first.
struct Texels {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    std::vector<int> At(int x, int row) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(row) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Texels ReadTexture(uint32_t name, int level = 0) {
    Texels t;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &t.w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &t.h);
    t.rgba.assign(static_cast<size_t>(t.w) * t.h * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!t.rgba.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    return t;
}

// A working directory holding a 3DS folder, with a current offscreen GL context.
class TextureLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_haveGL = CreateOffscreenGLContext(); }
    static void TearDownTestSuite() { DestroyOffscreenGLContext(); }

    void SetUp() override {
        ASSERT_TRUE(s_haveGL) << "no GL context: these tests need an X display with GLX (DISPLAY)";
        ASSERT_TRUE(CreateOffscreenGLContext());
        m_dir = std::make_unique<TempWorkDir>("texture_load");
        ASSERT_TRUE(m_dir->ok());
        m_root = m_dir->path();
        ASSERT_EQ(mkdir("3DS", 0755), 0);
    }
    void TearDown() override { m_dir.reset(); }
    // Writes a file below the working directory.
    static void Put(const std::string& path, const Bytes& data) {
        ASSERT_TRUE(testimg::WriteFile(path, data)) << path;
    }
    // A solid-colour 4x4 BMP.
    static Bytes Solid(unsigned char r, unsigned char g, unsigned char b) {
        return testimg::MakeBmp(4, 4, testimg::Pattern(4, 4, [=](int, int, unsigned char* p) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }));
    }
    // Loads through the model; the slot starts at kUntouched.
    static bool Load(C3dsModel& model, const char* name, uint32_t* slot) {
        *slot = kUntouched;
        return model.LoadTexture(name, *slot);
    }

    static bool s_haveGL;
    std::unique_ptr<TempWorkDir> m_dir;
    std::string m_root;
};

bool TextureLoadTest::s_haveGL = false;

}  // namespace

// A 100x90 picture becomes a 128x64 mip-mapped texture with the image upright: its top row at
// t = 1 and its bottom row at t = 0, left on the left; the filters are set and it stays bound.
TEST_F(TextureLoadTest, SizeRuleRowOrderFiltersAndMipmaps) {
    Put("3DS/quads.bmp", testimg::MakeBmp(100, 90, testimg::Quadrants(100, 90)));
    C3dsModel model;
    uint32_t slot = 0;
    ASSERT_TRUE(Load(model, "quads.bmp", &slot));
    ASSERT_NE(slot, kUntouched);
    ASSERT_NE(slot, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), slot);

    Texels t = ReadTexture(slot);
    ASSERT_EQ(t.w, 128);
    ASSERT_EQ(t.h, 64);
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255};
    EXPECT_EQ(t.At(10, 0), blue) << "bottom-left of the image at t = 0";
    EXPECT_EQ(t.At(117, 0), white);
    EXPECT_EQ(t.At(10, 63), red) << "top-left of the image at t = 1";
    EXPECT_EQ(t.At(117, 63), green);

    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // The full chain down to 1x1: level 7 of a 128-wide texture.
    Texels level1 = ReadTexture(slot, 1);
    EXPECT_EQ(level1.w, 64);
    EXPECT_EQ(level1.h, 32);
    Texels last = ReadTexture(slot, 7);
    EXPECT_EQ(last.w, 1);
    EXPECT_EQ(last.h, 1);
}

// Pure black becomes transparent, anything else opaque (even (0, 0, 1)); colours keep their
// channels (no red-blue swap left over) when no resampling happens.
TEST_F(TextureLoadTest, BlackIsTransparentEverythingElseOpaque) {
    const Bytes rgb = testimg::Pattern(4, 2, [](int x, int y, unsigned char* p) {
        static const unsigned char colours[8][3] = {{0, 0, 0},  {0, 0, 1},   {10, 20, 30}, {1, 0, 0},
                                                    {0, 1, 0},  {255, 0, 0}, {0, 0, 0},    {250, 251, 252}};
        const unsigned char* c = colours[y * 4 + x];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    });
    Put("3DS/alpha.bmp", testimg::MakeBmp(4, 2, rgb));
    C3dsModel model;
    uint32_t slot = 0;
    ASSERT_TRUE(Load(model, "alpha.bmp", &slot));
    Texels t = ReadTexture(slot);
    ASSERT_EQ(t.w, 4);
    ASSERT_EQ(t.h, 2);
    // Texture row 1 is the image's top row.
    EXPECT_EQ(t.At(0, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(t.At(1, 1), (std::vector<int>{0, 0, 1, 255}));
    EXPECT_EQ(t.At(2, 1), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(t.At(3, 1), (std::vector<int>{1, 0, 0, 255}));
    EXPECT_EQ(t.At(0, 0), (std::vector<int>{0, 1, 0, 255}));
    EXPECT_EQ(t.At(1, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(t.At(2, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(t.At(3, 0), (std::vector<int>{250, 251, 252, 255}));
}

// Every decoded format loads, and names find their files whatever their case.
TEST_F(TextureLoadTest, FormatsLoadAndNamesMatchIgnoringCase) {
    const Bytes rgb = testimg::Quadrants(8, 8);
    Put("3DS/test.png", testimg::MakePngRgb(8, 8, rgb));
    Put("3DS/photo.jpg", testimg::MakeJpeg(8, 8, rgb));
    Put("3DS/Targa.tga", testimg::MakeTga(8, 8, rgb, false));
    Put("3DS/paint.bmp", testimg::MakeBmp(8, 8, rgb));
    // A PNG under a BMP's name: the content decides.
    Put("3DS/misnamed.bmp", testimg::MakePngRgb(8, 8, rgb));
    C3dsModel model;
    for (const char* name : {"TEST.PNG", "photo.JPG", "targa.TGA", "Paint.bmp", "misnamed.bmp"}) {
        SCOPED_TRACE(name);
        uint32_t slot = 0;
        ASSERT_TRUE(Load(model, name, &slot));
        Texels t = ReadTexture(slot);
        ASSERT_EQ(t.w, 8);
        std::vector<int> topLeft = t.At(0, 7), bottomRight = t.At(7, 0);
        EXPECT_NEAR(topLeft[0], 255, 16);
        EXPECT_NEAR(topLeft[2], 0, 16);
        EXPECT_NEAR(bottomRight[1], 255, 16);
        EXPECT_NEAR(bottomRight[2], 255, 16);
    }
}

// A name with directory parts is looked up by its last part inside 3DS, never outside it.
TEST_F(TextureLoadTest, DirectoryPartsResolveInsideTheFolder) {
    Put("3DS/inside.bmp", Solid(0, 200, 0));
    ASSERT_EQ(mkdir("maps", 0755), 0);
    Put("maps/inside.bmp", Solid(200, 0, 0));
    Put("outside.bmp", Solid(0, 0, 200));
    C3dsModel model;
    for (const char* name : {"maps\\inside.bmp", "maps/inside.bmp", "..\\..\\inside.bmp",
                             "C:\\maps\\inside.bmp", "3DS\\..\\maps\\INSIDE.BMP"}) {
        SCOPED_TRACE(name);
        uint32_t slot = 0;
        ASSERT_TRUE(Load(model, name, &slot));
        EXPECT_EQ(ReadTexture(slot).At(1, 1), (std::vector<int>{0, 200, 0, 255})) << "the one in 3DS";
    }
    for (const char* name : {"..\\outside.bmp", "../outside.bmp", "..", "maps\\..", "maps\\"}) {
        SCOPED_TRACE(name);
        uint32_t slot = 0;
        EXPECT_FALSE(Load(model, name, &slot));
        EXPECT_EQ(slot, kUntouched);
    }
}

// A name containing "http://" fails without any connection being made, even to a server that
// is listening at the named address.
TEST_F(TextureLoadTest, UrlsFailWithoutTouchingTheNetwork) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/tex.bmp";
    // The same name also exists locally, as the last component of the URL.
    Put("3DS/tex.bmp", Solid(1, 2, 3));

    C3dsModel model;
    for (const std::string& name : {url, "see " + url, std::string("http://tex.bmp")}) {
        SCOPED_TRACE(name);
        uint32_t slot = 0;
        EXPECT_FALSE(Load(model, name.c_str(), &slot));
        EXPECT_EQ(slot, kUntouched);
    }
    fcntl(server, F_SETFL, O_NONBLOCK);
    int client = accept(server, nullptr, nullptr);
    EXPECT_LT(client, 0) << "a connection reached the listening socket";
    if (client >= 0) close(client);
    close(server);
}

// Every failure returns false with the slot as it was and no texture left bound to it.
TEST_F(TextureLoadTest, FailuresLeaveTheSlotUntouched) {
    Put("3DS/garbage.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I'});
    Put("3DS/text.bmp", Bytes(100, 'x'));
    Put("3DS/empty.jpg", Bytes{});
    ASSERT_EQ(mkdir("3DS/folder.png", 0755), 0);
    const std::string longName = std::string(300, 'a') + ".bmp";

    C3dsModel model;
    for (const std::string& name : {std::string("absent.bmp"), std::string("garbage.png"),
                                    std::string("text.bmp"), std::string("empty.jpg"),
                                    std::string("folder.png"), longName, std::string("")}) {
        SCOPED_TRACE(name.size() > 40 ? name.substr(0, 40) + "..." : name);
        uint32_t slot = 0;
        EXPECT_FALSE(Load(model, name.c_str(), &slot));
        EXPECT_EQ(slot, kUntouched);
    }
    uint32_t slot = kUntouched;
    EXPECT_FALSE(model.LoadTexture(nullptr, slot));
    EXPECT_EQ(slot, kUntouched);
}

// Each load makes a new texture: loading the same file twice gives two names.
TEST_F(TextureLoadTest, EveryLoadCreatesANewTexture) {
    Put("3DS/a.bmp", Solid(9, 9, 9));
    C3dsModel model;
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(Load(model, "a.bmp", &first));
    ASSERT_TRUE(Load(model, "a.bmp", &second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_TRUE(glIsTexture(second));
}

// With no current GL context the load fails safely and makes no GL call.
TEST_F(TextureLoadTest, NoCurrentContextFailsSafely) {
    Put("3DS/a.bmp", Solid(9, 9, 9));
    C3dsModel model;
    DestroyOffscreenGLContext();
    uint32_t slot = 0;
    EXPECT_FALSE(Load(model, "a.bmp", &slot));
    EXPECT_EQ(slot, kUntouched);
    ASSERT_TRUE(CreateOffscreenGLContext());
    EXPECT_TRUE(Load(model, "a.bmp", &slot));
}

// The whole path (working directory, "\3DS\", name) must fit 259 characters and a terminator.
TEST_F(TextureLoadTest, PathsBeyond259CharactersFail) {
    const size_t fixed = m_root.size() + 5 + 4;  // "\3DS\" and ".bmp"
    ASSERT_LT(fixed, 250u);
    const std::string fits = std::string(259 - fixed, 'c') + ".bmp";
    const std::string tooLong = std::string(260 - fixed, 'c') + ".bmp";
    Put("3DS/" + fits, Solid(5, 5, 5));
    Put("3DS/" + tooLong, Solid(5, 5, 5));
    C3dsModel model;
    uint32_t slot = 0;
    EXPECT_TRUE(Load(model, fits.c_str(), &slot));
    EXPECT_FALSE(Load(model, tooLong.c_str(), &slot));
    EXPECT_EQ(slot, kUntouched);
}

// What a texture load found, for each way it can fail and for success: the file's size on disk,
// the picture's size and the size it was scaled to. Links that lead out of the folder, special
// files and names that are not valid code page 936 text fail like missing files, slot untouched.
TEST_F(TextureLoadTest, ReportsTellWhatBecameOfEachTexture) {
    const Bytes picture = testimg::MakeBmp(100, 90, testimg::Quadrants(100, 90));
    Put("3DS/ok.bmp", picture);
    Put("secret.bmp", Solid(1, 2, 3));
    ASSERT_EQ(symlink("../secret.bmp", "3DS/link-out.bmp"), 0);
    ASSERT_EQ(symlink("ok.bmp", "3DS/link-in.bmp"), 0);
    ASSERT_EQ(mkfifo("3DS/pipe.bmp", 0644), 0);
    Put("3DS/text.bmp", Bytes(100, 'x'));
    // A name whose lead byte 0xA1 takes no trail byte 0x5C in code page 936: converted loosely it
    // would become U+FFFD and a separator, reaching 3DS/<U+FFFD>/tex.bmp.
    ASSERT_EQ(mkdir("3DS/\xEF\xBF\xBD", 0755), 0);
    Put("3DS/\xEF\xBF\xBD/tex.bmp", Solid(9, 9, 9));
    // 64 MiB and one byte: beyond the picture file limit (sparse, so it costs no disk).
    {
        Put("3DS/huge.bmp", testimg::MakeBmp(2, 2, testimg::Quadrants(2, 2)));
        ASSERT_EQ(truncate("3DS/huge.bmp", static_cast<off_t>(kMaxPictureFileBytes) + 1), 0);
    }
    struct Case {
        const char* name;
        TextureState3ds state;
        int64_t fileBytes;
    } cases[] = {
        {"ok.bmp", TextureState3ds::Loaded, static_cast<int64_t>(picture.size())},
        {"link-in.bmp", TextureState3ds::Loaded, static_cast<int64_t>(picture.size())},
        {"absent.bmp", TextureState3ds::NotFound, -1},
        {"link-out.bmp", TextureState3ds::OutsideFolder, -1},
        {"pipe.bmp", TextureState3ds::Unreadable, -1},
        {"text.bmp", TextureState3ds::NotPicture, 100},
        {"huge.bmp", TextureState3ds::TooLarge, static_cast<int64_t>(kMaxPictureFileBytes) + 1},
        {"\xA1\x5Ctex.bmp", TextureState3ds::NotFound, -1},
    };
    C3dsModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t slot = kUntouched;
        TextureReport3ds report;
        const bool loaded = model.LoadTexture(c.name, slot, &report);
        EXPECT_EQ(loaded, c.state == TextureState3ds::Loaded);
        EXPECT_EQ(report.state, c.state);
        EXPECT_EQ(report.fileBytes, c.fileBytes);
        if (!loaded) {
            EXPECT_EQ(slot, kUntouched);
            EXPECT_EQ(report.textureWidth, 0);
            continue;
        }
        EXPECT_EQ(report.decodes, 1);
        EXPECT_EQ(report.pictureWidth, 100);
        EXPECT_EQ(report.pictureHeight, 90);
        EXPECT_EQ(report.textureWidth, 128);
        EXPECT_EQ(report.textureHeight, 64);
        EXPECT_EQ(ReadTexture(slot).w, 128);
    }
}

// The model's texture folder, when set, replaces 3DS under the working directory: textures are
// found there and confined to it.
TEST_F(TextureLoadTest, TextureFolderOfTheModelIsSearchedInstead) {
    ASSERT_EQ(mkdir("models", 0755), 0);
    Put("models/Wood.BMP", Solid(0, 200, 0));
    Put("3DS/wood.bmp", Solid(200, 0, 0));
    Put("outside.bmp", Solid(0, 0, 200));
    ASSERT_EQ(symlink("../outside.bmp", "models/out.bmp"), 0);
    for (const std::string& folder : {m_root + "/models", std::string("models"), m_root + "\\\\MODELS"}) {
        SCOPED_TRACE(folder);
        C3dsModel model;
        model.m_textureFolder = folder;
        uint32_t slot = 0;
        ASSERT_TRUE(Load(model, "wood.bmp", &slot));
        EXPECT_EQ(ReadTexture(slot).At(1, 1), (std::vector<int>{0, 200, 0, 255}));
        EXPECT_FALSE(Load(model, "out.bmp", &slot));
        EXPECT_FALSE(Load(model, "..\\\\outside.bmp", &slot));
        EXPECT_EQ(slot, kUntouched);
    }
}
