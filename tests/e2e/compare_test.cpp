// Comparing antialiasing in the running viewer as a user does it: M and Shift+M walk the modes
// that --list-formats names, V splits the window and the middle button drags the divider, Z
// shows the lens, P pauses and '.' steps, F12 and --capture agree on the paused frame, and the
// mode options fail as they should. Pictures are read from the screen and measured.
// gtest comes before the X headers, whose macros (None, Bool) clash with its names.
#include "e2e_common.h"
#include "run_program.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/picture_test_images.h"
#include "support/writer3ds.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const int kRunMs = 120000;

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A rectangle of a picture as a picture of its own (clipped).
Image Crop(const Image& img, int x0, int y0, int w, int h) {
    Image out;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    w = std::min(w, img.width - x0);
    h = std::min(h, img.height - y0);
    if (w <= 0 || h <= 0) return out;
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(&img.rgb[(static_cast<size_t>(y0 + y) * img.width + x0) * 3], static_cast<size_t>(w) * 3,
                    &out.rgb[static_cast<size_t>(y) * w * 3]);
    return out;
}

bool SameRgb(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// "msaa4" -> "MSAA 4 (got N)" prefix "MSAA 4 (got "; the text the title ends with otherwise.
std::string TitleWordOf(const std::string& word) {
    if (word == "window") return "";
    if (word == "off") return "off";
    if (word == "fxaa") return "FXAA";
    std::string kind = word.substr(0, 4);
    std::transform(kind.begin(), kind.end(), kind.begin(), ::toupper);
    return kind + " " + word.substr(4) + " (got ";
}

// Pixels of b that differ from a although a's 3 x 3 neighbourhood is flat (no channel of a
// neighbour more than 3 levels from the pixel's: one colour, or a smooth gradient), the flat
// pixels that are not black, and pixels that differ at all.
void CompareFlat(const Image& a, const Image& b, long* pFlatChanged, long* pFlatLit, long* pChanged) {
    *pFlatChanged = *pFlatLit = *pChanged = 0;
    for (int y = 1; y + 1 < a.height; ++y)
        for (int x = 1; x + 1 < a.width; ++x) {
            const Rgb c = a.At(x, y);
            const bool changed = !SameRgb(c, b.At(x, y));
            if (changed) ++*pChanged;
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx) {
                    const Rgb n = a.At(x + dx, y + dy);
                    flat = std::abs(n.r - c.r) <= 3 && std::abs(n.g - c.g) <= 3 && std::abs(n.b - c.b) <= 3;
                }
            if (flat && Intensity(c) > 60) ++*pFlatLit;
            if (flat && changed) ++*pFlatChanged;
        }
}

