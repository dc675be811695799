// Where screenshots and captures go when the place is odd: shots of one second never replace
// each other or an older file, a failed shot names the path it tried, and a capture's path is
// judged before any frame (a folder, a missing folder, a FIFO nobody reads).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/FrameCapture.h"
#include "temp_workdir.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::tm SomeSecond() {
    std::tm when = {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 24;
    when.tm_hour = 14;
    when.tm_min = 53;
    when.tm_sec = 1;
    return when;
}

TEST(ScreenshotSave, ShotsOfOneSecondGetNamesOfTheirOwnAndOlderFilesStay) {
    TempFolder folder("screenshot_save");
    ASSERT_FALSE(folder.path.empty());
    const std::tm when = SomeSecond();
    const std::vector<unsigned char> red(2 * 2 * 3, 0), white(2 * 2 * 3, 255);
    // A file from earlier holds the first name of that second.
    const std::string older = folder / ScreenshotFileName(when, 4, 1);
    std::ofstream(older) << "older";
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        std::string path = SaveScreenshot(folder.path, when, 4, 2, 2, i == 0 ? red : white, &error);
        ASSERT_FALSE(path.empty()) << error;
        for (const std::string& earlier : paths) EXPECT_NE(path, earlier);
        paths.push_back(path);
    }
    EXPECT_EQ(paths[0], folder / ScreenshotFileName(when, 4, 2));
    EXPECT_EQ(ReadAll(older), "older");
    EXPECT_NE(ReadAll(paths[0]), ReadAll(paths[1])) << "the second shot replaced the first";
}

TEST(ScreenshotSave, FailureNamesThePathTried) {
    TempFolder folder("screenshot_fail");
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder / "file") << "x";
    const std::vector<unsigned char> rgb(3, 0);
    for (const std::string& place : {folder / "missing", folder / "file"}) {
        std::string error;
        EXPECT_EQ(SaveScreenshot(place, SomeSecond(), 1, 1, 1, rgb, &error), "") << place;
        EXPECT_EQ(error.rfind(place + "/msaaviewer-2026-12-24-145301-1x.png: ", 0), 0u) << error;
        EXPECT_GT(error.size(), place.size() + 40) << "no reason given: " << error;
    }
}

TEST(CaptureTarget, OddPlacesAreRefusedWithTheReason) {
    TempFolder folder("capture_target");
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder / "file") << "x";
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string problem;  // empty: the capture may be written there
    };
    const Case cases[] = {
        {folder / "new.png", ""},
        {folder / "file", ""},
        {"/dev/null", ""},
        {folder / "sub", "it is a folder"},
        {folder / "missing/x.png", "the folder " + folder / "missing" + " does not exist"},
        {folder / "file/x.png", "Not a directory"},
        {folder / "fifo", "it is a FIFO that no process reads"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureTargetProblem(c.path), c.problem) << c.path;
        CaptureTarget target;
        std::string error;
        EXPECT_EQ(target.Check(c.path, &error), c.problem.empty()) << c.path;
        if (!c.problem.empty()) {
            EXPECT_EQ(error, "cannot write " + c.path + ": " + c.problem);
        }
    }
    EXPECT_FALSE(access((folder / "new.png").c_str(), F_OK) == 0) << "the check made a file";
}

// A folder or file the user may not write to (root may write anywhere: skipped for root).
TEST(CaptureTarget, PlacesWithoutWritePermissionAreRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempFolder folder("capture_denied");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(mkdir((folder / "ro").c_str(), 0500), 0);
    std::ofstream(folder / "ro.png") << "x";
    ASSERT_EQ(chmod((folder / "ro.png").c_str(), 0400), 0);
    EXPECT_EQ(CaptureTargetProblem(folder / "ro/x.png"), "the folder " + folder / "ro" + ": Permission denied");
    EXPECT_EQ(CaptureTargetProblem(folder / "ro.png"), "Permission denied");
    chmod((folder / "ro").c_str(), 0700);
}

// A FIFO with a reader may be written; the check holds it open for writing, so the reader does
// not see the end of its stream before the picture comes.
TEST(CaptureTarget, FifoWithAReaderIsHeldOpenUntilReleased) {
    TempFolder folder("capture_fifo");
    ASSERT_FALSE(folder.path.empty());
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CaptureTargetProblem(fifo), "");
    CaptureTarget target;
    std::string error;
    ASSERT_TRUE(target.Check(fifo, &error)) << error;
    char c = 0;
    // A writer is there: no data yet, but no end either.
    EXPECT_EQ(read(fd, &c, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    target.Release();
    EXPECT_EQ(read(fd, &c, 1), 0) << "the end of the stream after the release";
    close(fd);
}

}  // namespace
