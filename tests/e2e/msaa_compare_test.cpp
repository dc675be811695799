// msaa-compare as a user runs it: one sheet with the frame as the truth and in every mode the
// viewer offers, each the viewer's own capture of that frame, and the table of each mode's figures
// against the truth; usage errors and a missing viewer fail; a model the viewer refuses, a viewer
// that fails, an odd mode list and a capture of another size each fail with the reason named.
#include <sys/stat.h>

#include "e2e_common.h"
#include "platform/png_file.h"
#include "run_program.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef MSAA_COMPARE_BINARY
#error "MSAA_COMPARE_BINARY must name the comparison tool"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The words of the "modes: ..." line of the viewer's --list-formats.
std::vector<std::string> ListedModes() {
    ScratchDir dir("msaa-compare-list");
    return e2e::ListedModes(RunToEnd(VIEWER_BINARY, {"--list-formats"}, dir.Path()).out);
}

// The name the viewer's title gives a mode word.
std::string ModeName(const std::string& word) {
    if (word.rfind("msaa", 0) == 0) return "MSAA " + word.substr(4);
    if (word.rfind("ssaa", 0) == 0) return "SSAA " + word.substr(4);
    if (word == "fxaa") return "FXAA";
    return word;
}

using MsaaCompareTest = ViewerTest;

// One row and one sheet column per mode: the truth first, the listed modes, the window's own
// format last; each column is the viewer's own capture of that mode at that frame. The truth
// has no error, off no partly covered pixels and the most error.
TEST_F(MsaaCompareTest, WritesTheSheetAndTheTable) {
    ScratchDir dir("msaa-compare");
    RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--scene", "grid", "--frames", "20", "--samples", "0",
                                                 dir / "sheet.png"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    struct Row {
        std::string name;
        int samples, p99, partial;
        std::string mean, psnr;
    };
    std::vector<Row> rows;
    static const std::regex re(R"(^(\S+(?: \d+)?)\s+(\d+)\s+(\d+\.\d\d)\s+(\d+)\s+(inf|\d+\.\d\d)\s+(\d+)\s*$)");
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, re))
            rows.push_back({m[1], std::stoi(m[2]), std::stoi(m[4]), std::stoi(m[6]), m[3], m[5]});
    }
    std::vector<std::string> words = ListedModes();
    ASSERT_FALSE(words.empty());
    std::vector<std::string> expected = {"truth"};
    for (const std::string& w : words)
        if (w != "truth" && w != "window") expected.push_back(w);
    expected.push_back("window");
    ASSERT_EQ(rows.size(), expected.size()) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, ModeName(expected[i])) << r.out;
        if (expected[i] == "truth") {
            EXPECT_EQ(rows[i].samples, 64);
            EXPECT_EQ(rows[i].mean, "0.00");
            EXPECT_EQ(rows[i].p99, 0);
            EXPECT_EQ(rows[i].psnr, "inf");
        } else if (expected[i] == "off") {
            EXPECT_EQ(rows[i].partial, 0) << "partly covered pixels without antialiasing:\n" << r.out;
            for (const Row& other : rows) EXPECT_LE(std::stod(other.mean), std::stod(rows[i].mean)) << other.name;
        } else if (expected[i].rfind("msaa", 0) == 0) {
            EXPECT_GE(rows[i].samples, std::stoi(expected[i].substr(4))) << r.out;
            EXPECT_GT(rows[i].partial, 1000) << r.out;
        }
    }

    // The sheet holds each run's frame as the viewer captures it, side by side from the left.
    Image sheet = LoadPng(dir / "sheet.png");
    ASSERT_FALSE(sheet.Empty());
    int x0 = 16;
    for (const std::string& word : expected) {
        SCOPED_TRACE(word);
        RunResult c = RunToEnd(VIEWER_BINARY, {"-s", "0", "-S", "grid", "-f", "20", "--mode", word, "-c",
                                               dir / "frame.png"}, dir.Path());
        ASSERT_EQ(c.exitCode, 0) << c.err;
        Image frame = LoadPng(dir / "frame.png");
        ASSERT_FALSE(frame.Empty());
        ASSERT_GE(sheet.width, x0 + frame.width);
        ASSERT_GE(sheet.height, 16 + frame.height + 2 * 8 * 48);
        long same = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int xx = 0; xx < frame.width; ++xx) {
                Rgb a = frame.At(xx, y), b = sheet.At(x0 + xx, 16 + y);
                same += a.r == b.r && a.g == b.g && a.b == b.b;
            }
        // All but the box that marks the crop.
        EXPECT_GE(same, static_cast<long>(frame.width) * frame.height - 400);
        x0 += frame.width + 16;
    }
    if (HasFailure()) Shot(sheet, "sheet");
}

