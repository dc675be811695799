// PNG files of screenshots and captures: pixels survive the round trip, an exclusive write never
// replaces a file, and failed writes leave nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/png_file.h"
#include "support/temp_workdir.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(PngFile, RoundTripExclusiveAndFailures) {
    TempWorkDir dir("png_file");
    ASSERT_TRUE(dir.ok());
    const int w = 5, h = 3;
    std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3));
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 + 11);
    std::string error;
    ASSERT_TRUE(WritePngFile("a.png", w, h, rgb, true, &error)) << error;

    int rw = 0, rh = 0;
    std::vector<unsigned char> back;
    ASSERT_TRUE(ReadPngFile("a.png", &rw, &rh, &back, &error)) << error;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgb);

    // An exclusive write keeps the existing file as it was; a plain one replaces it.
    std::vector<unsigned char> other(rgb.size(), 200);
    bool existed = false;
    EXPECT_FALSE(WritePngFile("a.png", w, h, other, true, &error, &existed));
    EXPECT_TRUE(existed);
    ASSERT_TRUE(ReadPngFile("a.png", &rw, &rh, &back, &error));
    EXPECT_EQ(back, rgb);
    ASSERT_TRUE(WritePngFile("a.png", w, h, other, false, &error)) << error;
    ASSERT_TRUE(ReadPngFile("a.png", &rw, &rh, &back, &error));
    EXPECT_EQ(back, other);

    // Wrong sizes and missing folders fail without leaving a file.
    EXPECT_FALSE(WritePngFile("b.png", w, h + 1, rgb, false, &error));
    EXPECT_FALSE(Exists("b.png"));
    EXPECT_FALSE(WritePngFile("b.png", 0, 0, {}, false, &error));
    EXPECT_FALSE(Exists("b.png"));
    EXPECT_FALSE(WritePngFile("no/such/b.png", w, h, rgb, true, &error, &existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(error.empty());

    // RGBA pictures keep their colours (read back without alpha); a short buffer is refused.
    std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(i * 29 + 3);
    ASSERT_TRUE(WriteRgbaPngFile("d.png", w, h, rgba, &error)) << error;
    ASSERT_TRUE(ReadPngFile("d.png", &rw, &rh, &back, &error)) << error;
    ASSERT_EQ(back.size(), rgb.size());
    size_t wrong = 0;
    for (size_t p = 0; p < back.size(); ++p) wrong += back[p] != rgba[p / 3 * 4 + p % 3];
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(WriteRgbaPngFile("e.png", w, h, rgb, &error));
    EXPECT_FALSE(Exists("e.png"));

    // Files that are not PNG pictures are refused.
    std::ofstream("c.png") << "not a picture";
    EXPECT_FALSE(ReadPngFile("c.png", &rw, &rh, &back, &error));
    EXPECT_FALSE(ReadPngFile("missing.png", &rw, &rh, &back, &error));
}

// A write that fails on a full device says so, and removes nothing it did not create: the path
// (here a link to /dev/full, so that the device itself is never at stake) still names the device.
TEST(PngFile, WriteToAFullDeviceFailsAndLeavesTheDevice) {
    struct stat full;
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full";
    TempWorkDir dir("png_file_full");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(symlink("/dev/full", "full.png"), 0);
    const int w = 64, h = 64;
    std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3), 90);
    std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4), 90);
    std::string error;
    EXPECT_FALSE(WritePngFile("full.png", w, h, rgb, false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Exists("full.png")) << "the path was removed";
    error.clear();
    EXPECT_FALSE(WriteRgbaPngFile("full.png", w, h, rgba, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Exists("full.png")) << "the path was removed";
}

}  // namespace
