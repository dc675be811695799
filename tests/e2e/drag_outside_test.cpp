// A left drag that leaves the rendering window: the mouse is not captured, so the release outside
// never reaches the viewer, the drag stays on, and the first move back over the window turns the
// camera by the whole distance from the press; further moves keep turning it without a press.
// The second press of a double click starts no drag. Checked on the real viewer through the
// look-at point of its title status line.
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "e2e_common.h"

namespace e2e {
namespace {

// "相机焦点": the light-target text of mode 2, reached with two Space presses. Keys and moves
// reach the viewer in the order they are sent, so a title showing this text after a move was
// written after every earlier input had been handled.
const char* const kMode2Text = "相机焦点";
// "原点": the text of modes 0 and 1.
const char* const kMode0Text = "原点";

double Distance(Vec3 a, Vec3 b) { return std::sqrt(Dot(a - b, a - b)); }

std::string Describe(Vec3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
    return text;
}

class DragOutsideTest : public ViewerTest {
protected:
    // 4X, OK, Yes (the quad grid); waits for the picture, for keys to reach the window and for
    // a first status line, whose eye point the expectations start from.
    void SetUp() override {
        ViewerTest::SetUp();
        if (HasFatalFailure()) return;
        frame = StartToFrame(4, true);
        ASSERT_NE(frame, 0u);
        CaptureDrawn(frame);
        ASSERT_TRUE(x.Geometry(frame, &rect));
        ASSERT_EQ(rect.width, 1024);
        ASSERT_GE(x.ScreenWidth() - (rect.x + rect.width), 100) << "no room right of the window";
        x.MoveIn(frame, 100, 100);
        ASSERT_TRUE(x.WaitForKeys(frame, kAppearMs)) << "key presses do not reach the rendering window";
        x.MoveIn(frame, 101, 100);
        start = WaitStatus(kMode0Text);
        ASSERT_TRUE(start.ok) << "no status line in the title";
        ASSERT_LT(Distance(start.lookAt, Vec3{0, 0, 0}), 0.002) << Describe(start.lookAt);
    }

    // Waits for a status line with this light-target text; the last one read when none came.
    StatusLine WaitStatus(const std::string& mode) {
        std::string last;
        bool ok = x.WaitForTitle(
            frame, [&](const std::string& t) { return ParseStatusLine(t).ok && ParseStatusLine(t).mode == mode; }, kAppearMs,
            &last);
        EXPECT_TRUE(ok) << "title never showed the mode \"" << mode << "\"; last title: " << last;
        return ParseStatusLine(last);
    }

    // Waits until two new pictures have been drawn. The viewer handles every waiting message
    // before it draws, and the title's look-at point is the one its last drawn frame computed, so
    // after this a move's title shows the turns of the input sent before the call.
    void WaitTwoNewFrames() {
        Image before = x.Capture(frame);
        for (int k = 0; k < 2; ++k) {
            Image now;
            bool drawn = xdriver::WaitUntil(
                [&] {
                    now = x.Capture(frame);
                    return Differs(before, now);
                },
                kAppearMs, 2);
            ASSERT_TRUE(drawn) << "no new frame was drawn";
            before = now;
        }
    }

    // Whether two pictures of the spinning quad grid differ (a new frame was drawn).
    static bool Differs(const Image& a, const Image& b) {
        if (a.width != b.width || a.height != b.height) return true;
        int changed = 0;
        for (int y = 0; y < a.height; y += 4) {
            for (int px = 0; px < a.width; px += 4) {
                Rgb p = a.At(px, y), q = b.At(px, y);
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++changed;
            }
        }
        return changed >= 10;
    }

    Window frame = 0;
    xdriver::Rect rect;
    StatusLine start;
};

// Press inside, leave the window, release outside, come back: the drag is still on. The first
// move back turns the camera by the whole distance from the press (100 pixels, not the 800 of
// the trip outside), and a move after it turns it further without any press.
TEST_F(DragOutsideTest, ReleaseOutsideKeepsTheDragAndTheCameraTurnsOnReturn) {
    x.MoveIn(frame, 300, 400);
    x.ButtonDown(1);
    x.MoveIn(frame, 1100, 400);  // outside, right of the window
    x.ButtonUp(1);
    x.MoveIn(frame, 400, 400);   // back inside: turns by 400 - 300
    WaitTwoNewFrames();
    x.Key(XK_space);
    x.Key(XK_space);
    x.MoveIn(frame, 401, 400);   // shows the state after the move before it, then turns by 1
    StatusLine back = WaitStatus(kMode2Text);
    Vec3 want = LookAtAfterDrag(start.eye, 100, 0);
    EXPECT_LT(Distance(back.lookAt, want), 0.003)
        << "look-at " << Describe(back.lookAt) << ", want " << Describe(want) << " (a turn by 800 pixels gives "
        << Describe(LookAtAfterDrag(start.eye, 800, 0)) << ", no turn the origin)";
    EXPECT_LT(Distance(back.eye, start.eye), 0.002) << Describe(back.eye);

    x.MoveIn(frame, 500, 400);   // still dragging: 500 - 300 in all
    WaitTwoNewFrames();
    x.Key(XK_space);             // mode 0 again
    x.MoveIn(frame, 501, 400);
    StatusLine further = WaitStatus(kMode0Text);
    want = LookAtAfterDrag(start.eye, 200, 0);
    EXPECT_LT(Distance(further.lookAt, want), 0.003)
        << "look-at " << Describe(further.lookAt) << ", want " << Describe(want);
}

// A click and then a second press at once on the same place: the second press is a double click,
// which starts no drag, so moving with the button held turns nothing.
TEST_F(DragOutsideTest, SecondPressOfADoubleClickStartsNoDrag) {
    x.MoveIn(frame, 600, 300);
    x.DoubleClick(1, true);
    x.MoveIn(frame, 700, 300);
    x.ButtonUp(1);
    WaitTwoNewFrames();
    x.Key(XK_space);
    x.Key(XK_space);
    x.MoveIn(frame, 701, 300);
    StatusLine after = WaitStatus(kMode2Text);
    EXPECT_LT(Distance(after.lookAt, start.lookAt), 0.002)
        << "the camera turned: look-at " << Describe(after.lookAt) << " (a drag would give "
        << Describe(LookAtAfterDrag(start.eye, 100, 0)) << ")";
}

}  // namespace
}  // namespace e2e
