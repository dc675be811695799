// Start-up as a user meets it: the sample-count dialog, the scene question, the rendering window
// with the quad grid, antialiased edges, closing, and the failures of a sample count the machine
// cannot give or of a cancelled dialog.
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "e2e_common.h"
#include "reference_render.h"

namespace e2e {
namespace {

constexpr const char* kPixelFormatError = "Can't Set The PixelFormat.";

// One point of the grid whose colour family is known: a frame point of cell (a, d) (before the
// cell's turn) and what the screen shows there.
struct GridSample {
    int a, d;
    double u, v;  // offset from the cell's first corner, in the cell's frame
    Family expected;
};

// Points near each cell's four corners, and in the gaps to its right and above it.
std::vector<GridSample> GridSamples() {
    std::vector<GridSample> s;
    for (int a = -3; a <= 2; ++a) {
        for (int d = -3; d <= 3; ++d) {
            s.push_back({a, d, 0.3, 0.3, Family::Red});
            s.push_back({a, d, 1.7, 0.3, Family::Green});
            s.push_back({a, d, 1.7, 1.7, Family::Blue});
            s.push_back({a, d, 0.3, 1.7, Family::White});
            if (std::abs(a) <= 1 && std::abs(d) <= 1) {
                s.push_back({a, d, 2.5, 1.0, Family::Black});
                s.push_back({a, d, 1.0, 2.5, Family::Black});
            }
        }
    }
    return s;
}

// Where a grid sample lands on screen when the cells have turned by angleDeg.
ScreenPoint ProjectSample(const GridSample& s, double angleDeg) {
    double t = angleDeg * M_PI / 180.0;
    double qx = s.a + s.u, qy = s.d + s.v;
    Vec3 world{2.0 * s.a + std::cos(t) * qx - std::sin(t) * qy,
               2.0 * s.d + std::sin(t) * qx + std::cos(t) * qy, -5.0};
    return Project(View{}, world);
}

struct GridMatch {
    double angle = -1;  // the turn that fits best
    int checked = 0;
    int matched = 0;
};

// The turn of the first frames (0 to 20 degrees, 0.1 degree steps) whose predicted colours fit
// the picture best.
GridMatch MatchQuadGrid(const Image& img) {
    GridMatch best;
    const std::vector<GridSample> samples = GridSamples();
    for (int step = 0; step <= 200; ++step) {
        double angle = step * 0.1;
        GridMatch m;
        m.angle = angle;
        for (const GridSample& s : samples) {
            ScreenPoint p = ProjectSample(s, angle);
            if (!p.visible || p.x < 4 || p.y < 4 || p.x > img.width - 5 || p.y > img.height - 5) continue;
            ++m.checked;
            if (Classify(img.At(static_cast<int>(p.x), static_cast<int>(p.y))) == s.expected) ++m.matched;
        }
        if (m.checked > 0 && (best.checked == 0 || m.matched * best.checked > best.matched * m.checked)) {
            best = m;
        }
    }
    return best;
}

// The mismatching samples of a picture at a turn, for the failure message.
std::string DescribeMismatches(const Image& img, double angle) {
    std::string out;
    int n = 0;
    for (const GridSample& s : GridSamples()) {
        ScreenPoint p = ProjectSample(s, angle);
        if (!p.visible) continue;
        Rgb c = img.At(static_cast<int>(p.x), static_cast<int>(p.y));
        if (Classify(c) == s.expected) continue;
        if (++n > 12) break;
        char buf[200];
        std::snprintf(buf, sizeof buf, "  cell (%d,%d) at (%.0f,%.0f): want %s, got rgb(%d,%d,%d)\n", s.a,
                      s.d, p.x, p.y, FamilyName(s.expected), c.r, c.g, c.b);
        out += buf;
    }
    return out;
}

using StartupTest = ViewerTest;

// The borderless dialog as template 103 lays it out, with 1X checked; Esc cancels it, and the program then
// fails to set a pixel format and ends with a non-zero status after the message is confirmed.
TEST_F(StartupTest, DialogShowsTheSampleCountsAndEscEndsTheProgram) {
    StartViewer();
    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u);
    // Borderless: the window manager is asked for no decorations (flags 2, decorations 0).
    std::vector<long> hints = x.LongProperty(dlg, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u) << "the dialog does not ask for a borderless window";
    EXPECT_TRUE(hints[0] & 2);
    EXPECT_EQ(hints[2], 0);
    std::vector<xdriver::Control> controls = x.Controls(dlg);
    ASSERT_FALSE(controls.empty()) << "the dialog lists no controls";
    struct Want {
        int id;
        const char* text;
        bool checked;
    };
    const Want wants[] = {{1002, "选择采样参数", false}, {1003, "1X", true},   {1004, "2X", false},
                          {1005, "4X", false},          {1006, "8X", false},  {1007, "16X", false},
                          {1008, "OK", false}};
    for (const Want& w : wants) {
        bool found = false;
        for (const xdriver::Control& c : controls) {
            if (c.id != w.id) continue;
            found = true;
            EXPECT_EQ(c.text, w.text) << "control " << w.id;
            EXPECT_EQ(c.checked, w.checked) << "control " << w.id;
        }
        EXPECT_TRUE(found) << "control " << w.id << " is missing";
    }
    // Controls run top to bottom in template order: label, 1X ... 16X, OK.
    for (size_t i = 1; i < controls.size(); ++i) EXPECT_GT(controls[i].y, controls[i - 1].y);

