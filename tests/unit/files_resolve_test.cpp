// Windows-style paths on the POSIX file system: separators, per-component case-insensitive
// matching with exact matches first, parent components, absolute prefixes, the working directory
// in the narrow code page, and opening through the resolved path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files.h"
#include "temp_workdir.h"

namespace {

// A temporary directory tree that the test works in (it becomes the working directory).
class WindowsPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::make_unique<TempWorkDir>("files_resolve");
        ASSERT_TRUE(m_dir->ok());
        m_root = m_dir->path();
        MakeDir("3DS");
        MakeDir("3DS/Maps");
        MakeFile("3DS/SCENE.3ds", "scene");
        MakeFile("3DS/test.png", "lower");
        MakeFile("3DS/Maps/wood.bmp", "wood");
        MakeFile("both.txt", "lower");
        MakeFile("BOTH.TXT", "upper");
        MakeDir("other");
    }
    void TearDown() override { m_dir.reset(); }
    void MakeDir(const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p; }
    void MakeFile(const std::string& p, const std::string& content) {
        FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr) << p;
        std::fputs(content.c_str(), f);
        std::fclose(f);
    }
    // The content of the file that OpenWindowsPath finds, or "(none)".
    static std::string ReadThrough(const std::string& windowsPath) {
        FILE* f = OpenWindowsPath(windowsPath.c_str(), "rb");
        if (!f) return "(none)";
        char buf[64] = {0};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        return std::string(buf, n);
    }

    std::unique_ptr<TempWorkDir> m_dir;
    std::string m_root;
};

}  // namespace

TEST_F(WindowsPathTest, ResolvesComponentsExactlyThenIgnoringCase) {
    struct Case {
        const char* path;
        const char* expected;  // relative to the working directory
    } cases[] = {
        {"3DS\\SCENE.3ds", "3DS/SCENE.3ds"},              // exact, backslash
        {"3DS/SCENE.3ds", "3DS/SCENE.3ds"},               // slash
        {"3ds\\scene.3DS", "3DS/SCENE.3ds"},              // every component by case
        {"3DS\\TEST.PNG", "3DS/test.png"},                // the texture-name case
        {"3DS\\maps\\WOOD.BMP", "3DS/Maps/wood.bmp"},     // nested
        {"3DS\\\\Maps\\\\wood.bmp", "3DS/Maps/wood.bmp"}, // doubled separators
        {"both.txt", "both.txt"},                         // exact wins over a case match
        {"BOTH.TXT", "BOTH.TXT"},
        {"Both.Txt", "BOTH.TXT"},                         // of two case matches, the smaller in byte order
        {"other\\..\\3ds\\test.PNG", "other/../3DS/test.png"},  // parent components are kept
        {"3DS\\Nope\\wood.bmp", "3DS/Nope/wood.bmp"},     // missing component: rest as given
        {"3DS\\missing.PNG", "3DS/missing.PNG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveWindowsPath(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(ResolveWindowsPath(""), "");
    EXPECT_EQ(ResolveWindowsPath(nullptr), "");
}

// Paths of a million parts (two megabytes) come back at once, each part in its place: past a
// missing part, or past the length of any path the system opens, the rest is appended as given.
TEST_F(WindowsPathTest, PathsOfManyPartsResolveInOnePass) {
    std::string missing = "3ds\\", missingWant = "3DS/";
    std::string dots = "3ds", dotsWant = "3DS";
    for (int i = 0; i < 1000000; ++i) {
        missing += "a\\";
        missingWant += "a/";
        dots += "\\.";
        dotsWant += "/.";
    }
    missing += "x.bmp";
    missingWant += "x.bmp";
    dots += "\\scene.3DS";
    dotsWant += "/scene.3DS";
    EXPECT_TRUE(ResolveWindowsPath(missing.c_str()) == missingWant);
    EXPECT_TRUE(ResolveWindowsPath(dots.c_str()) == dotsWant);
    // Short of that length every part is still matched.
    std::string shortDots = "3ds";
    for (int i = 0; i < 1000; ++i) shortDots += "\\.";
    EXPECT_EQ(ResolveWindowsPath((shortDots + "\\scene.3DS").c_str()).substr(2003), "/SCENE.3ds");
}

TEST_F(WindowsPathTest, AbsolutePrefixFromTheWorkingDirectory) {
    char dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, dir);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    std::string path = std::string(dir) + "\\3ds\\maps\\Wood.bmp";
    EXPECT_EQ(ResolveWindowsPath(path.c_str()), m_root + "/3DS/Maps/wood.bmp");
    EXPECT_EQ(ReadThrough(path), "wood");
    // A drive prefix stands for the root of the file system.
    std::string drive = "C:" + m_root + "\\3DS\\SCENE.3DS";
    for (char& ch : drive) if (ch == '/') ch = '\\';
    EXPECT_EQ(ResolveWindowsPath(drive.c_str()), m_root + "/3DS/SCENE.3ds");
}

TEST_F(WindowsPathTest, OpensTheResolvedFileOrNothing) {
    EXPECT_EQ(ReadThrough("3DS\\SCENE.3ds"), "scene");
    EXPECT_EQ(ReadThrough("3ds\\Test.Png"), "lower");
    EXPECT_EQ(ReadThrough("BOTH.txt"), "upper");
    EXPECT_EQ(ReadThrough("3DS\\absent.3ds"), "(none)");
    EXPECT_EQ(ReadThrough("3DS"), "(none)") << "a directory is not a readable file";
    EXPECT_EQ(OpenWindowsPath(nullptr, "rb"), nullptr);
}

TEST_F(WindowsPathTest, WorkingDirectoryReportsLengthAndNeededSize) {
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    const DWORD len = static_cast<DWORD>(std::strlen(expected));
    char buf[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), len);
    EXPECT_STREQ(buf, expected);
    // Too small by one (no room for the terminator): the size needed, buffer untouched.
    std::string small(len, '#');
    EXPECT_EQ(GetCurrentDirectoryA(len, &small[0]), len + 1);
    EXPECT_EQ(small, std::string(len, '#'));
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), len + 1);
}