class CompareTest : public ViewerTest {
protected:
    RunResult Viewer(const std::vector<std::string>& args, const std::string& workDir) {
        RunResult r = RunToEnd(VIEWER_BINARY, args, workDir, kRunMs);
        if (r.exitCode == -1) ADD_FAILURE() << "the viewer did not end: " << r.err;
        return r;
    }
    std::vector<std::string> Modes() {
        RunResult r = Viewer({"--list-formats"}, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ListedModes(r.out);
    }
    // The first MSAA mode's word of the list ("msaa4" where offered).
    static std::string FirstMsaa(const std::vector<std::string>& modes) {
        if (std::find(modes.begin(), modes.end(), "msaa4") != modes.end()) return "msaa4";
        for (const std::string& w : modes)
            if (w.rfind("msaa", 0) == 0) return w;
        return "";
    }
    // Starts the viewer with these arguments (no dialog: they name the samples and the scene)
    // and waits for its window, its first picture and the keyboard.
    Window Start(const std::vector<std::string>& args, const std::string& workDir) {
        if (!run.Start(VIEWER_BINARY, args, workDir)) {
            ADD_FAILURE() << run.Error();
            return 0;
        }
        return WaitProgramWindow(run.Pid(), [&] { return run.StdErr(); });
    }
    // Waits for the title to end with text (a frame showing it has then been presented).
    bool WaitTitleEnds(Window w, const std::string& text) {
        std::string last;
        bool ok = x.WaitForTitle(w, [&](const std::string& t) { return EndsWith(t, text); }, kAppearMs, &last);
        EXPECT_TRUE(ok) << "title '" << last << "' does not end with '" << text << "'";
        return ok;
    }
    bool WaitTitleHas(Window w, const std::string& text) {
        std::string last;
        bool ok = x.WaitForTitle(w, [&](const std::string& t) { return t.find(text) != std::string::npos; },
                                 kAppearMs, &last);
        EXPECT_TRUE(ok) << "title '" << last << "' does not hold '" << text << "'";
        return ok;
    }
    // The picture once a condition on it holds (the last one read when it never does).
    Image CaptureWhen(Window w, const std::function<bool(const Image&)>& cond) {
        Image img;
        xdriver::WaitUntil([&] {
            img = x.Capture(w);
            return !img.Empty() && cond(img);
        }, kAppearMs, 20);
        return img;
    }
    void Quit(Window w) {
        x.Key(XK_Escape);
        int code = -1;
        EXPECT_TRUE(run.WaitExit(kRunMs, &code)) << "the viewer did not end";
        EXPECT_EQ(code, 0) << run.StdErr();
        (void)w;
    }

    ScratchDir dir{"msaaviewer-compare"};
    ProgramRun run;
};

// M walks through exactly the modes --list-formats names, each named in the title, and wraps
// to the window's own format; Shift+M goes back. On the paused grid, off has no partly covered
// edge pixels and MSAA has them; FXAA blends the edges that off leaves hard and leaves every
// flat pixel as it is.
TEST_F(CompareTest, MWalksTheListedModesAndEachShowsWhatItIs) {
    const std::vector<std::string> modes = Modes();
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[0], "window");
    EXPECT_EQ(modes[1], "off");
    Window w = Start({"-s", "0", "-S", "grid"}, dir.Path());
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    ASSERT_TRUE(WaitTitleHas(w, "  paused at frame "));
    Image off, fxaa, msaa;
    const std::string msaaWord = FirstMsaa(modes);
    for (size_t i = 1; i <= modes.size(); ++i) {
        const std::string word = modes[i % modes.size()];
        SCOPED_TRACE(word);
        x.Key(XK_m);
        std::string last;
        ASSERT_TRUE(x.WaitForTitle(w, [&](const std::string& t) {
            const size_t at = t.find("  paused at frame ");
            const std::string before = t.substr(0, at);
            if (word == "window") return EndsWith(before, "FPS:" + before.substr(before.rfind(':') + 1));
            const std::string expected = TitleWordOf(word);
            const size_t p = before.rfind("  ");
            return p != std::string::npos && before.compare(p + 2, expected.size(), expected) == 0;
        }, kAppearMs, &last)) << last;
        Image img = x.Capture(w);
        if (word == "off") off = img;
        if (word == "fxaa") fxaa = img;
        if (word == msaaWord) msaa = img;
    }
    ASSERT_FALSE(off.Empty());
    EdgeStats eOff = MeasureEdges(off);
    EXPECT_GT(eOff.transitions, 200);
    EXPECT_EQ(eOff.partial, 0) << "partly covered pixels in off";
    if (!msaa.Empty()) {
        EdgeStats e = MeasureEdges(msaa);
        EXPECT_GT(e.Fraction(), 0.3) << msaaWord << ": " << e.partial << " of " << e.transitions;
    }
    if (!fxaa.Empty()) {
        long flatChanged = 0, flatLit = 0, changed = 0;
        CompareFlat(off, fxaa, &flatChanged, &flatLit, &changed);
        EXPECT_GT(flatLit, 1000) << "the quads' smooth interiors are not found";
        EXPECT_EQ(flatChanged, 0) << "FXAA changed flat pixels";
        EXPECT_GT(changed, 1000) << "FXAA left the edges as off has them";
        EXPECT_GT(MeasureEdges(fxaa).partial, eOff.partial + 100) << "FXAA made no blended edge pixels";
    }
    // Shift+M from the window's format goes to the last mode.
    x.Key(XK_m, true);
    const std::string lastTitle = TitleWordOf(modes.back());
    EXPECT_TRUE(WaitTitleHas(w, "  " + lastTitle));
    if (HasFailure()) {
        Shot(off, "off");
        if (!fxaa.Empty()) Shot(fxaa, "fxaa");
        if (!msaa.Empty()) Shot(msaa, "msaa");
    }
    Quit(w);
}