TEST_F(MsaaCompareTest, UsageErrorsAndAMissingViewerFail) {
    ScratchDir dir("msaa-compare");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {{}, 2, "give one output file"},
        {{"a.png", "b.png"}, 2, "give one output file"},
        {{"--scene", "cube", "a.png"}, 2, "'cube' for --scene"},
        {{"--frames", "0", "a.png"}, 2, "'0' for --frames"},
        {{"--samples", "3", "a.png"}, 2, "'3' for --samples"},
        // Integers are read as the viewer reads them: no sign but a minus, no blanks.
        {{"--frames", "+5", "a.png"}, 2, "'+5' for --frames"},
        {{"--frames", " 5", "a.png"}, 2, "' 5' for --frames"},
        {{"--frames", "5 ", "a.png"}, 2, "'5 ' for --frames"},
        {{"--bogus", "a.png"}, 2, "unknown option '--bogus'"},
        {{"--viewer", "/no/such/viewer", "a.png"}, 1, "no viewer at /no/such/viewer"},
        // A sheet that cannot be written is named before any viewer runs (this one would fail).
        {{"--viewer", "/bin/false", "/no/such/folder/a.png"}, 1, "cannot write /no/such/folder/a.png: No such file"},
        {{"--viewer", "/bin/false", "."}, 1, "cannot write .: Is a directory"},
    };
    for (const Case& c : cases) {
        RunResult r = RunToEnd(MSAA_COMPARE_BINARY, c.args, dir.Path());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
    RunResult help = RunToEnd(MSAA_COMPARE_BINARY, {"--help"}, dir.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: msaa-compare"), std::string::npos);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the viewer says on its standard error reaches the user: a model it refuses (it then
// shows the room without it and exits 0) stops the comparison with its reason, the warnings of a
// model it reads are passed on once, not once per run.
TEST_F(MsaaCompareTest, TheViewersReasonsReachTheUser) {
    ScratchDir dir("msaa-compare-model");
    {
        std::ofstream(dir / "noise.3ds") << "these bytes are no 3DS file at all";
        std::ofstream(dir / "broken.gltf") << "{";
        std::ofstream(dir / "points.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    }
    struct Case {
        std::string model;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {dir / "noise.3ds", 1,
         "msaa-compare: the viewer refused the model " + (dir / "noise.3ds") +
             ": Unable to load PRIMARY chuck from file: " + (dir / "noise.3ds") + "!"},
        {dir / "missing.3ds", 1,
         "msaa-compare: the viewer refused the model " + (dir / "missing.3ds") + ": \xe6\x97\xa0\xe6\xb3\x95\xe6\x89\xbe"
             "\xe5\x88\xb0\xe6\x96\x87\xe4\xbb\xb6: " + (dir / "missing.3ds") + "!"},
        {dir / "broken.gltf", 1, "msaa-compare: the viewer refused the model " + (dir / "broken.gltf") + ": This glTF file cannot be read"},
        {dir / "points.obj", 0, "msaaviewer: Warning: This OBJ file holds no face"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--model", c.model, "--frames", "2", "--samples", "0", dir / "a.png"},
                               dir.Path());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_EQ(Occurrences(r.err, c.said), 1u) << r.err;
        EXPECT_EQ(fs::exists(dir / "a.png"), c.code == 0);
        fs::remove(dir / "a.png");
    }
}

// msaa-compare run against a stand-in for the viewer: a shell script that runs the real viewer
// and then does one thing differently.
TEST_F(MsaaCompareTest, AFailingViewerAnOddModeListAndAnOddCaptureAreNamed) {
    ScratchDir dir("msaa-compare-odd");
    {
        std::string error;
        ASSERT_TRUE(WritePngFile(dir / "small.png", 64, 48, std::vector<unsigned char>(64 * 48 * 3, 0x80), false, &error))
            << error;
    }
    RunResult truth = RunToEnd(VIEWER_BINARY, {"-s", "0", "-S", "grid", "-f", "2", "--mode", "truth", "-c", dir / "t.png"},
                               dir.Path());
    ASSERT_EQ(truth.exitCode, 0) << truth.err;
    const Image truthPicture = LoadPng(dir / "t.png");
    ASSERT_FALSE(truthPicture.Empty());
    const std::string truthSize = std::to_string(truthPicture.width) + " x " + std::to_string(truthPicture.height);
    struct Case {
        const char* what;
        std::string script;  // run after the arguments are read into $mode and $cap
        std::string said;
    };
    const Case cases[] = {
        {"a viewer that fails", "[ -n \"$cap\" ] && exec \"$real\" \"$@\" --frames 0\nexec \"$real\" \"$@\"\n",
         "msaa-compare: the viewer failed in mode truth (exit status 2): invalid value '0' for --frames"},
        {"a mode list with a word that names no mode",
         "if [ \"$1\" = --list-formats ]; then \"$real\" \"$@\" | sed 's|^modes: .*|&, ../x|'; exit 0; fi\n"
         "exec \"$real\" \"$@\"\n",
         "msaa-compare: the viewer lists a mode that msaa-compare does not know: '../x'"},
        {"a capture of another size", "\"$real\" \"$@\" || exit\n[ \"$mode\" = off ] && cp \"$small\" \"$cap\"\nexit 0\n",
         "msaa-compare: the capture in mode off is 64 x 48 pixels, the truth's " + truthSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string viewer = dir / "viewer";
        {
            std::ofstream script(viewer);
            script << "#!/bin/sh\nreal='" << VIEWER_BINARY << "'\nsmall='" << (dir / "small.png") << "'\n"
                   << "mode= cap= prev=\n"
                   << "for a in \"$@\"; do\n  case $prev in --mode) mode=$a ;; --capture) cap=$a ;; esac\n  prev=$a\ndone\n"
                   << c.script;
        }
        ASSERT_EQ(chmod(viewer.c_str(), 0755), 0);
        RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--viewer", viewer, "--frames", "2", "--samples", "0", dir / "a.png"},
                               dir.Path());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
}

}  // namespace
}  // namespace e2e
