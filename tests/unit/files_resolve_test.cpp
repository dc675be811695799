// Windows-style paths on the POSIX file system: separators, per-component case-insensitive
// matching with exact matches first, parent components, absolute prefixes, the working directory
// in the narrow code page, and opening through the resolved path.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
