// The controls as a user drives them: the title status line after mouse moves, camera drags and
// wheel notches, Space cycling the light target (with the marker line in the picture), the arrow
// and page keys moving the marker, the right button freezing the model, Esc, and the frame rate.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e_common.h"
#include "unpaced_rate.h"

namespace e2e {
namespace {

bool Near3(Vec3 got, Vec3 want, double tol) {
    return std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol;
}

// A pixel of the green marker line: pure green, or green mixed with less than half of the wall.
bool IsLineGreen(Rgb c) { return c.g >= 90 && HueNear(c, 120, 15) && Chroma(c) >= 60; }

// Whether the marker line from the light towards the origin shows: each of three points of its
// on-screen segment next to the marker has a line pixel within 3 pixels.
bool MarkerLineShows(const Image& img) {
    View v = ModelSceneView();
    ScreenPoint a = Project(v, Vec3{kLightX, kLightY, kLightZ});
    ScreenPoint b = Project(v, Vec3{0, 0, 0});
    for (double f : {0.15, 0.3, 0.45}) {
        int cx = static_cast<int>(a.x + f * (b.x - a.x)), cy = static_cast<int>(a.y + f * (b.y - a.y));
        bool found = false;
        for (int dy = -3; dy <= 3 && !found; ++dy)
            for (int dx = -3; dx <= 3 && !found; ++dx) found = IsLineGreen(img.At(cx + dx, cy + dy));
        if (!found) return false;
    }
    return true;
}

// The centroid of the marker's pure-green pixels within 70 pixels of (x, y); false when none.
bool MarkerCentroid(const Image& img, double x, double y, double* mx, double* my) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = static_cast<int>(y) - 70; py <= static_cast<int>(y) + 70; ++py) {
        for (int px = static_cast<int>(x) - 70; px <= static_cast<int>(x) + 70; ++px) {
            if (img.Contains(px, py) && IsMarkerGreen(img.At(px, py))) {
                sx += px;
                sy += py;
                ++n;
            }
        }
    }
    if (n < 5) return false;
    *mx = sx / n;
    *my = sy / n;
    return true;
}

// Share of pixels of the square of half-size half around the screen centre that differ.
double CentreChange(const Image& a, const Image& b, int half) {
    int changed = 0, total = 0;
    for (int y = 384 - half; y <= 384 + half; ++y) {
        for (int x = 512 - half; x <= 512 + half; ++x) {
            ++total;
            if (ColourDistance(a.At(x, y), b.At(x, y)) > 20) ++changed;
        }
    }
    return static_cast<double>(changed) / total;
}

// Pixels outside the middle square of half-size half that differ: the spheres' motion.
int ChangesOutsideCentre(const Image& a, const Image& b, int half) {
    int changed = 0;
    for (int y = 0; y < a.height; y += 2) {
        for (int x = 0; x < a.width; x += 2) {
            if (std::abs(x - 512) <= half && std::abs(y - 384) <= half) continue;
            if (ColourDistance(a.At(x, y), b.At(x, y)) > 20) ++changed;
        }
    }
    return changed;
}

class ControlsTest : public ViewerTest {
protected:
    // 4X, OK, No with the demo scene; waits for the picture and for keys to reach the window.
    void SetUp() override {
        ViewerTest::SetUp();
        if (HasFatalFailure()) return;
        xdriver::ViewerProcess::Options o;
        o.copyDemo = true;
        frame = StartToFrame(4, false, o);
        ASSERT_NE(frame, 0u);
        CaptureDrawn(frame);
        ASSERT_TRUE(x.Geometry(frame, &rect));
        x.MoveIn(frame, 100, 100);
        ASSERT_TRUE(x.WaitForKeys(frame, kAppearMs)) << "key presses do not reach the rendering window";
    }

    // Moves the pointer by one pixel, back and forth, until the title's status satisfies pred.
    // The title is read only once a frame drawn after the move shows: the viewer handles every
    // waiting message before it draws, so that title is the move's and not an older one.
    StatusLine TitleAfterMoves(const std::function<bool(const StatusLine&)>& pred, std::string* last) {
        StatusLine s;
        int step = 0;
        xdriver::WaitUntil(
            [&] {
                x.MoveIn(frame, 100 + (step++ & 1), 100);
                CaptureLater();
                *last = x.Title(frame);
                s = ParseStatusLine(*last);
                return s.ok && pred(s);
            },
            kAppearMs, 1);
        return s;
    }

    // A capture of a frame drawn after the call: the spheres move in every frame, so two new
    // pictures (differing outside the model's middle) mean the last input has been drawn.
    Image CaptureLater() {
        Image a = x.Capture(frame);
        for (int k = 0; k < 2; ++k) {
            Image b;
            bool changed = xdriver::WaitUntil(
                [&] {
                    b = x.Capture(frame);
                    return ChangesOutsideCentre(a, b, 60) > 0;
                },
                kAppearMs, 5);
            EXPECT_TRUE(changed) << "no new frame was drawn";
            a = b;
        }
        return a;
    }