    ASSERT_TRUE(x.WaitForFocus(dlg, kAppearMs));
    x.Key(XK_Escape);
    Window err = WaitMessageBox("ERROR");
    ASSERT_NE(err, 0u);
    EXPECT_EQ(x.MessageText(err), kPixelFormatError);
    EXPECT_EQ(x.WaitForWindow(kQuestionTitle, 200, false, viewer.Pid()), 0u)
        << "the scene question must not be asked after a cancelled dialog";
    ASSERT_TRUE(x.WaitForFocus(err, kAppearMs));
    x.Key(XK_Return);
    int code = ExpectExit();
    EXPECT_NE(code, 0) << "a failed start-up must end with a non-zero status";
}

// The main path: 4X, OK, Yes. The window sits centred with a 1024x768 client area, the first
// frames show the quad grid where the camera puts it, edges are antialiased where a single-sample
// rendering of the same frame has hard steps, and the close box ends the program with status 0.
TEST_F(StartupTest, FourSamplesShowTheAntialiasedQuadGridAndCloseEndsWithZero) {
    StartViewer();
    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u);
    ClickSamples(dlg, 4);
    // Auto radio buttons: the click checks 4X and clears 1X.
    ASSERT_TRUE(xdriver::WaitUntil(
        [&] {
            bool four = false, one = true;
            for (const xdriver::Control& c : x.Controls(dlg)) {
                if (c.id == 1005) four = c.checked;
                if (c.id == 1003) one = c.checked;
            }
            return four && !one;
        },
        kAppearMs))
        << "clicking 4X did not check it alone";
    ClickOk(dlg);
    ASSERT_TRUE(x.WaitForWindowGone(dlg, kAppearMs)) << "OK did not close the dialog";
    AnswerQuestion(true);
    if (HasFatalFailure()) return;
    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);

    xdriver::Rect r;
    ASSERT_TRUE(x.Geometry(frame, &r));
    // Centred on the 1280x1024 screen by the outer size 1024x768.
    EXPECT_EQ(r.x, (x.ScreenWidth() / 2) - 1024 / 2);
    EXPECT_EQ(r.y, (x.ScreenHeight() / 2) - 768 / 2);
    EXPECT_EQ(r.width, 1024);
    EXPECT_EQ(r.height, 768);
    EXPECT_EQ(x.Title(frame), kFrameTitle);

    Image shot = CaptureDrawn(frame);
    ASSERT_FALSE(shot.Empty());
    Shot(shot, "first-frames");
    GridMatch m = MatchQuadGrid(shot);
    ASSERT_GT(m.checked, 60);
    EXPECT_GE(m.matched * 100, m.checked * 97)
        << "the picture does not show the quad grid: best turn " << m.angle << " degrees matched "
        << m.matched << " of " << m.checked << " samples\n"
        << DescribeMismatches(shot, m.angle);
    EXPECT_LT(m.angle, 20.0) << "the first frames should show the grid hardly turned";

    EdgeStats aa = MeasureEdges(shot);
    EXPECT_GT(aa.transitions, 200);
    EXPECT_GT(aa.Fraction(), 0.3) << "edges show no antialiasing: " << aa.partial << " of "
                                  << aa.transitions << " edge pixels are partly covered";

    x.RequestClose(frame);
    int code = ExpectExit();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(x.IsMapped(frame));

    // The same frame drawn single-sampled has hard edges: the measure tells the two apart.
    Image single;
    std::string error;
    ASSERT_TRUE(RenderSingleSampleGrid(x, m.angle, &single, &error)) << error;
    Shot(single, "single-sample-reference");
    GridMatch ms = MatchQuadGrid(single);
    EXPECT_NEAR(ms.angle, m.angle, 0.5) << "the reference does not draw the same frame";
    EdgeStats hard = MeasureEdges(single);
    std::printf("quad grid at %.1f degrees: %d of %d samples fit; partly covered edge pixels: "
                "%d of %d in the viewer, %d of %d single-sampled\n",
                m.angle, m.matched, m.checked, aa.partial, aa.transitions, hard.partial, hard.transitions);
    EXPECT_GT(hard.transitions, 200);
    EXPECT_LT(hard.Fraction(), 0.05) << hard.partial << " of " << hard.transitions
                                     << " edge pixels of the single-sample picture look partial";
}

