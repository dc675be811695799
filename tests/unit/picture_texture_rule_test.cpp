// The two pure rules of texture loading: the texture side chosen for a picture side, and the
// part of a material's texture name that is looked up in the 3DS folder.
#include <gtest/gtest.h>

#include "model3ds/texture.h"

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