// Names on disk are UTF-8; the narrow interface speaks code page 936.
TEST_F(WindowsPathTest, CodePageNamesReachUtf8Files) {
    MakeDir("纹理");
    MakeFile("纹理/木头.bmp", "gbk");
    // "纹理\木头.BMP" in code page 936.
    const char* gbk = "\xce\xc6\xc0\xed\\\xc4\xbe\xcd\xb7.BMP";
    EXPECT_EQ(ReadThrough(gbk), "gbk");
    ASSERT_EQ(chdir("纹理"), 0);
    char dir[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, dir), 0u);
    // The working directory comes back in the code page: "纹理" as CP936 at its end.
    std::string s(dir);
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.substr(s.size() - 4), "\xce\xc6\xc0\xed");
    EXPECT_EQ(ReadThrough(s + "\\\xc4\xbe\xcd\xb7.bmp"), "gbk");
}

// Special files never open: a FIFO without a writer (which a plain open would wait on for ever),
// a device that reads without end, a directory. Each fails at once, as a missing file does.
TEST_F(WindowsPathTest, SpecialFilesFailWithoutBlocking) {
    ASSERT_EQ(mkfifo("3DS/pipe.3ds", 0644), 0);
    auto opened = std::async(std::launch::async, [] {
        FILE* f = OpenWindowsPath("3DS\\PIPE.3ds", "rb");
        const bool got = f != nullptr;
        if (f) std::fclose(f);
        return got;
    });
    // A generous deadline; should the open block, a writer ends the wait so the test can finish.
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int writer = open("3DS/pipe.3ds", O_WRONLY);
        ADD_FAILURE() << "opening a FIFO blocked";
        if (writer >= 0) close(writer);
    }
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(ReadThrough("/dev/zero"), "(none)");
    EXPECT_EQ(ReadThrough("3DS\\Maps"), "(none)");
    int64_t size = -1;
    EXPECT_LT(OpenRegularFileForReading(m_root + "/3DS/pipe.3ds", &size), 0);
    const int fd = OpenRegularFileForReading(m_root + "/3DS/SCENE.3ds", &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, 5);
    // The descriptor reads normally, and stays non-blocking: a kernel file that passes for
    // regular but waits for data then fails its read at once instead of hanging.
    char buf[8] = {0};
    EXPECT_EQ(read(fd, buf, sizeof buf), 5);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
}

