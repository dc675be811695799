// The command line as a user or a script meets it: help, version and bad options; the format
// list checked against what GLX reports; the start-up line's sample count; the copies of message
// boxes on standard error; the question's Y and N keys; headless captures (antialiased or not,
// the same on every run, a model from another folder) and the F12 screenshot matching a capture.
// gtest comes before the X headers, whose macros (None, Bool) clash with its names.
#include "e2e_common.h"
#include "run_program.h"

#include <GL/glx.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

const int kRunMs = 120000;

// One FBConfig as GLX itself describes it, read by the test's own connection.
struct GlxConfig {
    int samples = 0, sampleBuffers = 0, colour = 0, alpha = 0, depth = 0, stencil = 0;
    bool doubleBuffer = false;
};

std::vector<GlxConfig> GlxConfigs(Display* dpy) {
    std::vector<GlxConfig> out;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, DefaultScreen(dpy), &count);
    for (int i = 0; configs && i < count; ++i) {
        auto get = [&](int attribute) {
            int v = 0;
            glXGetFBConfigAttrib(dpy, configs[i], attribute, &v);
            return v;
        };
        GlxConfig c;
        c.samples = get(GLX_SAMPLES);
        c.sampleBuffers = get(GLX_SAMPLE_BUFFERS);
        c.colour = get(GLX_RED_SIZE) + get(GLX_GREEN_SIZE) + get(GLX_BLUE_SIZE);
        c.alpha = get(GLX_ALPHA_SIZE);
        c.depth = get(GLX_DEPTH_SIZE);
        c.stencil = get(GLX_STENCIL_SIZE);
        c.doubleBuffer = get(GLX_DOUBLEBUFFER) != 0;
        out.push_back(c);
    }
    if (configs) XFree(configs);
    return out;
}

// The start-up line "samples: asked A, format F, got G (sample buffers B)".
struct SamplesLine {
    bool found = false;
    int asked = -1, format = -1, got = -1, buffers = -1;
};

SamplesLine FindSamplesLine(const std::string& out) {
    SamplesLine s;
    std::smatch m;
    static const std::regex re(R"(samples: asked (\d+), format (\d+), got (\d+) \(sample buffers (\d+)\))");
    if (std::regex_search(out, m, re)) {
        s.found = true;
        s.asked = std::stoi(m[1]);
        s.format = std::stoi(m[2]);
        s.got = std::stoi(m[3]);
        s.buffers = std::stoi(m[4]);
    }
    return s;
}

// The smallest dialog count no format of the display offers; 0 when every one is offered.
int UnofferedDialogCount(const std::vector<GlxConfig>& configs) {
    for (int n : {1, 2, 4, 8, 16}) {
        bool offered = false;
        for (const GlxConfig& c : configs)
            if (c.sampleBuffers == 1 && c.samples >= n && c.doubleBuffer) offered = true;
        if (!offered) return n;
    }
    return 0;
}

class OptionsTest : public ViewerTest {
protected:
    // Runs the viewer to its end in dir with these arguments.
    RunResult Viewer(const std::vector<std::string>& args, const std::string& dir,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
        RunResult r = RunToEnd(VIEWER_BINARY, args, dir, kRunMs, env);
        if (r.exitCode == -1) ADD_FAILURE() << "the viewer did not end: " << r.err;
        return r;
    }
    // A capture of frame `frames` as a picture (empty on failure, with the failure recorded).
    Image Capture(const std::string& dir, std::vector<std::string> args, const std::string& name) {
        std::string path = dir + "/" + name;
        args.insert(args.begin(), {"--capture", path});
        RunResult r = Viewer(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("capture: " + path), std::string::npos) << r.out;
        Image img = LoadPng(path);
        EXPECT_FALSE(img.Empty()) << "no picture at " << path;
        return img;
    }

    ScratchDir dir{"msaaviewer-options"};
};

TEST_F(OptionsTest, HelpAndVersionPrintOnStandardOutputAndSucceed) {
    struct Case {
        const char* arg;
        const char* expected;
    };
    for (const Case& c : {Case{"--help", "Usage: msaaviewer"}, Case{"-h", "--list-formats"},
                          Case{"--version", "msaaviewer "}, Case{"-V", "msaaviewer "}}) {
        // Needs no display: unset DISPLAY.
        RunResult r = Viewer({c.arg}, dir.Path(), {{"DISPLAY", ""}});
        EXPECT_EQ(r.exitCode, 0) << c.arg << ": " << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.arg << " printed: " << r.out;
        EXPECT_EQ(r.err, "") << c.arg;
    }
}