    Window frame = 0;
    xdriver::Rect rect;
};

// A mouse move sets the status line: the start-up eye and look-at point, mode text, a frame rate.
TEST_F(ControlsTest, MouseMoveShowsTheStatusLine) {
    std::string title;
    StatusLine s = TitleAfterMoves([](const StatusLine&) { return true; }, &title);
    ASSERT_TRUE(s.ok) << "title \"" << title << "\" is not the status line";
    EXPECT_TRUE(Near3(s.eye, Vec3{0, 5, 25}, 0.0005)) << title;
    EXPECT_TRUE(Near3(s.lookAt, Vec3{0, 0, 0}, 0.0005)) << title;
    EXPECT_EQ(s.mode, "原点");
    EXPECT_GE(s.fps, 0);
    // Three decimals exactly, two blanks before the mode and three before FPS.
    EXPECT_NE(title.find("Eye:x:0.000, y:5.000, z:25.000, Lookat:"), std::string::npos) << title;
}

// A horizontal drag of 100 pixels turns the yaw by 100 x 0.16 x K: the next status line shows
// the look-at point that gives. A double click then starts no drag.
TEST_F(ControlsTest, DragTurnsTheCameraByTheMouseDistance) {
    x.MoveIn(frame, 300, 400);
    x.ButtonDown(1);
    x.MoveIn(frame, 400, 400);
    x.ButtonUp(1);
    const Time released = x.ServerTime();
    Vec3 want = LookAtAfterDrag(Vec3{0, 5, 25}, 100, 0);
    std::string title;
    StatusLine s = TitleAfterMoves([&](const StatusLine& st) { return Near3(st.lookAt, want, 0.0015); }, &title);
    EXPECT_TRUE(Near3(s.lookAt, want, 0.0015))
        << "want look-at " << want.x << ", " << want.y << ", " << want.z << "; title: " << title;
    EXPECT_TRUE(Near3(s.eye, Vec3{0, 5, 25}, 0.0005)) << title;

    // A double click: the second press is a double-click message, which starts no drag (the
    // first click's drag ends with its release), so the moves that follow turn nothing.
    x.MoveIn(frame, 600, 300);
    // NOTE: presses count as a double click within 500 ms: let the drag's release age first, by
    // the server's clock, which stamps the presses.
    ASSERT_TRUE(x.WaitServerTimePast(released, 600, kAppearMs));
    x.DoubleClick(1);
    x.MoveIn(frame, 700, 300);
    x.MoveIn(frame, 750, 350);
    CaptureLater();
    StatusLine after = TitleAfterMoves([&](const StatusLine&) { return true; }, &title);
    EXPECT_TRUE(Near3(after.lookAt, want, 0.0015)) << "the camera turned after a double click: " << title;
}

// One wheel notch away from the user moves the eye 0.3 forward along the view direction; one
// notch back returns it.
TEST_F(ControlsTest, WheelMovesTheEyeAlongTheViewDirection) {
    const double d = std::sqrt(650.0), step = static_cast<double>(0.3f);
    Vec3 forward{0, 5 - 5 / d * step, 25 - 25 / d * step};
    x.MoveIn(frame, 500, 400);
    x.Wheel(true);
    std::string title;
    StatusLine s = TitleAfterMoves([&](const StatusLine& st) { return Near3(st.eye, forward, 0.0015); }, &title);
    EXPECT_TRUE(Near3(s.eye, forward, 0.0015)) << title;
    x.MoveIn(frame, 500, 400);
    x.Wheel(false);
    s = TitleAfterMoves([&](const StatusLine& st) { return Near3(st.eye, Vec3{0, 5, 25}, 0.0015); }, &title);
    EXPECT_TRUE(Near3(s.eye, Vec3{0, 5, 25}, 0.0015)) << title;
}

// Space cycles the light target 0 -> 1 -> 2 -> 0: the title's mode text follows after a mouse
// move, and the marker line shows in the picture in modes 1 and 2 only.
TEST_F(ControlsTest, SpaceCyclesTheLightTargetAndTheMarkerLine) {
    Image img = CaptureLater();
    EXPECT_FALSE(MarkerLineShows(img)) << "a marker line in mode 0";
    struct Step {
        const char* mode;
        bool line;
    };
    const Step steps[] = {{"原点", true}, {"相机焦点", true}, {"原点", false}};
    int i = 0;
    for (const Step& st : steps) {
        ++i;
        x.Key(XK_space);
        std::string title;
        StatusLine s = TitleAfterMoves([&](const StatusLine& t) { return t.mode == st.mode; }, &title);
        EXPECT_EQ(s.mode, st.mode) << "after " << i << " Space presses: " << title;
        bool shows = false;
        Image shot;
        xdriver::WaitUntil(
            [&] {
                shot = x.Capture(frame);
                shows = MarkerLineShows(shot);
                return shows == st.line;
            },
            kAppearMs, 20);
        Shot(shot, "mode-after-" + std::to_string(i) + "-presses");
        EXPECT_EQ(shows, st.line) << "after " << i << " Space presses the marker line "
                                  << (st.line ? "is missing" : "still shows");
    }
}