// V splits the window: the left half counts as off, the right half as MSAA; a middle-button drag
// moves the divider, and the columns it passed over then count as MSAA too.
TEST_F(CompareTest, SplitShowsTwoModesAndTheMiddleButtonDragsTheDivider) {
    const std::string msaa = FirstMsaa(Modes());
    if (msaa.empty()) GTEST_SKIP() << "the driver offers no multisample framebuffers";
    Window w = Start({"-s", "0", "-S", "grid", "--mode", msaa}, dir.Path());
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    x.Key(XK_v);
    ASSERT_TRUE(WaitTitleHas(w, "  off | " + TitleWordOf(msaa)));
    ASSERT_TRUE(WaitTitleHas(w, "paused at frame"));
    Image img = x.Capture(w);
    ASSERT_EQ(img.width, 1024);
    EdgeStats left = MeasureEdges(Crop(img, 0, 0, 500, img.height));
    EdgeStats right = MeasureEdges(Crop(img, 524, 0, 500, img.height));
    EXPECT_GT(left.transitions, 100);
    EXPECT_EQ(left.partial, 0) << "the left side is not off";
    EXPECT_GT(right.Fraction(), 0.3) << "the right side is not " << msaa;

    // Drag the divider from the middle to x = 200.
    x.MoveIn(w, 512, 400);
    x.ButtonDown(2);
    for (int px = 480; px >= 200; px -= 40) x.MoveIn(w, px, 400);
    x.MoveIn(w, 200, 400);
    x.ButtonUp(2);
    auto moved = [&](const Image& p) {
        EdgeStats l = MeasureEdges(Crop(p, 0, 0, 190, p.height));
        EdgeStats m = MeasureEdges(Crop(p, 212, 0, 290, p.height));
        return l.partial == 0 && m.transitions > 30 && m.Fraction() > 0.3;
    };
    Image after = CaptureWhen(w, moved);
    EXPECT_TRUE(moved(after)) << "the divider is not at x = 200 on the picture";
    if (HasFailure()) {
        Shot(img, "split");
        Shot(after, "dragged");
    }
    Quit(w);
}

// The split view is its two modes side by side: left of the divider the capture of the left
// mode alone, right of it that of the right mode alone, the divider's column mid grey; on a
// single-sample and on a multisample window, on both scenes. The left side and a side drawn
// straight into the window are equal pixel for pixel; a right side drawn into a framebuffer of
// its own width starts its viewport left of it, and the renderer's interpolation then rounds a
// few colours by one level and may turn an odd edge sample the other way.
TEST_F(CompareTest, SplitShowsEachSideExactlyAsItsModeAlone) {
    const std::string msaa = FirstMsaa(Modes());
    if (msaa.empty()) GTEST_SKIP() << "the driver offers no multisample framebuffers";
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    struct Case {
        const char* samples;
        const char* scene;
    } cases[] = {{"0", "grid"}, {"4", "grid"}, {"4", "model"}, {"0", "model"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("-s ") + c.samples + " -S " + c.scene);
        auto capture = [&](std::vector<std::string> args, const std::string& name) {
            const fs::path png = dir / (name + "-" + c.samples + "-" + c.scene + ".png");
            std::vector<std::string> all = {"-s", c.samples, "-S", c.scene, "-f", "7", "-c", png.string()};
            all.insert(all.end(), args.begin(), args.end());
            RunResult r = Viewer(all, dir.Path());
            EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
            return LoadPng(png);
        };
        const Image split = capture({"--mode", msaa, "--split", "off"}, "split");
        const Image off = capture({"--mode", "off"}, "off");
        const Image right = capture({"--mode", msaa}, "right");
        ASSERT_FALSE(split.Empty() || off.Empty() || right.Empty());
        ASSERT_EQ(split.width, off.width);
        const int divider = split.width / 2;
        auto apart = [](Rgb a, Rgb b) {
            return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        };
        int leftDiffers = 0, rightDiffers = 0, rightFar = 0, notGrey = 0, leftEdges = 0;
        for (int y = 0; y < split.height; ++y) {
            for (int x = 0; x < divider; ++x) {
                if (!SameRgb(split.At(x, y), off.At(x, y))) ++leftDiffers;
                if (x > 0 && !SameRgb(off.At(x, y), off.At(x - 1, y))) ++leftEdges;
            }
            for (int x = divider + 1; x < split.width; ++x) {
                const int d = apart(split.At(x, y), right.At(x, y));
                if (d > 0) ++rightDiffers;
                if (d > 1) ++rightFar;
            }
            const Rgb d = split.At(divider, y);
            if (std::abs(d.r - 128) > 1 || std::abs(d.g - 128) > 1 || std::abs(d.b - 128) > 1) ++notGrey;
        }
        EXPECT_GT(leftEdges, 200) << "the left side shows too little to tell";
        EXPECT_EQ(leftDiffers, 0) << "left of the divider is not the off picture";
        const bool bRightDirect = std::string(c.samples) == "4" && msaa == "msaa4";  // drawn into the window
        const int pixels = (split.width - divider - 1) * split.height;
        if (bRightDirect) {
            EXPECT_EQ(rightDiffers, 0) << "right of the divider is not the " << msaa << " picture";
        } else {
            EXPECT_LE(rightDiffers, pixels / 1000) << "right of the divider is not the " << msaa << " picture";
            EXPECT_LE(rightFar, 20) << "right of the divider is not the " << msaa << " picture";
        }
        EXPECT_EQ(notGrey, 0) << "the divider's column is not mid grey";
        if (HasFailure()) {
            Shot(split, std::string("split-") + c.samples + "-" + c.scene);
            Shot(off, std::string("off-") + c.samples + "-" + c.scene);
            Shot(right, std::string("right-") + c.samples + "-" + c.scene);
        }
    }
}