TEST_F(OptionsTest, BadOptionsNameTheProblemOnOneLineAndExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // what the first line of standard error must contain
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--samples", "3"}, "'3' for --samples"},
        {{"--samples", "4x"}, "'4x' for --samples"},
        {{"--samples", "-1"}, "'-1' for --samples"},
        {{"--samples"}, "--samples"},
        {{"--scene", "cube"}, "'cube' for --scene"},
        {{"--capture", "x.png", "--frames", "0"}, "'0' for --frames"},
        {{"--frames", "5"}, "--frames needs --capture"},
        {{"--help=yes"}, "'--help' takes no value"},
        {{"a.3ds", "b.3ds"}, "more than one model file"},
        {{"--model", "a.3ds", "b.3ds"}, "given twice"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        RunResult r = Viewer(c.args, dir.Path());
        EXPECT_EQ(r.exitCode, 2) << shown;
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << shown << "printed on standard error:\n" << r.err;
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << shown << ": " << lines[0];
        EXPECT_EQ(lines[0].rfind("msaaviewer: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[1].find("--help"), std::string::npos) << "no usage hint: " << lines[1];
        EXPECT_EQ(r.out, "") << shown;
    }
}

// "--" ends the options: a file named like an option is a model path.
TEST_F(OptionsTest, DoubleDashEndsTheOptions) {
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    fs::copy_file(dir / "3DS/SCENE.3ds", dir / "--samples");
    fs::copy_file(dir / "3DS/checker.bmp", dir / "checker.bmp");
    Image viaDash = Capture(dir.Path(), {"-s", "0", "--", "--samples"}, "dash.png");
    Image viaDefault = Capture(dir.Path(), {"-s", "0", "--scene", "model"}, "default.png");
    EXPECT_EQ(DifferingPixels(viaDash, viaDefault), 0) << "the file after -- was not shown as the model";
}

TEST_F(OptionsTest, FormatListMatchesWhatGlxReports) {
    std::vector<GlxConfig> glx = GlxConfigs(x.Dpy());
    ASSERT_FALSE(glx.empty());
    RunResult r = Viewer({"--list-formats"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    size_t listed = 0;
    std::set<int> accepted;
    std::map<int, std::string> choices;
    for (const std::string& line : Lines(r.out)) {
        int number = 0, samples = 0, buffers = 0, colour = 0, alpha = 0, depth = 0, stencil = 0;
        char dbl[8] = {};
        if (std::sscanf(line.c_str() + 1, "%d %d %d %d %d %d %d %7s", &number, &samples, &buffers, &colour,
                        &alpha, &depth, &stencil, dbl) == 8) {
            ++listed;
            ASSERT_GE(number, 1);
            ASSERT_LE(number, static_cast<int>(glx.size()));
            const GlxConfig& g = glx[static_cast<size_t>(number - 1)];
            EXPECT_EQ(samples, g.samples) << line;
            EXPECT_EQ(buffers, g.sampleBuffers) << line;
            EXPECT_EQ(colour, g.colour) << line;
            EXPECT_EQ(alpha, g.alpha) << line;
            EXPECT_EQ(depth, g.depth) << line;
            EXPECT_EQ(stencil, g.stencil) << line;
            EXPECT_EQ(std::string(dbl), g.doubleBuffer ? "yes" : "no") << line;
            if (line[0] == '*') {
                accepted.insert(number);
                // What the query asks for: double-buffered multisample, 24 colour, 8 alpha, 16 depth.
                EXPECT_EQ(g.sampleBuffers, 1) << line;
                EXPECT_GE(g.samples, 1) << line;
                EXPECT_TRUE(g.doubleBuffer) << line;
                EXPECT_GE(g.colour, 24) << line;
                EXPECT_GE(g.alpha, 8) << line;
                EXPECT_GE(g.depth, 16) << line;
            }
        }
        int count = 0, format = 0;
        if (std::sscanf(line.c_str(), " %dX: format %d", &count, &format) == 2) {
            choices[count] = "format " + std::to_string(format);
            EXPECT_TRUE(accepted.count(format)) << "choice " << count << "X resolves to an unmarked format";
            EXPECT_GE(glx[static_cast<size_t>(format - 1)].samples, count) << line;
        } else if (std::sscanf(line.c_str(), " %dX: non%c", &count, dbl) == 2) {
            choices[count] = "none";
        }
    }
    EXPECT_EQ(listed, glx.size()) << "not every format was listed";
    EXPECT_FALSE(accepted.empty()) << "no format is marked as accepted";
    // Every dialog choice is answered; a count no config reaches resolves to none.
    for (int n : {1, 2, 4, 8, 16}) {
        ASSERT_TRUE(choices.count(n)) << n << "X is missing from:\n" << r.out;
        bool reachable = false;
        for (int f : accepted) reachable |= glx[static_cast<size_t>(f - 1)].samples >= n;
        EXPECT_EQ(choices[n] != "none", reachable) << n << "X: " << choices[n];
    }
}

// The line names the count asked for and what the context got, which is what GLX says of the
// chosen format; with 0 the context has no multisampling at all.
TEST_F(OptionsTest, StartupLineTellsTheSampleCountObtained) {
    std::vector<GlxConfig> glx = GlxConfigs(x.Dpy());
    for (int asked : {0, 1, 2, 4}) {
        if (asked > 0 && UnofferedDialogCount(glx) != 0 && UnofferedDialogCount(glx) <= asked) continue;
        RunResult r = Viewer({"--samples", std::to_string(asked), "--scene", "grid", "--capture",
                              dir / "s.png"}, dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        SamplesLine s = FindSamplesLine(r.out);
        ASSERT_TRUE(s.found) << "no start-up line in: " << r.out;
        EXPECT_EQ(s.asked, asked);
        ASSERT_GE(s.format, 1);
        ASSERT_LE(s.format, static_cast<int>(glx.size()));
        const GlxConfig& g = glx[static_cast<size_t>(s.format - 1)];
        EXPECT_EQ(s.got, g.samples) << r.out;
        EXPECT_EQ(s.buffers, g.sampleBuffers) << r.out;
        if (asked == 0) {
            EXPECT_EQ(s.got, 0);
            EXPECT_EQ(s.buffers, 0);
        } else {
            EXPECT_GE(s.got, asked);
        }
    }
}

// The dialog path prints the same line: here 2X is picked by mouse and the question answered
// with the Y key.
TEST_F(OptionsTest, StartupLineAfterTheDialog) {
    std::vector<GlxConfig> glx = GlxConfigs(x.Dpy());
    if (UnofferedDialogCount(glx) == 1 || UnofferedDialogCount(glx) == 2) GTEST_SKIP() << "no 2-sample format";
    ProgramRun run;
    ASSERT_TRUE(run.Start(VIEWER_BINARY, {}, dir.Path())) << run.Error();
    Window dlg = x.WaitForWindow(kDialogTitle, kAppearMs, false, run.Pid());
    ASSERT_NE(dlg, 0u);
    ClickSamples(dlg, 2);
    ClickOk(dlg);
    Window box = x.WaitForWindow(kQuestionTitle, kAppearMs, false, run.Pid());
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
    x.Key(XK_y);
    Window frame = x.WaitForWindow(kFrameTitle, kAppearMs, false, run.Pid());
    ASSERT_NE(frame, 0u);
    SamplesLine s;
    EXPECT_TRUE(xdriver::WaitUntil([&] { return (s = FindSamplesLine(run.StdOut())).found; }, kAppearMs));
    EXPECT_EQ(s.asked, 2);
    ASSERT_GE(s.format, 1);
    ASSERT_LE(s.format, static_cast<int>(glx.size()));
    EXPECT_EQ(s.got, glx[static_cast<size_t>(s.format - 1)].samples);
    x.RequestClose(frame);
    int code = -1;
    EXPECT_TRUE(run.WaitExit(kRunMs, &code));
    EXPECT_EQ(code, 0);
}

// A count the display lacks: the error box as always, its text on standard error together with
// the counts that are offered, and a failing exit status once the box is confirmed.
TEST_F(OptionsTest, UnavailableCountReportsTheOfferedCounts) {
    std::vector<GlxConfig> glx = GlxConfigs(x.Dpy());
    int missing = UnofferedDialogCount(glx);
    if (missing == 0) GTEST_SKIP() << "the display offers every dialog count";
    std::set<int> offered;
    for (const GlxConfig& c : glx)
        if (c.sampleBuffers == 1 && c.doubleBuffer && c.colour >= 24 && c.alpha >= 8 && c.depth >= 16)
            offered.insert(c.samples);
    ProgramRun run;
    ASSERT_TRUE(run.Start(VIEWER_BINARY, {"--samples", std::to_string(missing), "--scene", "grid"}, dir.Path()));
    Window box = x.WaitForWindow("ERROR", kAppearMs, false, run.Pid());
    ASSERT_NE(box, 0u) << run.StdErr();
    EXPECT_EQ(x.MessageText(box), "Can't Set The PixelFormat.");
    // The copy is written before the box waits for its answer.
    std::string err = run.StdErr();
    EXPECT_NE(err.find("msaaviewer: ERROR: Can't Set The PixelFormat.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("no pixel format with " + std::to_string(missing) + " samples"), std::string::npos) << err;
    for (int n : offered) EXPECT_NE(err.find(std::to_string(n)), std::string::npos) << n << " not listed: " << err;
    ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
    x.Key(XK_Return);
    int code = -1;
    ASSERT_TRUE(run.WaitExit(kRunMs, &code));
    EXPECT_NE(code, 0);
    EXPECT_EQ(FindSamplesLine(run.StdOut()).found, false) << "a start-up line for a window that never opened";
}

// Headless failures: a capture that cannot be written and a missing count fail; the model
// file's own messages do not, and every message reaches standard error without any box.
TEST_F(OptionsTest, CaptureExitStatusAndMessagesOnStandardError) {
    RunResult unwritable = Viewer({"-s", "0", "-S", "grid", "-c", dir / "no/such/folder/x.png"}, dir.Path());
    EXPECT_NE(unwritable.exitCode, 0);
    EXPECT_NE(unwritable.err.find("no/such/folder/x.png"), std::string::npos) << unwritable.err;

    RunResult missingModel = Viewer({"-s", "0", "-c", dir / "m.png", "missing.3ds"}, dir.Path());
    EXPECT_EQ(missingModel.exitCode, 0) << missingModel.err;
    EXPECT_NE(missingModel.err.find("msaaviewer: Error: "), std::string::npos) << missingModel.err;
    EXPECT_NE(missingModel.err.find("missing.3ds"), std::string::npos) << missingModel.err;
    EXPECT_FALSE(LoadPng(dir / "m.png").Empty()) << "the room is captured without the model";

    int missing = UnofferedDialogCount(GlxConfigs(x.Dpy()));
    if (missing != 0) {
        RunResult r = Viewer({"-s", std::to_string(missing), "-S", "grid", "-c", dir / "u.png"}, dir.Path());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("ERROR: Can't Set The PixelFormat."), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "u.png"));
    }
}

// A capture to a place it cannot be written fails at once, before a window or a frame (however
// many frames were asked for), naming the path and why; a FIFO that no process reads fails
// instead of waiting for ever, while one with a reader gets the picture; a full device fails
// when the picture is written; standard output gets the picture alone.
TEST_F(OptionsTest, CaptureToAnOddPlaceFailsAtOnceNamingIt) {
    fs::create_directories(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "file") << "x";
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {dir / "folder", "it is a folder"},
        {dir / "fifo", "no process reads"},
        {dir / "missing/x.png", "missing does not exist"},
        {dir / "file/x.png", "directory"},
    };
    for (const Case& c : cases) {
        RunResult r = Viewer({"-s", "0", "-S", "grid", "-f", "100000000", "-c", c.path}, dir.Path());
        EXPECT_EQ(r.exitCode, 1) << c.path << ": " << r.err;
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << c.path << ": " << r.err;
        EXPECT_NE(lines[0].find("cannot write " + c.path + ": "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_EQ(FindSamplesLine(r.out).found, false) << c.path << ": a window opened: " << r.out;
    }

    RunResult full = Viewer({"-s", "0", "-S", "grid", "-c", "/dev/full"}, dir.Path());
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("cannot write /dev/full: "), std::string::npos) << full.err;
    EXPECT_EQ(full.out.find("capture: "), std::string::npos) << full.out;

    // A reader that opened the FIFO before the viewer: it reads until the last writer is gone.
    int fd = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string piped;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[65536];
        bool bWriterSeen = false;
        while (!stop) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                piped.append(buffer, static_cast<size_t>(n));
                bWriterSeen = true;
            } else if (n == 0 && bWriterSeen) {
                break;
            } else {
                if (n < 0 && errno == EAGAIN) bWriterSeen = true;
                usleep(1000);
            }
        }
    });
    RunResult viaFifo = Viewer({"-s", "0", "-S", "grid", "-f", "3", "-c", dir / "fifo"}, dir.Path());
    stop = true;
    reader.join();
    close(fd);
    EXPECT_EQ(viaFifo.exitCode, 0) << viaFifo.err;
    std::ofstream(dir / "piped.png", std::ios::binary) << piped;
    Image fromFifo = LoadPng(dir / "piped.png");
    Image fromFile = Capture(dir.Path(), {"-s", "0", "-S", "grid", "-f", "3"}, "file.png");
    ASSERT_FALSE(fromFifo.Empty()) << piped.size() << " bytes came through the FIFO";
    EXPECT_EQ(DifferingPixels(fromFifo, fromFile), 0);

    // To standard output (a pipe here): the picture is all it holds, the lines go to standard error.
    RunResult toOut = Viewer({"-s", "0", "-S", "grid", "-f", "3", "-c", "/dev/stdout"}, dir.Path());
    EXPECT_EQ(toOut.exitCode, 0) << toOut.err;
    EXPECT_EQ(toOut.out.rfind("\x89PNG", 0), 0u) << toOut.out.substr(0, 80);
    std::ofstream(dir / "stdout.png", std::ios::binary) << toOut.out;
    Image fromStdout = LoadPng(dir / "stdout.png");
    ASSERT_FALSE(fromStdout.Empty()) << toOut.out.size() << " bytes on standard output";
    EXPECT_EQ(DifferingPixels(fromStdout, fromFile), 0);
    EXPECT_TRUE(FindSamplesLine(toOut.err).found) << toOut.err;
    EXPECT_NE(toOut.err.find("capture: /dev/stdout (frame 3)"), std::string::npos) << toOut.err;
}

// Multisampling shows as partly covered edge pixels; without it there are none. The counts
// compared are those obtained, not assumed.
TEST_F(OptionsTest, CaptureAtFourSamplesHasPartialEdgesAndAtZeroNone) {
    Image none = Capture(dir.Path(), {"-s", "0", "-S", "grid", "-f", "12"}, "zero.png");
    RunResult r4 = Viewer({"-s", "4", "-S", "grid", "-f", "12", "-c", dir / "four.png"}, dir.Path());
    ASSERT_EQ(r4.exitCode, 0) << r4.err;
    Image four = LoadPng(dir / "four.png");
    ASSERT_FALSE(none.Empty());
    ASSERT_FALSE(four.Empty());
    EdgeStats e0 = MeasureEdges(none), e4 = MeasureEdges(four);
    SamplesLine s = FindSamplesLine(r4.out);
    ASSERT_GE(s.got, 2) << "the 4-sample capture got no multisampling: " << r4.out;
    EXPECT_GT(e0.transitions, 200);
    EXPECT_GT(e4.transitions, 200);
    EXPECT_EQ(e0.partial, 0) << "partly covered pixels without multisampling";
    EXPECT_GT(e4.Fraction(), 0.3) << e4.partial << " of " << e4.transitions;
    if (HasFailure()) {
        Shot(none, "zero");
        Shot(four, "four");
    }
}

// Frame N is the same picture on every run, and a later frame differs from it.
TEST_F(OptionsTest, TwoCapturesOfTheSameFrameAreIdentical) {
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    Image a = Capture(dir.Path(), {"-s", "4", "-S", "model", "-f", "40"}, "a.png");
    Image b = Capture(dir.Path(), {"-s", "4", "-S", "model", "-f", "40"}, "b.png");
    Image later = Capture(dir.Path(), {"-s", "4", "-S", "model", "-f", "41"}, "c.png");
    EXPECT_EQ(DifferingPixels(a, b), 0);
    EXPECT_GT(DifferingPixels(a, later), 100) << "the scene did not move from frame 40 to 41";
}

// A model named on the command line is shown with its textures from its own folder (names
// matched case-insensitively), from a working directory that has no 3DS folder; the same frame
// of the demo scene from its usual place is the reference, and the same model without its
// texture shows that the texture matters.
TEST_F(OptionsTest, PositionalModelIsShownTexturedFromItsOwnFolder) {
    ScratchDir reference("msaaviewer-reference");
    ASSERT_TRUE(CopyDemoScene(reference.Path()));
    Image expected = Capture(reference.Path(), {"-s", "0", "-S", "model", "-f", "3"}, "ref.png");

    fs::create_directories(dir / "models/demo");
    fs::copy_file(reference / "3DS/SCENE.3ds", dir / "models/demo/scene.3ds");
    fs::copy_file(reference / "3DS/checker.bmp", dir / "models/demo/CHECKER.BMP");
    fs::create_directories(dir / "run");
    Image shown = Capture(dir / "run", {"-s", "0", "-f", "3", "../models/demo/scene.3ds"}, "pos.png");
    Image viaOption = Capture(dir / "run", {"-s", "0", "-f", "3", "--model", dir / "models/demo/scene.3ds"}, "opt.png");
    EXPECT_EQ(DifferingPixels(shown, expected), 0) << "the positional model is not shown as the demo scene is";
    EXPECT_EQ(DifferingPixels(viaOption, expected), 0) << "--model is not shown as the demo scene is";

    fs::remove(dir / "models/demo/CHECKER.BMP");
    Image untextured = Capture(dir / "run", {"-s", "0", "-f", "3", "../models/demo/scene.3ds"}, "bare.png");
    EXPECT_GT(DifferingPixels(untextured, expected), 100) << "the texture makes no difference to the picture";
    if (HasFailure()) {
        Shot(expected, "expected");
        Shot(shown, "shown");
    }
}

// The question answers Y (quad grid) and N (model scene); F12 then writes the next frame to the
// pictures folder, named with the sample count, its path and frame number on standard output,
// and that picture equals a capture of the same frame; a second F12 never replaces the first.
TEST_F(OptionsTest, QuestionKeysAndF12ScreenshotMatchACapture) {
    struct Case {
        unsigned long key;
        const char* scene;
    };
    for (const Case& c : {Case{XK_y, "grid"}, Case{XK_n, "model"}}) {
        SCOPED_TRACE(c.scene);
        ScratchDir work("msaaviewer-f12");
        ASSERT_TRUE(CopyDemoScene(work.Path()));
        fs::create_directories(work / "pictures");
        ProgramRun run;
        ASSERT_TRUE(run.Start(VIEWER_BINARY, {"--samples", "4"}, work.Path(),
                              {{"XDG_PICTURES_DIR", work / "pictures"}}));
        Window box = x.WaitForWindow(kQuestionTitle, kAppearMs, false, run.Pid());
        ASSERT_NE(box, 0u) << run.StdErr();
        ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
        x.Key(c.key);
        Window frame = x.WaitForWindow(kFrameTitle, kAppearMs, false, run.Pid());
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(x.WaitForKeys(frame, kAppearMs));
        SamplesLine s;
        ASSERT_TRUE(xdriver::WaitUntil([&] { return (s = FindSamplesLine(run.StdOut())).found; }, kAppearMs));
        x.Key(XK_F12);
        std::smatch m;
        std::string out;
        static const std::regex re(R"(screenshot: (\S+) \(frame (\d+)\))");
        ASSERT_TRUE(xdriver::WaitUntil([&] {
            out = run.StdOut();
            return std::regex_search(out, m, re);
        }, kAppearMs)) << "no screenshot line in: " << out << run.StdErr();
        std::string path = m[1];
        int frameNumber = std::stoi(m[2]);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(work / "pictures"));
        EXPECT_NE(fs::path(path).filename().string().find("-" + std::to_string(s.got) + "x"), std::string::npos)
            << path;
        // A second shot, usually within the same second, gets a name of its own.
        x.Key(XK_F12);
        std::string secondPath;
        EXPECT_TRUE(xdriver::WaitUntil([&] {
            std::string all = run.StdOut();
            for (std::sregex_iterator it(all.begin(), all.end(), re), end; it != end; ++it)
                if ((*it)[1] != path) secondPath = (*it)[1];
            return !secondPath.empty();
        }, kAppearMs)) << "the second F12 wrote nothing: " << run.StdOut() << run.StdErr();
        x.Key(XK_Escape);
        int code = -1;
        EXPECT_TRUE(run.WaitExit(kRunMs, &code));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(secondPath.empty() || fs::exists(secondPath));

        Image shot = LoadPng(path);
        ASSERT_FALSE(shot.Empty()) << path;
        Image capture = Capture(work.Path(), {"-s", "4", "-S", c.scene, "-f", std::to_string(frameNumber)},
                                "capture.png");
        EXPECT_EQ(DifferingPixels(shot, capture), 0) << "screenshot of frame " << frameNumber;
        if (HasFailure()) {
            Shot(shot, std::string(c.scene) + "-shot");
            Shot(capture, std::string(c.scene) + "-capture");
        }
    }
}

}  // namespace
}  // namespace e2e