// The arrow and page keys move the light by 0.05 per press: the marker follows in the picture.
TEST_F(ControlsTest, ArrowAndPageKeysMoveTheMarker) {
    struct Press {
        unsigned long key;
        const char* name;
        int times;
        Vec3 delta;  // per press
    };
    const Press presses[] = {
        {XK_Right, "Right", 4, {0.05, 0, 0}},  {XK_Left, "Left", 8, {-0.05, 0, 0}},
        {XK_Prior, "Page Up", 4, {0, 0.05, 0}}, {XK_Next, "Page Down", 6, {0, -0.05, 0}},
        {XK_Up, "Up", 6, {0, 0, -0.05}},       {XK_Down, "Down", 3, {0, 0, 0.05}},
    };
    View v = ModelSceneView();
    Vec3 light{kLightX, kLightY, kLightZ};
    for (const Press& p : presses) {
        for (int i = 0; i < p.times; ++i) x.Key(p.key);
        light = light + p.delta * p.times;
        ScreenPoint want = Project(v, light);
        double mx = 0, my = 0;
        bool found = false;
        Image shot;
        xdriver::WaitUntil(
            [&] {
                shot = x.Capture(frame);
                found = MarkerCentroid(shot, want.x, want.y, &mx, &my);
                return found && std::hypot(mx - want.x, my - want.y) < 2.5;
            },
            kAppearMs, 20);
        ASSERT_TRUE(found) << "no marker near (" << want.x << "," << want.y << ") after " << p.name;
        EXPECT_LT(std::hypot(mx - want.x, my - want.y), 2.5)
            << p.name << " x" << p.times << ": marker at (" << mx << "," << my << "), want (" << want.x << ","
            << want.y << ")";
    }
}

// The right button stops the model's spin (the model's pixels stay the same over frames while
// the spheres move on) and a second press resumes it.
TEST_F(ControlsTest, RightButtonFreezesAndResumesTheModel) {
    Image a = CaptureLater();
    Image b = CaptureLater();
    ASSERT_GT(CentreChange(a, b, 50), 0.02) << "the model does not turn before the right button";
    x.MoveIn(frame, 900, 650);
    x.Click(3);
    // Two frames drawn after the press, apart: the middle stays equal while the spheres move.
    Image f1 = CaptureLater();
    Image f2 = CaptureLater();
    Shot(f1, "frozen-1");
    Shot(f2, "frozen-2");
    EXPECT_GT(ChangesOutsideCentre(f1, f2, 60), 0) << "the spheres stopped too";
    EXPECT_LT(CentreChange(f1, f2, 50), 0.002) << "the model still turns after the right button";

    // Away from the first press (no double click), the second press resumes the spin.
    x.MoveIn(frame, 960, 700);
    x.Click(3);
    Image g1 = CaptureLater();
    Image g2 = CaptureLater();
    EXPECT_GT(CentreChange(g1, g2, 50), 0.02) << "the second right press did not resume the spin";
}

// A window made 1x1 while the modes, the split, the lens, the truth and the pause are toggled,
// a screenshot taken, the wheel turned a thousand notches and a drag taken across the whole
// screen and back: the viewer keeps drawing, the status line stays numbers (no nan or inf), and
// at its old size the window shows the scene again.
TEST_F(ControlsTest, TinyWindowAndFloodsOfInputKeepItDrawing) {
    XResizeWindow(x.Dpy(), frame, 1, 1);
    XSync(x.Dpy(), False);
    // Each toggle is taken back, so that the spin runs again at the end.
    for (unsigned long key : {XK_v, XK_z, XK_m, XK_m, XK_F12, XK_n, XK_t, XK_m, XK_e, XK_e, XK_s, XK_s, XK_p,
                              XK_period, XK_p, XK_f})
        x.Key(key);
    x.MoveTo(rect.x, rect.y);
    for (int i = 0; i < 1000; ++i) x.Wheel(i % 2 == 0);
    x.ButtonDown(1);
    for (int i = 0; i < 20; ++i) {
        x.MoveTo(0, 0);
        x.MoveTo(x.ScreenWidth() - 1, x.ScreenHeight() - 1);
    }
    x.ButtonUp(1);
    for (unsigned long key : {XK_z, XK_v, XK_f}) x.Key(key);
    XResizeWindow(x.Dpy(), frame, 1024, 768);
    XSync(x.Dpy(), False);
    x.MoveIn(frame, 100, 100);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return viewer.Output().find("screenshot: ") != std::string::npos; }, kAppearMs) ||
                !viewer.Running())
        << viewer.Output();
    ASSERT_TRUE(viewer.Running()) << "the viewer ended: " << viewer.Output();
    // As many notches back as forward: the eye is back where it started, in front of the scene.
    Image after = CaptureLater();
    EXPECT_EQ(after.width, 1024);
    EXPECT_EQ(after.height, 768);
    x.MoveIn(frame, 101, 100);
    CaptureLater();
    const std::string title = x.Title(frame);
    for (const char* bad : {"nan", "inf"}) EXPECT_EQ(title.find(bad), std::string::npos) << title;
    // The status line up to the frame rate; the mode the keys left follows it.
    size_t nFps = title.find("FPS:");
    ASSERT_NE(nFps, std::string::npos) << title;
    StatusLine s = ParseStatusLine(title.substr(0, title.find_first_not_of("0123456789", nFps + 4)));
    ASSERT_TRUE(s.ok) << title;
    EXPECT_NEAR(s.eye.z, 25.0, 0.01) << title;
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0) << viewer.Output();
}

