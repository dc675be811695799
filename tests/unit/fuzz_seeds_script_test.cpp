// tools/fuzz-seeds, run in a copy of the tools folder with cmake and make replaced by stand-ins
// that record what they are asked and build a seed writer of the test's own: the committed seed
// folder becomes exactly what the writer writes (new targets' folders in, vanished ones out), a
// writer that fails leaves it as it was, and build-fuzz/ is configured as CI configures it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_workdir.h"

namespace {

namespace fs = std::filesystem;

const std::string kToolsDir = FUZZ_SOURCE_DIR "/../tools";

void WriteText(const fs::path& path, const std::string& text, bool bExecutable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (bExecutable) chmod(path.c_str(), 0755);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every file under a folder, as "FOLDER/NAME: contents".
std::set<std::string> FilesUnder(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string() + ": " + ReadText(e.path()));
    return files;
}

// A copy of the fuzz scripts in a scratch root, with stand-ins for cmake and make. The stand-in
// cmake appends its arguments, one a line, to ROOT/cmake-args; the stand-in make "builds" a
// fuzz_seed_corpus that writes DIR/reader/a and DIR/newformat/b, and then fails when
// ROOT/writer-fails exists.
struct ScriptRoot {
    TempWorkDir dir{"fuzz_seeds_script"};
    fs::path root = fs::path(dir.path()) / "root", bin = fs::path(dir.path()) / "bin";

    ScriptRoot() {
        fs::create_directories(root / "fuzz");
        fs::create_directories(root / "tools");
        for (const char* name : {"fuzz-seeds", "fuzz-configure", "run-tests.sh"}) {
            fs::copy_file(kToolsDir + "/" + name, root / "tools" / name);
        }
        WriteText(bin / "cmake", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + (root / "cmake-args").string() +
                                     "'\necho >> '" + (root / "cmake-args").string() + "'\n",
                  true);
        WriteText(bin / "make",
                  "#!/bin/sh\ndir=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -C ] && dir=$2; shift; done\nmkdir -p \"$dir\"\n"
                  "cat > \"$dir/fuzz_seed_corpus\" <<'EOF'\n#!/bin/sh\n"
                  "mkdir -p \"$1/reader\" \"$1/newformat\" && echo one > \"$1/reader/a\" && echo two > \"$1/newformat/b\"\n"
                  "[ ! -e '" + (root / "writer-fails").string() + "' ]\nEOF\nchmod +x \"$dir/fuzz_seed_corpus\"\n",
                  true);
    }
    // Runs a shell command in the root with the stand-ins first on the path; its exit status.
    int Run(const std::string& command) const {
        const std::string line = "cd '" + root.string() + "' && PATH='" + bin.string() + "':\"$PATH\" bash -c '" + command +
                                 "' >'" + (root / "log").string() + "' 2>&1";
        int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(FuzzSeedsScript, CommittedSeedsBecomeExactlyWhatTheWriterWrites) {
    struct Case {
        bool bWriterFails;
        std::set<std::string> after;
    } cases[] = {
        {false, {"newformat/b: two\n", "reader/a: one\n"}},
        {true, {"gone/x: old\n", "reader/stale: old\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bWriterFails ? "the writer fails" : "the writer succeeds");
        ScriptRoot s;
        ASSERT_TRUE(s.dir.ok());
        WriteText(s.root / "fuzz/seeds/gone/x", "old\n");
        WriteText(s.root / "fuzz/seeds/reader/stale", "old\n");
        if (c.bWriterFails) WriteText(s.root / "writer-fails", "");
        EXPECT_EQ(s.Run("tools/fuzz-seeds") != 0, c.bWriterFails) << ReadText(s.root / "log");
        EXPECT_EQ(FilesUnder(s.root / "fuzz/seeds"), c.after) << ReadText(s.root / "log");
        // Nothing of the run is left beside the build.
        for (const auto& e : fs::directory_iterator(s.root / "build-fuzz"))
            EXPECT_EQ(e.path().filename(), "fuzz") << "left over: " << e.path();
    }
}

// The seeds are written by a build that CI's fuzz step would use as it is: tools/fuzz-seeds
// configures build-fuzz/ with the very arguments of tools/run-tests.sh's fuzz build.
TEST(FuzzSeedsScript, ConfiguresBuildFuzzAsCiDoes) {
    ScriptRoot s;
    ASSERT_TRUE(s.dir.ok());
    ASSERT_EQ(s.Run("tools/fuzz-seeds"), 0) << ReadText(s.root / "log");
    const std::string seeds = ReadText(s.root / "cmake-args");
    fs::remove(s.root / "cmake-args");
    // CI's build_fuzz, taken out of the script and run alone.
    ASSERT_EQ(s.Run("ROOT=$PWD JOBS=1; eval \"$(sed -n \"/^build_fuzz() {/,/^}/p\" tools/run-tests.sh)\"; build_fuzz"), 0)
        << ReadText(s.root / "log");
    const std::string ci = ReadText(s.root / "cmake-args");
    EXPECT_NE(ci.find("-DVIEWER_FUZZ=ON\n"), std::string::npos) << ci;
    EXPECT_NE(ci.find("-B\n" + (s.root / "build-fuzz").string() + "\n"), std::string::npos) << ci;
    EXPECT_EQ(seeds, ci);
}

}  // namespace