// A file is looked up in its folder exactly, then ignoring case, and must really lie inside it:
// symbolic links that lead out fail, links within the folder work, special files are refused.
TEST_F(WindowsPathTest, FolderLookupStaysInsideTheFolder) {
    MakeFile("outside.bmp", "outside");
    MakeDir("3DS/inner");
    MakeFile("3DS/inner/deep.bmp", "deep");
    ASSERT_EQ(symlink("../outside.bmp", "3DS/out.bmp"), 0);
    ASSERT_EQ(symlink((m_root + "/outside.bmp").c_str(), "3DS/absolute.bmp"), 0);
    ASSERT_EQ(symlink("test.png", "3DS/alias.png"), 0);
    ASSERT_EQ(symlink("inner/deep.bmp", "3DS/deeplink.bmp"), 0);
    ASSERT_EQ(symlink("missing.bmp", "3DS/dangling.bmp"), 0);
    ASSERT_EQ(symlink("..", "3DS/up"), 0);
    ASSERT_EQ(mkfifo("3DS/fifo.bmp", 0644), 0);
    struct Case {
        const char* name;
        FolderLookup result;
        const char* content;
    } cases[] = {
        {"test.png", FolderLookup::Found, "lower"},
        {"TEST.PNG", FolderLookup::Found, "lower"},
        {"alias.png", FolderLookup::Found, "lower"},
        {"DeepLink.bmp", FolderLookup::Found, "deep"},
        {"out.bmp", FolderLookup::OutsideFolder, nullptr},
        {"absolute.bmp", FolderLookup::OutsideFolder, nullptr},
        {"dangling.bmp", FolderLookup::NotFound, nullptr},
        {"absent.bmp", FolderLookup::NotFound, nullptr},
        {"..", FolderLookup::NotFound, nullptr},
        {"up", FolderLookup::OutsideFolder, nullptr},
        {"inner", FolderLookup::NotRegular, nullptr},
        {"fifo.bmp", FolderLookup::NotRegular, nullptr},
        {"inner/deep.bmp", FolderLookup::NotFound, nullptr},
    };
    for (const std::string& folder : {m_root + "/3DS", std::string("3DS")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(folder + " " + c.name);
            int fd = -2;
            int64_t size = -1;
            EXPECT_EQ(OpenFileInFolder(folder, c.name, &fd, &size), c.result);
            if (c.result != FolderLookup::Found) {
                EXPECT_EQ(fd, -1);
                continue;
            }
            ASSERT_GE(fd, 0);
            char buf[16] = {0};
            const ssize_t n = read(fd, buf, sizeof buf);
            close(fd);
            EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), c.content);
            EXPECT_EQ(size, static_cast<int64_t>(std::strlen(c.content)));
        }
    }
    // A folder that is itself a link: its files are inside it.
    ASSERT_EQ(symlink("3DS", "linked"), 0);
    int fd = -1;
    int64_t size = 0;
    EXPECT_EQ(OpenFileInFolder("linked", "test.png", &fd, &size), FolderLookup::Found);
    if (fd >= 0) close(fd);
    EXPECT_EQ(OpenFileInFolder("no-such-folder", "test.png", &fd, &size), FolderLookup::NotFound);
}