// Esc closes the window and the program ends with status 0.
TEST_F(ControlsTest, EscEndsTheProgramWithZero) {
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0);
    EXPECT_FALSE(x.IsMapped(frame));
}

// The frame rate of the quad grid as the title reports it. It is paced, so never above 120 on
// any machine (an interval computed too short, or no pacing, would exceed it). Whether the pace
// can also be reached depends on what the machine can draw right now: the test first measures
// the unpaced rate of the same scene on the same window with the viewer stopped, and holds the
// viewer to about 119 only when that rate is at least half as much again as the pace; otherwise
// it prints both figures and why the floor was not held.
using FrameRateTest = ViewerTest;
TEST_F(FrameRateTest, QuadGridIsPacedAt120FramesPerSecond) {
    constexpr int kPace = 120, kFloor = 112;
    Window frame = StartToFrame(4, true);
    ASSERT_NE(frame, 0u);
    CaptureDrawn(frame);

    ASSERT_EQ(kill(static_cast<pid_t>(viewer.Pid()), SIGSTOP), 0);
    UnpacedRate unpaced = MeasureUnpacedQuadGrid(frame, 2.0);
    ASSERT_EQ(kill(static_cast<pid_t>(viewer.Pid()), SIGCONT), 0);
    ASSERT_TRUE(unpaced.ok) << unpaced.error;
    std::printf("quad grid unpaced: %d frames in %.2f s, %.1f frames per second\n", unpaced.frames,
                unpaced.seconds, unpaced.fps);
    const bool bRoom = unpaced.fps >= 1.5 * kPace;

    // Each figure is the count of a completed one-second interval; the first after the resume
    // still holds the stop, so figures are taken from two seconds on. Every figure read must stay
    // within the pace; the floor is met once a figure reaches it.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point resumed = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - resumed).count(); };
    std::string title, highestTitle;
    int highest = -1, readings = 0, k = 0;
    bool bWithinPace = true;
    xdriver::WaitUntil(
        [&] {
            x.MoveIn(frame, 200 + (++k & 1), 200);
            title = x.Title(frame);
            StatusLine s = ParseStatusLine(title);
            if (!s.ok) return false;
            if (s.fps > kPace) {
                bWithinPace = false;
                highestTitle = title;
            }
            if (since() < 2.0) return false;
            ++readings;
            if (s.fps > highest) {
                highest = s.fps;
                if (bWithinPace) highestTitle = title;
            }
            // A few seconds of figures, and the floor reached (or no room to ask for it).
            return !bWithinPace || (since() >= 4.0 && (highest >= kFloor || !bRoom));
        },
        kAppearMs, 50);
    std::printf("quad grid paced: highest %d frames per second in %d readings (title: %s)\n", highest,
                readings, highestTitle.c_str());
    EXPECT_GT(highest, 0) << "no frame rate in the title after seconds of drawing";
    EXPECT_TRUE(bWithinPace) << "faster than the pace of 120 frames per second: " << highestTitle;
    if (bRoom) {
        EXPECT_GE(highest, kFloor) << "the paced loop fell short of 120 frames per second although this "
                                   << "machine draws the scene at " << unpaced.fps << " unpaced";
    } else {
        std::printf("NOTE: the floor of %d frames per second was not held: this machine draws the scene "
                    "unpaced at %.1f, less than 1.5 times the pace of %d\n", kFloor, unpaced.fps, kPace);
    }
    ASSERT_TRUE(x.WaitForKeys(frame, kAppearMs));
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0);
}

}  // namespace
}  // namespace e2e