// Z shows the lens: 32 x 32 pixels under the pointer, each an 8 x 8 block of its colour (less the
// faint grid on the block's first row and column), framed in dark grey, in the corner away from
// the pointer, on a multisample window whose resolved pixels it shows; it follows the pointer to the other corner.
TEST_F(CompareTest, LensMagnifiesThePixelsUnderThePointer) {
    Window w = Start({"-s", "4", "-S", "grid"}, dir.Path());
    ASSERT_NE(w, 0u);
    x.Key(XK_p);
    ASSERT_TRUE(WaitTitleHas(w, "paused at frame"));
    // Where the pointer goes: in the top-left and in the bottom-right quarter, the place whose
    // 32 x 32 square holds the most colours (an edge of the grid's quads).
    const Image first = x.Capture(w);
    auto busiest = [&](int x0, int y0) {
        int best = -1, bx = x0, by = y0;
        for (int y = y0; y < y0 + 300; y += 20)
            for (int xx = x0; xx < x0 + 400; xx += 20) {
                std::vector<Rgb> seen;
                for (int j = 0; j < 32; j += 2)
                    for (int i = 0; i < 32; i += 2) {
                        const Rgb c = first.At(xx - 16 + i, y - 16 + j);
                        if (std::none_of(seen.begin(), seen.end(), [&](Rgb s) { return SameRgb(s, c); }))
                            seen.push_back(c);
                    }
                if (static_cast<int>(seen.size()) > best) {
                    best = static_cast<int>(seen.size());
                    bx = xx;
                    by = y;
                }
            }
        return std::make_pair(bx, by);
    };
    struct Case {
        int px, py;  // the pointer, client pixels
    } cases[] = {{busiest(40, 40).first, busiest(40, 40).second}, {busiest(560, 420).first, busiest(560, 420).second}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        x.Key(XK_z);  // on for the first case; the second turns it off and on again below
        if (&c != &cases[0]) x.Key(XK_z);
        x.MoveIn(w, c.px, c.py);
        const int size = 256;
        const int left = c.px < 512 ? 1024 - 8 - size : 8, top = c.py < 384 ? 768 - 8 - size : 8;
        const int srcLeft = c.px - 16, srcTop = c.py - 16;
        int mismatches = 0, colours = 0, badGrid = 0, badFrame = 0;
        // The grid lightens a block's first row and column (but the outer ones) by a fifth
        // towards white; the frame is two pixels of dark grey all round.
        auto lightened = [](Rgb s, Rgb g) {
            auto near = [](int c, int got) { return std::abs(got - (c * 4 + 255) / 5) <= 2; };
            return near(s.r, g.r) && near(s.g, g.g) && near(s.b, g.b);
        };
        auto matches = [&](const Image& img) {
            mismatches = badGrid = badFrame = 0;
            std::vector<Rgb> seen;
            for (int j = 0; j < 32; ++j)
                for (int i = 0; i < 32; ++i) {
                    const Rgb src = img.At(srcLeft + i, srcTop + j);
                    if (std::none_of(seen.begin(), seen.end(), [&](Rgb s) { return SameRgb(s, src); }))
                        seen.push_back(src);
                    for (int dy = 1; dy < 8; ++dy)
                        for (int dx = 1; dx < 8; ++dx)
                            if (!SameRgb(img.At(left + 8 * i + dx, top + 8 * j + dy), src)) ++mismatches;
                    if (i > 0 && !lightened(src, img.At(left + 8 * i, top + 8 * j + 4))) ++badGrid;
                    if (j > 0 && !lightened(src, img.At(left + 8 * i + 4, top + 8 * j))) ++badGrid;
                }
            const Rgb grey{64, 64, 64};
            for (int k = -2; k < size + 2; k += 3)
                for (int d : {1, 2}) {
                    for (const Rgb c : {img.At(left - d, top + k), img.At(left + size - 1 + d, top + k),
                                        img.At(left + k, top - d), img.At(left + k, top + size - 1 + d)})
                        if (!SameRgb(c, grey)) ++badFrame;
                }
            colours = static_cast<int>(seen.size());
            return mismatches == 0 && badGrid == 0 && badFrame == 0;
        };
        Image img = CaptureWhen(w, matches);
        EXPECT_EQ(mismatches, 0) << "lens blocks that differ from the pixels under the pointer";
        EXPECT_EQ(badGrid, 0) << "grid lines that are not their block's colour lightened by a fifth";
        EXPECT_EQ(badFrame, 0) << "frame pixels that are not dark grey";
        EXPECT_GT(colours, 4) << "the pointer is not over an edge: the case proves little";
        if (HasFailure()) Shot(img, "lens");
    }
    Quit(w);
}

