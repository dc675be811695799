// Measuring against the truth as a user does it: T and --mode truth show the 64-sample truth of
// the paused frame as a still that --capture reproduces; E shows the error map, black wherever the
// mode equals the truth, and its figures in the title, the same as msaa-compare's JSON for that
// frame and mode; S marks in the lens the sample positions that --list-formats prints; and the
// order of quality (off worst, the truth exact, sample shading no worse than multisampling) holds
// on both scenes and on a checker-textured box.
// gtest comes before the X headers, whose macros (None, Bool) clash with its names.
#include "e2e_common.h"
#include "run_program.h"

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/picture_test_images.h"
#include "compare/CompareView.h"
#include "measure/ErrorMeasure.h"
#include "measure/MeasureView.h"
#include "support/writer3ds.h"

#ifndef MSAA_COMPARE_BINARY
#error "MSAA_COMPARE_BINARY must name the comparison tool"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

const int kRunMs = 180000;

RgbPicture ToPicture(const Image& img) {
    RgbPicture p;
    p.width = img.width;
    p.height = img.height;
    p.rgb = img.rgb;
    return p;
}

// One mode's figures as msaa-compare's JSON gives them (the numbers as printed).
struct JsonFigures {
    std::string mean, p99, psnr, maxError;
};

// The modes of msaa-compare's JSON by word.
std::map<std::string, JsonFigures> ParseJson(const std::string& json) {
    std::map<std::string, JsonFigures> out;
    static const std::regex re(
        R"re("word": "([^"]+)", "samples": \d+, "mean_aliased": ([0-9.]+), "p99_aliased": (\d+), "psnr_db": (null|[0-9.]+), "max_error": (\d+))re");
    for (std::sregex_iterator it(json.begin(), json.end(), re), end; it != end; ++it)
        out[(*it)[1]] = {(*it)[2], (*it)[3], (*it)[4] == "null" ? "inf" : std::string((*it)[4]), (*it)[5]};
    return out;
}

// The error figures "  err M, p99 P, PSNR Q dB" of the window's title; false when it has none.
bool TitleFigures(const std::string& title, std::string* mean, std::string* p99, std::string* psnr) {
    static const std::regex re(R"(  err ([0-9.]+), p99 (\d+), PSNR (inf|[0-9.]+) dB)");
    std::smatch m;
    if (!std::regex_search(title, m, re)) return false;
    *mean = m[1];
    *p99 = m[2];
    *psnr = m[3];
    return true;
}

class MeasureTest : public ViewerTest {
protected:
    RunResult Viewer(const std::vector<std::string>& args) {
        RunResult r = RunToEnd(VIEWER_BINARY, args, dir.Path(), kRunMs);
        if (r.exitCode == -1) ADD_FAILURE() << "the viewer did not end: " << r.err;
        return r;
    }
    // A capture of frame n in a mode, on a single-sample window.
    Image CaptureMode(const std::string& scene, const std::string& mode, int n) {
        const std::string path = dir / (scene + "-" + mode + "-" + std::to_string(n) + ".png");
        RunResult r = Viewer({"-s", "0", "-S", scene, "--mode", mode, "-f", std::to_string(n), "-c", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return LoadPng(path);
    }
    std::string Listing() {
        RunResult r = Viewer({"--list-formats"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    bool Offers(const std::string& word) {
        const std::vector<std::string> modes = ListedModes(Listing());
        return std::find(modes.begin(), modes.end(), word) != modes.end();
    }
    Window Start(const std::vector<std::string>& args) {
        fs::create_directories(dir / "pictures");
        if (!run.Start(VIEWER_BINARY, args, dir.Path(), {{"XDG_PICTURES_DIR", dir / "pictures"}})) {
            ADD_FAILURE() << run.Error();
            return 0;
        }
        return WaitProgramWindow(run.Pid(), [&] { return run.StdErr(); });
    }
    // The title once it holds every one of these texts and none of the unwanted ones.
    std::string WaitTitle(Window w, const std::vector<std::string>& wanted, const std::vector<std::string>& unwanted = {}) {
        std::string last;
        bool ok = x.WaitForTitle(w, [&](const std::string& t) {
            for (const std::string& s : wanted)
                if (t.find(s) == std::string::npos) return false;
            for (const std::string& s : unwanted)
                if (t.find(s) != std::string::npos) return false;
            return true;
        }, kRunMs, &last);
        EXPECT_TRUE(ok) << "title '" << last << "'";
        return last;
    }
    int PausedFrame(const std::string& title) {
        size_t at = title.find("paused at frame ");
        return at == std::string::npos ? -1 : std::stoi(title.substr(at + 16));
    }
    void Quit() {
        x.Key(XK_Escape);
        int code = -1;
        EXPECT_TRUE(run.WaitExit(kRunMs, &code)) << "the viewer did not end";
        EXPECT_EQ(code, 0) << run.StdErr();
    }

    ScratchDir dir{"msaaviewer-measure"};
    ProgramRun run;
};

// --mode truth starts paused at frame 1 on the truth, which --capture of that mode reproduces
// pixel for pixel; '.' makes the truth of the next frame; M leaves it for a mode and lets the
// motion run.
TEST_F(MeasureTest, TruthModeStartsPausedOnTheTruthThatCaptureReproduces) {
    Window w = Start({"-s", "0", "-S", "grid", "--mode", "truth"});
    ASSERT_NE(w, 0u);
    WaitTitle(w, {"truth 64 (", " ms)", "paused at frame 1"});
    Image first = x.Capture(w);
    x.Key(XK_period);
    WaitTitle(w, {"truth 64 (", "paused at frame 2"});
    Image second = x.Capture(w);
    // M leaves the truth for the next mode, and the motion that the truth held runs again.
    x.Key(XK_m);
    WaitTitle(w, {"  off"}, {"truth 64", "paused"});
    Image off = x.Capture(w);
    Quit();

    // Other viewers run only now: their windows would take the keyboard from this one.
    Image truth1 = CaptureMode("grid", "truth", 1);
    EXPECT_EQ(DifferingPixels(first, truth1), 0) << "the window's truth is not --mode truth's capture";
    EXPECT_EQ(MeasureEdges(CaptureMode("grid", "off", 1)).partial, 0);
    EXPECT_GT(MeasureEdges(truth1).Fraction(), 0.5) << "the truth's edges are hard";
    EXPECT_EQ(DifferingPixels(second, CaptureMode("grid", "truth", 2)), 0) << "the step's truth is not frame 2's";
    EXPECT_GT(DifferingPixels(first, second), 100);
    EXPECT_EQ(MeasureEdges(off).partial, 0) << "M did not leave the truth for off";
}

// T on a paused frame shows its truth, a still (equal a second later and after the camera moves)
// and the same as the capture of --mode truth at that frame; T again makes it anew for the moved
// camera; P leaves it and the motion runs again.
TEST_F(MeasureTest, TShowsTheTruthOfThePausedFrameAsAStill) {
    Window w = Start({"-s", "0", "-S", "grid", "--mode", "msaa4"});
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    const int n = PausedFrame(WaitTitle(w, {"paused at frame "}));
    ASSERT_GT(n, 0);
    x.Key(XK_t);
    WaitTitle(w, {"truth 64 (", "paused at frame " + std::to_string(n)}, {"MSAA 4"});
    Image a = x.Capture(w);
    const Time since = x.ServerTime();
    ASSERT_TRUE(x.WaitServerTimePast(since, 1000, kAppearMs));
    EXPECT_EQ(DifferingPixels(a, x.Capture(w)), 0) << "the truth is no still";
    // F12 saves the truth shown, under a name that gives its 64 samples.
    x.Key(XK_F12);
    std::smatch saved;
    std::string out;
    static const std::regex shot(R"(screenshot: (\S+) \(frame (\d+)\))");
    ASSERT_TRUE(xdriver::WaitUntil([&] {
        out = run.StdOut();
        return std::regex_search(out, saved, shot);
    }, kAppearMs)) << out << run.StdErr();
    EXPECT_NE(fs::path(saved[1].str()).filename().string().find("-64x"), std::string::npos) << saved[1].str();
    EXPECT_EQ(DifferingPixels(a, LoadPng(saved[1].str())), 0) << "F12 did not save the truth shown";
    // The wheel moves the camera, the still stays; T again makes the truth of the new view.
    x.MoveIn(w, 512, 384);
    x.Wheel(true);
    x.Wheel(true);
    const Time moved = x.ServerTime();
    ASSERT_TRUE(x.WaitServerTimePast(moved, 500, kAppearMs));
    EXPECT_EQ(DifferingPixels(a, x.Capture(w)), 0) << "the truth followed the camera by itself";
    x.Key(XK_t);
    Image anew;
    EXPECT_TRUE(xdriver::WaitUntil([&] {
        anew = x.Capture(w);
        return DifferingPixels(a, anew) > 1000;
    }, kAppearMs, 20)) << "T again did not make the truth of the moved camera";
    x.Key(XK_p);
    WaitTitle(w, {"MSAA 4 (got "}, {"truth 64", "paused"});
    Quit();
    EXPECT_EQ(DifferingPixels(a, CaptureMode("grid", "truth", n)), 0) << "T's truth is not frame " << n << "'s";
}

// E on a paused frame: the window shows the error map, exactly the heat colour of each pixel's
// error against the truth (black wherever the mode equals it) with the legend in the top right
// corner, and the title the figures that msaa-compare --json gives for that frame and mode; with
// the split, the title gives both sides'.
TEST_F(MeasureTest, ErrorMapAndTitleFiguresAreTheMeasureMsaaCompareGives) {
    if (!Offers("msaa4")) GTEST_SKIP() << "no MSAA 4 on this driver";
    Window w = Start({"-s", "0", "-S", "grid", "--mode", "msaa4"});
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    const int n = PausedFrame(WaitTitle(w, {"paused at frame "}));
    ASSERT_GT(n, 0);
    x.Key(XK_e);
    const std::string title = WaitTitle(w, {"MSAA 4 (got 4)  err ", " dB"});
    std::string mean, p99, psnr;
    ASSERT_TRUE(TitleFigures(title, &mean, &p99, &psnr)) << title;
    Image map = x.Capture(w);

    x.Key(XK_v);
    const std::string split = WaitTitle(w, {"  left err ", " | right err "});
    std::smatch s;
    ASSERT_TRUE(std::regex_search(split, s, std::regex(R"(left err ([0-9.]+), p99 (\d+), PSNR (inf|[0-9.]+) dB \| right err ([0-9.]+), p99 (\d+), PSNR (inf|[0-9.]+) dB)")))
        << split;
    // N puts MSAA 4 on the left too: both sides' figures are then the mode's; after a step both
    // are the next frame's.
    x.Key(XK_n);
    auto bothSides = [&](const std::string& t, std::string* pLeft, std::string* pRight) {
        std::smatch m;
        if (!std::regex_search(t, m, std::regex(R"(left err ([0-9.]+), p99 \d+, PSNR \S+ dB \| right err ([0-9.]+),)")))
            return false;
        *pLeft = m[1];
        *pRight = m[2];
        return true;
    };
    std::string left, right;
    EXPECT_TRUE(bothSides(WaitTitle(w, {"MSAA 4 (got 4) | MSAA 4 (got 4)", "left err "}), &left, &right));
    EXPECT_EQ(left, mean) << "the left side's figures are not its new mode's";
    EXPECT_EQ(right, mean);
    x.Key(XK_period);
    EXPECT_TRUE(bothSides(WaitTitle(w, {"paused at frame " + std::to_string(n + 1), "left err "}), &left, &right));
    EXPECT_NE(right, mean) << "the step left the figures as they were";
    EXPECT_EQ(left, right) << "the left side's figures are not the next frame's";
    x.Key(XK_e);
    WaitTitle(w, {"MSAA 4 (got 4) | MSAA 4"}, {"err "});
    Quit();

    RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--scene", "grid", "--frames", std::to_string(n), "--samples", "0",
                                                 "--json"}, dir.Path(), kRunMs);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, JsonFigures> json = ParseJson(r.out);
    ASSERT_TRUE(json.count("msaa4") && json.count("off")) << r.out;
    EXPECT_EQ(mean, json["msaa4"].mean);
    EXPECT_EQ(p99, json["msaa4"].p99);
    EXPECT_EQ(psnr, json["msaa4"].psnr);
    EXPECT_EQ(s[1].str(), json["off"].mean) << "the left side is off";
    EXPECT_EQ(s[2].str(), json["off"].p99);
    EXPECT_EQ(s[3].str(), json["off"].psnr);
    EXPECT_EQ(s[4].str(), mean);

    // The map against the mode's and the truth's own captures of frame n.
    const RgbPicture mode = ToPicture(CaptureMode("grid", "msaa4", n));
    const RgbPicture truth = ToPicture(CaptureMode("grid", "truth", n));
    const std::vector<unsigned char> errors = PixelErrors(mode, truth);
    ASSERT_EQ(errors.size(), static_cast<size_t>(map.width) * map.height);
    const int legendLeft = map.width - HeatLegendWidth(2), legendBottom = HeatLegendHeight(2);
    long wrong = 0, black = 0, equal = 0;
    for (int y = 0; y < map.height; ++y)
        for (int xx = 0; xx < map.width; ++xx) {
            if (xx >= legendLeft && y < legendBottom) continue;
            const int e = errors[static_cast<size_t>(y) * map.width + xx];
            const Rgb c = map.At(xx, y);
            const unsigned got = (unsigned(c.r) << 16) | (unsigned(c.g) << 8) | c.b;
            wrong += got != HeatColour(e);
            equal += e == 0;
            black += e == 0 && got == 0;
        }
    EXPECT_EQ(wrong, 0) << "map pixels that are not the heat colour of their error";
    EXPECT_GT(equal, 100000) << "the mode equals the truth almost nowhere: the case proves little";
    EXPECT_EQ(black, equal) << "where the mode equals the truth the map is black";
    long legend = 0;
    for (int y = 0; y < legendBottom; ++y)
        for (int xx = legendLeft; xx < map.width; ++xx) legend += map.At(xx, y).r == 0xF0 && map.At(xx, y).g == 0xF0;
    EXPECT_GT(legend, 50) << "no scale written in the legend";
    if (HasFailure()) Shot(map, "map");
}

// On a multisample window the frame is resolved before it is read back and measured: E on the
// window's own mode gives the figures that msaa-compare --json gives for the window mode of a
// window of as many samples.
TEST_F(MeasureTest, ErrorMapOnAMultisampleWindowMeasuresTheResolvedFrame) {
    Window w = Start({"-s", "4", "-S", "grid"});
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    const int n = PausedFrame(WaitTitle(w, {"paused at frame "}));
    ASSERT_GT(n, 0);
    x.Key(XK_e);
    const std::string title = WaitTitle(w, {"  err ", " dB"});
    std::string mean, p99, psnr;
    ASSERT_TRUE(TitleFigures(title, &mean, &p99, &psnr)) << title;
    Quit();
    const std::string said = run.StdOut();
    if (said.find("sample buffers 1") == std::string::npos) GTEST_SKIP() << "no multisample window here: " << said;

    RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--scene", "grid", "--frames", std::to_string(n), "--samples", "4",
                                                 "--json"}, dir.Path(), kRunMs);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, JsonFigures> json = ParseJson(r.out);
    ASSERT_TRUE(json.count("window")) << r.out;
    EXPECT_EQ(mean, json["window"].mean);
    EXPECT_EQ(p99, json["window"].p99);
    EXPECT_EQ(psnr, json["window"].psnr);
    EXPECT_NE(json["window"].mean, json["off"].mean) << "the window is not multisampled";
}

// A driver without framebuffer objects: on a single-sample window the error map reads the
// window as it is and gives its figures; a multisample window cannot be read resolved, and
// standard error says so once while the frame goes on being shown.
TEST_F(MeasureTest, WithoutFramebufferObjectsTheErrorMapOfAMultisampleWindowSaysWhyOnce) {
    const std::vector<std::pair<std::string, std::string>> env = {
        {"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object"}};
    for (const char* samples : {"0", "4"}) {
        SCOPED_TRACE(std::string("samples ") + samples);
        ASSERT_TRUE(run.Start(VIEWER_BINARY, {"-s", samples, "-S", "grid"}, dir.Path(), env)) << run.Error();
        Window w = WaitProgramWindow(run.Pid(), [&] { return run.StdErr(); });
        ASSERT_NE(w, 0u);
        x.Key(XK_p);
        WaitTitle(w, {"paused at frame "});
        x.Key(XK_e);
        const std::string why = "the error map cannot read the frame back";
        if (std::string(samples) == "0") {
            WaitTitle(w, {"  err ", " dB"});
        } else {
            EXPECT_TRUE(xdriver::WaitUntil([&] { return run.StdErr().find(why) != std::string::npos; }, kRunMs))
                << run.StdErr();
            for (int i = 0; i < 3; ++i) {
                const int n = PausedFrame(x.Title(w));
                x.Key(XK_period);
                WaitTitle(w, {"paused at frame " + std::to_string(n + 1)});
            }
        }
        Quit();
        const std::string err = run.StdErr();
        const size_t first = err.find(why);
        if (std::string(samples) == "0") {
            EXPECT_EQ(first, std::string::npos) << err;
        } else {
            EXPECT_NE(first, std::string::npos) << err;
            EXPECT_EQ(err.find(why, first + 1), std::string::npos) << "said more than once: " << err;
        }
    }
}

// The error map of a held frame follows what changes its picture besides the camera: F fits the
// model, and the map is then measured against the truth of the fitted model. A truth left over
// from before would differ from the frame wherever the model moved: large errors there, where
// the mode's own are only along edges.
TEST_F(MeasureTest, ErrorMapFollowsTheModelsFit) {
    if (!Offers("msaa4")) GTEST_SKIP() << "no MSAA 4 on this driver";
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    Window w = Start({"-s", "0", "-S", "model", "--mode", "msaa4"});
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    ASSERT_GT(PausedFrame(WaitTitle(w, {"paused at frame "})), 0);
    x.Key(XK_e);
    WaitTitle(w, {"  err ", " dB"});
    std::map<unsigned, int> levelOf;
    for (int e = 255; e >= 0; --e) levelOf[HeatColour(e)] = e;
    // The map's pixels of an error of 64 levels and more, the legend left out.
    auto large = [&](const Image& img) {
        const int legendLeft = img.width - HeatLegendWidth(2), legendBottom = HeatLegendHeight(2);
        long n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int xx = 0; xx < img.width; ++xx) {
                if (xx >= legendLeft && y < legendBottom) continue;
                const Rgb c = img.At(xx, y);
                const auto it = levelOf.find((unsigned(c.r) << 16) | (unsigned(c.g) << 8) | c.b);
                n += it != levelOf.end() && it->second >= 64;
            }
        return n;
    };
    const Image before = x.Capture(w);
    const long largeBefore = large(before);
    x.Key(XK_f);
    Image after;
    EXPECT_TRUE(xdriver::WaitUntil([&] {
        after = x.Capture(w);
        return DifferingPixels(before, after) > 1000;
    }, kAppearMs, 20)) << "F changed nothing on the map";
    const long largeAfter = large(after);
    EXPECT_LT(largeAfter, 2 * largeBefore + 1000)
        << "the map measures the fitted model against the old truth: " << largeBefore << " pixels of large errors before F, "
        << largeAfter << " after";
    if (HasFailure()) {
        Shot(before, "fit-before");
        Shot(after, "fit-after");
    }
    Quit();
}

// S marks in the lens, in every magnified pixel, the sample positions that --list-formats prints
// for the mode's framebuffer (one at the centre for off); each lies inside the pixel.
TEST_F(MeasureTest, SampleDotsInTheLensAreTheListedPositions) {
    const std::string listing = Listing();
    ASSERT_NE(listing.find("sample positions (x right and y up from the pixel's lower left corner, 0 to 1):"),
              std::string::npos) << listing;
    std::smatch m;
    if (!std::regex_search(listing, m, std::regex(R"(\n  framebuffer 4 samples \(got 4\): ([^\n]*)\n)")))
        GTEST_SKIP() << "no 4-sample framebuffer here";
    std::vector<SamplePoint> listed;
    const std::string line = m[1];
    static const std::regex point(R"(\(([0-9.]+), ([0-9.]+)\))");
    for (std::sregex_iterator it(line.begin(), line.end(), point), end; it != end; ++it)
        listed.push_back({std::stof((*it)[1]), std::stof((*it)[2])});
    ASSERT_EQ(listed.size(), 4u) << line;
    for (const SamplePoint& p : listed) EXPECT_TRUE(p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1) << line;

    struct Case {
        const char* mode;
        std::vector<SamplePoint> positions;
    } cases[] = {{"msaa4", listed}, {"off", {{0.5f, 0.5f}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Window w = Start({"-s", "0", "-S", "grid", "--mode", c.mode});
        ASSERT_NE(w, 0u);
        x.Key(XK_p);
        x.MoveIn(w, 200, 200);
        x.Key(XK_z);
        x.Key(XK_s);
        WaitTitle(w, {"sample dots", "paused at frame"});
        int left = 0, top = 0;
        LensPlacement(1024, 768, 200, 200, &left, &top);
        // Where each dot belongs in a magnified pixel, counted from its top left corner: the
        // positions count y up from the pixel's bottom, the picture's rows run down.
        std::set<std::pair<int, int>> expected;
        for (const SamplePoint& p : c.positions)
            expected.insert({static_cast<int>(p.x * kLensZoom), kLensZoom - 1 - static_cast<int>(p.y * kLensZoom)});
        ASSERT_EQ(expected.size(), c.positions.size()) << "two samples in one lens pixel";
        long misplaced = 0, missing = 0;
        auto dotsRight = [&](const Image& img) {
            misplaced = missing = 0;
            for (int j = 0; j < kLensSourcePixels; ++j)
                for (int i = 0; i < kLensSourcePixels; ++i)
                    for (int dy = 0; dy < kLensZoom; ++dy)
                        for (int dx = 0; dx < kLensZoom; ++dx) {
                            const Rgb p = img.At(left + i * kLensZoom + dx, top + j * kLensZoom + dy);
                            const bool dot = p.r == 0xFF && p.g == 0 && p.b == 0xFF;
                            const bool wanted = expected.count({dx, dy}) > 0;
                            misplaced += dot && !wanted;
                            missing += wanted && !dot;
                        }
            return misplaced == 0 && missing == 0;
        };
        Image img;
        xdriver::WaitUntil([&] {
            img = x.Capture(w);
            return dotsRight(img);
        }, kAppearMs, 20);
        EXPECT_EQ(misplaced, 0) << "dots where no sample lies";
        EXPECT_EQ(missing, 0) << "samples without their dot";
        if (HasFailure()) Shot(img, std::string("dots-") + c.mode);
        x.Key(XK_s);
        WaitTitle(w, {"paused at frame"}, {"sample dots"});
        long dots = 0;
        xdriver::WaitUntil([&] {
            img = x.Capture(w);
            dots = 0;
            for (int y = top; y < top + kLensSourcePixels * kLensZoom; ++y)
                for (int xx = left; xx < left + kLensSourcePixels * kLensZoom; ++xx) {
                    const Rgb p = img.At(xx, y);
                    dots += p.r == 0xFF && p.g == 0 && p.b == 0xFF;
                }
            return dots == 0;
        }, kAppearMs, 20);
        EXPECT_EQ(dots, 0) << "S again leaves dots in the lens";
        Quit();
    }
}

// On the grid, the model scene and the checker-textured box, off has the largest error, MSAA 4 a
// smaller one, sample shading no larger (strictly smaller where textures alias inside faces), and
// the truth none at all.
TEST_F(MeasureTest, OrderOfQualityOnBothScenesAndTheCheckerFixture) {
    if (!Offers("msaa4") || !Offers("ssaa4")) GTEST_SKIP() << "no MSAA 4 and SSAA 4 on this driver";
    struct Case {
        const char* name;
        const char* scene;
        bool checker;
        bool ssaaStrictlyBetter;
        // On the quad grid (flat shaded gradients, no texture) both draw the same coverage with
        // the same samples and resolve, and differ only in where each covered sample's colour
        // is taken: at the pixel's centre for every sample, or at the sample itself, each
        // rounded to 8 bits before the resolve. That moves no pixel by more than 2 levels
        // (checked below on the pictures themselves), and which of the two lands nearer the
        // truth is a toss-up from pixel to pixel: the mean errors at frames 1, 100, 200 and
        // 300 are 17.745 / 17.766, 15.955 / 15.963, 18.697 / 18.665 and 18.651 / 18.683
        // (MSAA 4 / SSAA 4), SSAA 4 nearer at 1169, 1780, 3356 and 1828 aliased pixels,
        // farther at 1443, 1886, 2725 and 2315. Sample shading has nothing to improve there,
        // so it may only be as good, to within this many levels of the mean.
        double ssaaAllowance;
    } cases[] = {
        {"grid", "grid", false, false, 0.1},
        {"model scene", "model", false, true, 0.0},
        {"checker box", "model", true, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir work("msaaviewer-order");
        if (c.checker) {
            WriteCheckerScene(work.Path());
        } else {
            ASSERT_TRUE(CopyDemoScene(work.Path()));
        }
        RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--scene", c.scene, "--frames", "200", "--samples", "0", "--json"},
                               work.Path(), kRunMs);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, JsonFigures> json = ParseJson(r.out);
        ASSERT_TRUE(json.count("truth") && json.count("off") && json.count("msaa4") && json.count("ssaa4")) << r.out;
        std::printf("%s: off %s, MSAA 4 %s, SSAA 4 %s\n", c.name, json["off"].mean.c_str(), json["msaa4"].mean.c_str(),
                    json["ssaa4"].mean.c_str());
        EXPECT_EQ(json["truth"].maxError, "0") << "the truth against itself";
        EXPECT_EQ(json["truth"].psnr, "inf");
        const double off = std::stod(json["off"].mean), msaa = std::stod(json["msaa4"].mean),
                     ssaa = std::stod(json["ssaa4"].mean);
        EXPECT_GT(off, msaa) << r.out;
        EXPECT_GT(std::stod(json["msaa4"].psnr), std::stod(json["off"].psnr)) << r.out;
        if (c.ssaaStrictlyBetter) {
            EXPECT_LT(ssaa, msaa) << r.out;
        } else {
            EXPECT_LE(ssaa, msaa + c.ssaaAllowance) << r.out;
            // The same coverage: a mode drawn with other samples, other positions or another
            // resolve moves the quads' edges against the black background by a quarter of
            // their colour or more (over 20 levels); the colour taken per sample, by 2 here (4 at
            // most is allowed).
            ScratchDir shots("msaaviewer-order-shots");
            auto capture = [&](const std::string& mode) {
                const std::string path = shots / (mode + ".png");
                RunResult run = RunToEnd(VIEWER_BINARY, {"-s", "0", "-S", c.scene, "--mode", mode, "-f", "200", "-c", path},
                                         work.Path(), kRunMs);
                EXPECT_EQ(run.exitCode, 0) << run.err;
                return ToPicture(LoadPng(path));
            };
            const std::vector<unsigned char> apart = PixelErrors(capture("msaa4"), capture("ssaa4"));
            ASSERT_FALSE(apart.empty());
            const int nWidest = *std::max_element(apart.begin(), apart.end());
            EXPECT_LE(nWidest, 4) << "MSAA 4 and SSAA 4 do not cover the same samples";
            EXPECT_GT(std::count_if(apart.begin(), apart.end(), [](unsigned char d) { return d > 0; }), 1000)
                << "sample shading changed nothing: is it on?";
        }
    }
}

}  // namespace
}  // namespace e2e