// 16X does not exist here: the second window cannot set a pixel format, says so, and start-up
// ends with a non-zero status once the message is confirmed.
TEST_F(StartupTest, SixteenSamplesShowTheSetPixelFormatErrorAndEndNonZero) {
    StartViewer();
    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u);
    ClickSamples(dlg, 16);
    ClickOk(dlg);
    Window err = WaitMessageBox("ERROR");
    ASSERT_NE(err, 0u);
    EXPECT_EQ(x.MessageText(err), kPixelFormatError);
    EXPECT_EQ(x.WaitForWindow(kFrameTitle, 100, false, viewer.Pid()), 0u)
        << "no rendering window is shown when its pixel format fails";
    ASSERT_TRUE(x.WaitForFocus(err, kAppearMs));
    x.Key(XK_Return);
    EXPECT_NE(ExpectExit(), 0);
}

// The keyboard alone: Down four times moves the check from 1X to 16X, Tab reaches OK, Space
// presses it; 16X fails as with the mouse.
TEST_F(StartupTest, KeyboardPicksSixteenSamples) {
    StartViewer();
    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(x.WaitForFocus(dlg, kAppearMs));
    for (int i = 0; i < 4; ++i) x.Key(XK_Down);
    ASSERT_TRUE(xdriver::WaitUntil(
        [&] {
            for (const xdriver::Control& c : x.Controls(dlg))
                if (c.id == 1007) return c.checked;
            return false;
        },
        kAppearMs))
        << "the arrow keys did not move the check to 16X";
    x.Key(XK_Tab);
    x.Key(XK_space);
    Window err = WaitMessageBox("ERROR");
    ASSERT_NE(err, 0u);
    EXPECT_EQ(x.MessageText(err), kPixelFormatError);
    ASSERT_TRUE(x.WaitForFocus(err, kAppearMs));
    x.Key(XK_Return);
    EXPECT_NE(ExpectExit(), 0);
}

// The last radio clicked counts: 16X then 4X gives a format, so the scene question follows.
TEST_F(StartupTest, LastClickedSampleCountWins) {
    StartViewer();
    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u);
    ClickSamples(dlg, 16);
    ClickSamples(dlg, 4);
    ClickOk(dlg);
    Window box = WaitMessageBox(kQuestionTitle);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
    x.Key(XK_Return);
    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

}  // namespace
}  // namespace e2e