// P freezes everything: two pictures a second apart are equal. '.' draws exactly the next frame
// (the title counts it), and F12 then saves the picture that --capture --frames N+1 makes in the
// same mode.
TEST_F(CompareTest, PauseHoldsTheFrameAndStepDrawsTheNextOneAsCaptureDoes) {
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    fs::create_directories(dir / "pictures");
    const std::string msaa = FirstMsaa(Modes());
    const std::string mode = msaa.empty() ? "off" : msaa;
    if (!run.Start(VIEWER_BINARY, {"-s", "0", "-S", "model", "--mode", mode}, dir.Path(),
                   {{"XDG_PICTURES_DIR", dir / "pictures"}})) {
        FAIL() << run.Error();
    }
    Window w = 0;
    ASSERT_TRUE(xdriver::WaitUntil([&] {
        for (Window t : x.TitledWindows())
            if (x.IsMapped(t) && x.WindowPid(t) == run.Pid()) w = t;
        return w != 0;
    }, kAppearMs));
    ASSERT_TRUE(x.WaitForKeys(w, kAppearMs));
    CaptureDrawn(w);
    x.Key(XK_p);
    std::string title;
    ASSERT_TRUE(x.WaitForTitle(w, [](const std::string& t) { return t.find("paused at frame ") != std::string::npos; },
                               kAppearMs, &title));
    const int n = std::stoi(title.substr(title.find("paused at frame ") + 16));
    Image a = x.Capture(w);
    const Time since = x.ServerTime();
    ASSERT_TRUE(x.WaitServerTimePast(since, 1000, kAppearMs));
    Image b = x.Capture(w);
    EXPECT_EQ(DifferingPixels(a, b), 0) << "the paused picture changed within a second";

    x.Key(XK_period);
    ASSERT_TRUE(WaitTitleEnds(w, "paused at frame " + std::to_string(n + 1)));
    Image stepped = x.Capture(w);
    EXPECT_GT(DifferingPixels(a, stepped), 100) << "'.' drew no new frame";
    x.Key(XK_F12);
    std::smatch m;
    std::string out;
    static const std::regex re(R"(screenshot: (\S+) \(frame (\d+)\))");
    ASSERT_TRUE(xdriver::WaitUntil([&] {
        out = run.StdOut();
        return std::regex_search(out, m, re);
    }, kAppearMs)) << out << run.StdErr();
    const std::string shotPath = m[1];
    std::smatch got;
    if (!msaa.empty() && std::regex_search(title, got, std::regex(R"(\(got (\d+)\))"))) {
        EXPECT_NE(fs::path(shotPath).filename().string().find("-" + got[1].str() + "x"), std::string::npos)
            << "the name does not tell the mode's samples: " << shotPath;
    }
    Quit(w);

    Image shot = LoadPng(shotPath);
    RunResult r = Viewer({"-s", "0", "-S", "model", "--mode", mode, "--capture", dir / "n1.png", "--frames",
                          std::to_string(n + 1)},
                         dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image capture = LoadPng(dir / "n1.png");
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(DifferingPixels(shot, capture), 0) << "F12 of paused frame " << n + 1 << " is not its capture";
    EXPECT_EQ(DifferingPixels(stepped, capture), 0) << "the window after '.' is not frame " << n + 1;
    if (HasFailure()) {
        Shot(shot, "shot");
        Shot(capture, "capture");
        Shot(stepped, "stepped");
    }
}

// A driver without framebuffer objects (Mesa told to hide them): the list holds window and off
// only, M switches between the two, off really draws without multisampling on a multisample
// window, and standard error says why once.
TEST_F(CompareTest, WithoutFramebufferObjectsMSwitchesBetweenWindowAndOff) {
    const std::vector<std::pair<std::string, std::string>> env = {
        {"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object"}};
    RunResult list = RunToEnd(VIEWER_BINARY, {"--list-formats"}, dir.Path(), kRunMs, env);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\nframebuffer sample counts: none (no framebuffer objects)\n"), std::string::npos)
        << list.out;
    EXPECT_EQ(ListedModes(list.out), (std::vector<std::string>{"window", "off"})) << list.out;

    ASSERT_TRUE(run.Start(VIEWER_BINARY, {"-s", "4", "-S", "grid"}, dir.Path(), env)) << run.Error();
    Window w = 0;
    ASSERT_TRUE(xdriver::WaitUntil([&] {
        for (Window t : x.TitledWindows())
            if (x.IsMapped(t) && x.WindowPid(t) == run.Pid()) w = t;
        return w != 0;
    }, kAppearMs)) << run.StdErr();
    ASSERT_TRUE(x.WaitForKeys(w, kAppearMs));
    CaptureDrawn(w);
    x.Key(XK_p);
    ASSERT_TRUE(WaitTitleHas(w, "paused at frame"));
    const Image own = x.Capture(w);
    x.Key(XK_m);
    ASSERT_TRUE(WaitTitleHas(w, "  off  paused"));
    const Image off = x.Capture(w);
    x.Key(XK_m);
    ASSERT_TRUE(x.WaitForTitle(w, [](const std::string& t) { return t.find("  off") == std::string::npos; },
                               kAppearMs));
    x.Key(XK_m);
    ASSERT_TRUE(WaitTitleHas(w, "  off  paused"));
    Quit(w);
    EXPECT_GT(MeasureEdges(own).Fraction(), 0.3) << "the 4-sample window shows no multisampling";
    EXPECT_EQ(MeasureEdges(off).partial, 0) << "off still multisamples";
    const std::string err = run.StdErr();
    const std::string why = "no framebuffer objects";
    const size_t first = err.find(why);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(why, first + 1), std::string::npos) << "said more than once: " << err;
}

