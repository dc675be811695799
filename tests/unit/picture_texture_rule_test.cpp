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
        // Code page 936 characters whose trail byte is 0x5C stay whole; a real backslash after
        // one still separates.
        {"\x81\x5c.bmp", "\x81\x5c.bmp"},                      // "乗.bmp"
        {"maps\\\x81\x5c\x95\x5c.bmp", "\x81\x5c\x95\x5c.bmp"},  // "maps\乗昞.bmp"
        {"\xb9\xa6\\wood.bmp", "wood.bmp"},                     // "功\wood.bmp"
        {"\x81/../x.png", "x.png"},  // no trail byte below 0x40: the slash still separates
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