// --list-formats names the framebuffer counts, sample shading and the modes; --mode and --split
// take the modes named there, a mode of the wrong form is a bad option and one the driver lacks
// is an error naming the modes it has; both end with status 2.
TEST_F(CompareTest, ModeOptionsTheirErrorsAndExitStatuses) {
    RunResult list = Viewer({"--list-formats"}, dir.Path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\nframebuffer sample counts: "), std::string::npos) << list.out;
    EXPECT_TRUE(list.out.find("\nsample shading: yes\n") != std::string::npos ||
                list.out.find("\nsample shading: no\n") != std::string::npos) << list.out;
    const std::vector<std::string> modes = ListedModes(list.out);
    ASSERT_GE(modes.size(), 2u);
    std::string named;
    for (const std::string& m : modes) named += (named.empty() ? "" : ", ") + m;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--mode", "msaa65"}, 2, "invalid value 'msaa65' for --mode"},
        {{"--split", "blur"}, 2, "invalid value 'blur' for --split"},
        {{"--mode", "msaa64", "-S", "grid", "-c", "x.png"}, 2, "mode 'msaa64' is not offered by this driver; the modes are: " + named},
        {{"--split", "ssaa64", "-S", "grid", "-c", "x.png"}, 2, "the modes are: " + named},
    };
    for (const Case& c : cases) {
        RunResult r = Viewer(c.args, dir.Path());
        EXPECT_EQ(r.exitCode, c.status) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
    }
    // Every listed mode starts with --mode and with --split, and the capture honours it.
    for (const std::string& m : modes) {
        RunResult r = Viewer({"-s", "0", "-S", "grid", "--mode", m, "-c", dir / (m + ".png")}, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << m << ": " << r.err;
        r = Viewer({"-s", "0", "-S", "grid", "--split", m, "-c", dir / ("split-" + m + ".png")}, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << "--split " << m << ": " << r.err;
    }
    if (std::find(modes.begin(), modes.end(), "off") != modes.end() && !FirstMsaa(modes).empty()) {
        EXPECT_EQ(MeasureEdges(LoadPng(dir / "off.png")).partial, 0);
        EXPECT_GT(MeasureEdges(LoadPng(dir / (FirstMsaa(modes) + ".png"))).Fraction(), 0.3);
    }
}

// Shares of the grey pixels of the picture's middle that are near black or white, and that are
// clearly between.
struct GreyShares {
    int total = 0, extreme = 0, between = 0;
};
GreyShares MeasureGreys(const Image& img) {
    GreyShares s;
    for (int y = 284; y < 484; ++y)
        for (int x = 412; x < 612; ++x) {
            const Rgb c = img.At(x, y);
            if (Chroma(c) > 24) continue;  // the walls and spheres are coloured
            const int v = (c.r + c.g + c.b) / 3;
            ++s.total;
            if (v < 40 || v > 215) ++s.extreme;
            if (v >= 80 && v <= 175) ++s.between;
        }
    return s;
}

TEST_F(CompareTest, SampleShadingAntialiasesTheTexturesInterior) {
    std::vector<std::string> modes = Modes();
    if (std::find(modes.begin(), modes.end(), "ssaa4") == modes.end())
        GTEST_SKIP() << "no SSAA 4 on this driver";
    // On the checker box sample shading takes each sample's own texel, so SSAA shows in-between
    // greys on the faces where off and MSAA keep black and white (MSAA shades once per pixel,
    // whatever its edges).
    WriteCheckerScene(dir.Path());
    std::map<std::string, GreyShares> shares;
    for (const char* m : {"off", "msaa4", "ssaa4"}) {
        RunResult r = Viewer({"-s", "0", "-S", "model", "--mode", m, "-c", dir / (std::string(m) + ".png"), "-f", "5"},
                             dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        shares[m] = MeasureGreys(LoadPng(dir / (std::string(m) + ".png")));
        std::printf("%s: %d grey pixels, %d near black or white, %d between\n", m, shares[m].total,
                    shares[m].extreme, shares[m].between);
    }
    ASSERT_GT(shares["off"].total, 5000) << "the box does not fill the middle";
    // The texture's mipmaps already grey the farther texels in every mode; the nearer ones stay
    // black and white under one texture lookup per pixel.
    EXPECT_GT(shares["off"].extreme, 300) << "off shows no black and white texels";
    EXPECT_GT(shares["msaa4"].extreme, 300) << "MSAA shows no black and white texels";
    EXPECT_LT(shares["ssaa4"].extreme * 4, shares["msaa4"].extreme) << "SSAA keeps the black and white texels";
    EXPECT_GT(shares["ssaa4"].between, shares["msaa4"].between) << "SSAA shows no more in-between greys";
}

// The odd states a user reaches, on a single-sample and a multisample window: the window made
// one pixel, smaller than the lens, a little larger than it and back; at each size the split,
// the lens at the corners, the divider dragged past both edges, every mode key in turn, the
// truth and the error map shown while the window is resized under them; and all of it again on
// a driver without framebuffer objects. Paused, each state is drawn ('.' steps a frame, which
// the title counts). The viewer keeps drawing, Mesa (told to report them) reports no GL error,
// and at the end the window shows the grid again.
TEST_F(CompareTest, OddSizesAndKeysInAnyOrderLeaveNoGlErrorAndTheGridBack) {
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env withFramebuffers = {{"MESA_DEBUG", "1"}};
    const Env withoutFramebuffers = {{"MESA_DEBUG", "1"},
                                     {"MESA_GL_VERSION_OVERRIDE", "2.1"},
                                     {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object"}};
    const int nModes = static_cast<int>(Modes().size());
    for (int nRun = 0; nRun < 4; ++nRun) {
        const char* samples = nRun % 2 ? "4" : "0";
        const Env& env = nRun < 2 ? withFramebuffers : withoutFramebuffers;
        SCOPED_TRACE(std::string("samples ") + samples + (nRun < 2 ? "" : ", no framebuffer objects"));
        ASSERT_TRUE(run.Start(VIEWER_BINARY, {"-s", samples, "-S", "grid"}, dir.Path(), env)) << run.Error();
        Window w = WaitProgramWindow(run.Pid(), [&] { return run.StdErr(); });
        ASSERT_NE(w, 0u);
        CaptureDrawn(w);
        const std::regex pausedAt("paused at frame ([0-9]+)");
        auto frameOf = [&](const std::string& title) {
            std::smatch m;
            return std::regex_search(title, m, pausedAt) ? std::stol(m[1]) : -1L;
        };
        x.Key(XK_p);
        ASSERT_TRUE(WaitTitleHas(w, "paused at frame"));
        // Steps one frame and waits for the title to count it: every key before it has been
        // handled and a frame drawn in the state they left.
        auto drawn = [&](const char* what) {
            SCOPED_TRACE(what);
            const long before = frameOf(x.Title(w));
            x.Key(XK_period);
            std::string last;
            const bool ok = x.WaitForTitle(w, [&](const std::string& t) { return frameOf(t) > before; }, kAppearMs,
                                           &last);
            int code = 0;
            if (run.WaitExit(0, &code)) ADD_FAILURE() << "the viewer ended with " << code << ": " << run.StdErr();
            EXPECT_TRUE(ok) << "no frame drawn after " << what << "; title '" << last << "'";
            return ok;
        };
        struct Size {
            int w, h;
        };
        auto resize = [&](Size size) {
            XResizeWindow(x.Dpy(), w, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h));
            XSync(x.Dpy(), False);
        };
        for (Size size : {Size{1, 1}, Size{20, 20}, Size{40, 36}, Size{300, 200}}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
            resize(size);
            ASSERT_TRUE(drawn("resize"));
            x.Key(XK_v);
            x.Key(XK_z);
            ASSERT_TRUE(drawn("split and lens"));
            for (int i = 0; i <= nModes; ++i) {
                x.MoveIn(w, (i % 2) * (size.w - 1), ((i / 2) % 2) * (size.h - 1));
                x.Key(XK_m);
                ASSERT_TRUE(drawn("M"));
            }
            // The divider dragged far past the right edge, then past the left one.
            x.MoveIn(w, size.w / 2, size.h / 2);
            x.ButtonDown(2);
            x.MoveIn(w, size.w + 500, size.h / 2);
            ASSERT_TRUE(drawn("divider past the right edge"));
            x.MoveIn(w, -500, size.h / 2);
            ASSERT_TRUE(drawn("divider past the left edge"));
            x.ButtonUp(2);
            x.Key(XK_n);
            x.Key(XK_m, true);
            ASSERT_TRUE(drawn("N and Shift+M"));
            x.Key(XK_e);
            ASSERT_TRUE(drawn("E"));
            resize(Size{size.w + 7, size.h + 5});
            x.Key(XK_s);
            ASSERT_TRUE(drawn("resize under the error map, S"));
            x.Key(XK_m);
            ASSERT_TRUE(drawn("M under the error map"));
            x.Key(XK_t);
            ASSERT_TRUE(drawn("T"));
            resize(size);
            ASSERT_TRUE(drawn("resize under the truth"));
            x.Key(XK_e);
            ASSERT_TRUE(drawn("E from the truth"));
            x.Key(XK_m);
            x.Key(XK_t);
            x.Key(XK_s);
            x.Key(XK_z);
            ASSERT_TRUE(drawn("M T S Z"));
            x.Key(XK_e);
            x.Key(XK_v);
            ASSERT_TRUE(drawn("E V"));
        }
        // Out of the truth and the error map, the split and the lens, back to the window's own mode.
        resize(Size{400, 300});
        ASSERT_TRUE(drawn("resize to 400 x 300"));
        auto extra = [&] {
            const std::string t = x.Title(w);
            return t.substr(0, t.find("  paused at frame"));
        };
        for (int i = 0; i < 4 && extra().find("truth") != std::string::npos; ++i) {
            x.Key(XK_m);
            drawn("M out of the truth");
        }
        for (int i = 0; i < 4 && extra().find("err ") != std::string::npos; ++i) {
            x.Key(XK_e);
            drawn("E off");
        }
        for (int i = 0; i <= nModes && extra().find("  ", extra().rfind(')') + 1) != std::string::npos; ++i) {
            x.Key(XK_m);
            drawn("M to the window's mode");
        }
        Image img = CaptureWhen(w, [](const Image& p) { return p.width == 400 && MeasureEdges(p).transitions > 20; });
        EXPECT_GT(MeasureEdges(img).transitions, 20) << "the window does not show the grid; title " << x.Title(w);
        Quit(w);
        const std::string err = run.StdErr();
        EXPECT_EQ(err.find("Mesa: User error"), std::string::npos) << err;
        EXPECT_EQ(err.find("GL_OUT_OF_MEMORY"), std::string::npos) << err;
        if (HasFailure()) {
            Shot(img, "odd-end-" + std::to_string(nRun));
            return;
        }
    }
}

}  // namespace
}  // namespace e2e
