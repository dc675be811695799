// Message boxes under Xvfb, answered with XTest keys and clicks and the close box: the returned
// button, the buttons and icon the flags ask for, and the title and text a user (or a test) reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gl/modal_run.h"
#include "platform/afxwin.h"
#include "platform/platform_internal.h"

using modal_run::Control;
using modal_run::ControlOf;
using modal_run::kWaitMs;
using modal_run::RunDriven;
using xdriver::Image;
using xdriver::Rect;
using xdriver::Rgb;
using xdriver::XDriver;

namespace {

// "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)"
const char kQuestionCp936[] =
    "\xe4\xd6\xc8\xbe\xd2\xbb\xb6\xd1\xc8\xfd\xbd\xc7\xd0\xce(YES)  \xe4\xd6\xc8\xbe\xbc\xb8\xb8\xf6\xd2\xbb"
    "\xb0\xe3\xbc\xb8\xba\xce\xc4\xa3\xd0\xcd(NO)";
// The same question as kQuestionCp936, in UTF-8. The boxes are given the CP936 bytes and the
// window property is compared with this string, so the two must be edited together.
const char kQuestionUtf8[] = "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)";

// Finds a button by its label.
Control Button(XDriver& d, Window w, const std::string& label) {
    // Reads the controls afresh and returns the first whose label matches exactly, so its position
    // is that of the box as it stands now.
    for (const Control& c : d.Controls(w))
        if (c.text == label) return c;
    // ADD_FAILURE records the failure without leaving the script, so the caller goes on with an
    // empty Control.
    ADD_FAILURE() << "no button " << label;
    return Control{};
}

// The title is passed twice because the caption is in CP936 while the driver is given the title in
// UTF-8. For plain ASCII captions the two are the same string.
int RunBox(HWND owner, const char* text, const char* caption, UINT flags, const std::string& titleUtf8,
           const std::function<void(XDriver&, Window)>& script) {
    // The copy capture takes the pointers, not the characters, so text and caption must stay alive
    // until RunDriven returns.
    return RunDriven([=] { return MessageBox(owner, text, caption, flags); }, titleUtf8, script);
}

// One way to answer a box. The answer has to end by closing the box, because expected is compared
// with what MessageBox returns.
struct AnswerCase {
    const char* name;
    UINT flags;
    std::function<void(XDriver&, Window)> answer;
    int expected;
};

// Sends plain key presses in the order given; a key with Shift needs d.Key(key, true) instead.
void Keys(XDriver& d, std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) d.Key(k);
}

// Each case opens a box of its own, so the focus starts on the first button and the key sequences
// can be counted from there: Tab, Tab, Enter goes Yes, No, Yes and gives IDYES.
TEST(MessageBoxModal, ReturnsTheButtonChosenByKeyboardMouseOrCloseBox) {
    const UINT question = MB_ICONQUESTION | MB_YESNO;
    const UINT warning = MB_ICONWARNING | MB_OK;
    const AnswerCase cases[] = {
        {"Enter presses the first button, Yes", question, [](XDriver& d, Window) { Keys(d, {XK_Return}); }, IDYES},
        {"Space presses it too", question, [](XDriver& d, Window) { Keys(d, {XK_space}); }, IDYES},
        {"Esc answers No", question, [](XDriver& d, Window) { Keys(d, {XK_Escape}); }, IDNO},
        {"Tab moves to No", question, [](XDriver& d, Window) { Keys(d, {XK_Tab, XK_Return}); }, IDNO},
        {"Tab wraps back to Yes", question, [](XDriver& d, Window) { Keys(d, {XK_Tab, XK_Tab, XK_Return}); }, IDYES},
        {"Shift+Tab wraps to No", question,
         [](XDriver& d, Window) {
             // Going backwards from the first button has to wrap to the last, so Enter then
             // presses No.
             d.Key(XK_Tab, true);
             d.Key(XK_Return);
         },
         IDNO},
        {"keypad Tab moves to No, keypad Space presses it", question,
         [](XDriver& d, Window) {
             // Both keys must work for IDNO: if Tab were ignored, Space would press Yes, and if
             // Space were ignored, nothing would press No.
             EXPECT_TRUE(d.KeyOffTheMap(XK_KP_Tab));
             EXPECT_TRUE(d.KeyOffTheMap(XK_KP_Space));
         },
         IDNO},
        {"Right moves to No", question, [](XDriver& d, Window) { Keys(d, {XK_Right, XK_space}); }, IDNO},
        {"Left wraps to No", question, [](XDriver& d, Window) { Keys(d, {XK_Left, XK_Return}); }, IDNO},
        {"click on No", question, [](XDriver& d, Window w) { d.ClickControl(w, Button(d, w, "No")); }, IDNO},
        {"click on Yes", question, [](XDriver& d, Window w) { d.ClickControl(w, Button(d, w, "Yes")); }, IDYES},
        {"a press dragged off Yes is no click", question,
         [](XDriver& d, Window w) {
             // The button's place is relative to the box, as MoveIn expects, and the press goes to
             // its middle.
             Control yes = Button(d, w, "Yes");
             d.MoveIn(w, yes.x + yes.width / 2, yes.y + yes.height / 2);
             d.ButtonDown(1);
             // Moves to the box's top left corner with the button still held, so the release
             // happens off Yes.
             d.MoveIn(w, 2, 2);
             d.ButtonUp(1);
             // The box must still be open here. Had the drag counted as a click, the result would
             // be IDYES and not the IDNO that Esc gives.
             d.Key(XK_Escape);
         },
         IDNO},
        {"close box answers No", question, [](XDriver& d, Window w) { d.RequestClose(w); }, IDNO},
        {"unmapped by another client (no window manager), it is shown again and answers", question,
         [](XDriver& d, Window w) {
             // NOTE: a window manager owns the mapping of its clients (iconified boxes stay so).
             Atom wmCheck = XInternAtom(d.Dpy(), "_NET_SUPPORTING_WM_CHECK", True);
             // XInternAtom was told not to create the atom, so wmCheck is 0 when no client has
             // ever named it. It is tested before the property call, since asking for atom 0 would
             // be an X error.
             Atom type = 0;
             int format = 0;
             unsigned long count = 0, after = 0;
             unsigned char* data = nullptr;
             // The call also returns Success for a property that does not exist, with a count of
             // 0, so the count decides whether a window manager is there.
             bool wm = wmCheck != 0 &&
                       XGetWindowProperty(d.Dpy(), DefaultRootWindow(d.Dpy()), wmCheck, 0, 1, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                       count > 0;
             // Xlib allocates the returned data, and the caller has to free it.
             if (data) XFree(data);
             // With a window manager the case shrinks to a plain Enter, which gives the same IDYES
             // the table expects.
             if (wm) {
                 d.Key(XK_Return);
                 return;
             }
             XUnmapWindow(d.Dpy(), w);
             // Waits until the server has handled the unmapping. Without it the first poll below
             // could still see the box viewable and pass before it was ever hidden.
             XSync(d.Dpy(), False);
             EXPECT_TRUE(xdriver::WaitUntil(
                 [&] {
                     XWindowAttributes attrs{};
                     return XGetWindowAttributes(d.Dpy(), w, &attrs) && attrs.map_state == IsViewable;
                 },
                 kWaitMs))
                 << "the box stays hidden, so nobody can answer it";
             // A window that is unmapped loses the input focus, so being visible again is not
             // enough: a key sent before the focus returns would not reach the box.
             EXPECT_TRUE(d.WaitForFocus(w, kWaitMs));
             d.Key(XK_Return);
         },
         IDYES},
        {"OK: Enter", warning, [](XDriver& d, Window) { Keys(d, {XK_Return}); }, IDOK},
        {"OK: Esc", warning, [](XDriver& d, Window) { Keys(d, {XK_Escape}); }, IDOK},
        {"OK: close box", warning, [](XDriver& d, Window w) { d.RequestClose(w); }, IDOK},
        {"OK: click", warning, [](XDriver& d, Window w) { d.ClickControl(w, Button(d, w, "OK")); }, IDOK},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        int result = RunBox(nullptr, kQuestionCp936, "RederTest Selection", c.flags, "RederTest Selection",
                            [&c](XDriver& d, Window w) {
                                std::vector<Control> buttons = d.Controls(w);
                                // The mask drops the icon bits, so MB_ICONQUESTION | MB_YESNO
                                // compares equal to MB_YESNO.
                                bool yesNo = (c.flags & MB_TYPEMASK) == MB_YESNO;
                                // A failed ASSERT leaves only this lambda, so the indexing below
                                // is never reached with too few buttons, but the answer is not
                                // sent either.
                                ASSERT_EQ(buttons.size(), yesNo ? 2u : 1u);
                                EXPECT_EQ(buttons[0].text, yesNo ? "Yes" : "OK");
                                if (yesNo) {
                                    EXPECT_EQ(buttons[1].text, "No");
                                }
                                // The key sequences in the table count from this starting focus.
                                EXPECT_TRUE(buttons[0].focused);
                                c.answer(d, w);
                            });
        EXPECT_EQ(result, c.expected);
    }
}

// The title and the text are the exact texts given, in UTF-8; the box is a dialog, transient for
// its owner and centred over it, or centred on the screen when it has none.
TEST(MessageBoxModal, TitleTextOwnerAndPlacement) {
    Display* dpy = PlatformDisplay();
    ASSERT_NE(dpy, nullptr);
    // The owner is a bare record with an X window put in by hand, at (50, 60) and 400 x 300 in
    // size; the placement checks below use these numbers.
    HWND owner = PlatformCreateRecord();
    owner->xwin = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 50, 60, 400, 300, 0, 0, 0);
    XSync(dpy, False);
    CWnd ownerWnd;
    ownerWnd.m_hWnd = owner;

    int result = RunDriven(
        [&] { return ownerWnd.MessageBox(kQuestionCp936, "RederTest Selection", MB_ICONQUESTION | MB_YESNO); },
        "RederTest Selection", [owner](XDriver& d, Window w) {
            EXPECT_EQ(d.StringProperty(w, "WM_NAME"), "RederTest Selection");
            EXPECT_EQ(d.StringProperty(w, "_MSAAVIEWER_TEXT"), kQuestionUtf8);
            std::vector<long> type = d.LongProperty(w, "_NET_WM_WINDOW_TYPE");
            // Stops the script before type[0] is read if the property is missing.
            ASSERT_EQ(type.size(), 1u);
            EXPECT_EQ(static_cast<Atom>(type[0]), d.AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG"));
            Window transientFor = 0;
            EXPECT_TRUE(XGetTransientForHint(d.Dpy(), w, &transientFor));
            EXPECT_EQ(transientFor, owner->xwin);
            Rect r;
            ASSERT_TRUE(d.Geometry(w, &r));
            // The centre of the owner is 50 + 400 / 2 = 250 across and 60 + 300 / 2 = 210 down.
            // One pixel is allowed for the halving of odd sizes.
            EXPECT_NEAR(r.x + r.width / 2, 50 + 200, 1);
            EXPECT_NEAR(r.y + r.height / 2, 60 + 150, 1);
            d.Key(XK_Return);
        });
    EXPECT_EQ(result, IDYES);
    // Detaches the wrapper by hand, as it was attached; the test itself disposes of the owner's
    // window and record below.
    ownerWnd.m_hWnd = nullptr;

    // "错误": a Chinese caption, no owner.
    const char captionCp936[] = "\xb4\xed\xce\xf3";
    result = RunBox(nullptr, "Can't Set The PixelFormat.", captionCp936, MB_OK | MB_ICONWARNING, "错误",
                    [](XDriver& d, Window w) {
                        EXPECT_EQ(d.StringProperty(w, "_MSAAVIEWER_TEXT"), "Can't Set The PixelFormat.");
                        Window transientFor = 0;
                        // With no owner the hint must be absent altogether, not merely name
                        // another window.
                        EXPECT_FALSE(XGetTransientForHint(d.Dpy(), w, &transientFor));
                        Rect r;
                        ASSERT_TRUE(d.Geometry(w, &r));
                        EXPECT_NEAR(r.x, (d.ScreenWidth() - r.width) / 2, 1);
                        EXPECT_NEAR(r.y, (d.ScreenHeight() - r.height) / 2, 1);
                        d.Key(XK_Escape);
                    });
    EXPECT_EQ(result, IDOK);
    XDestroyWindow(dpy, owner->xwin);
    // The X window was destroyed directly through Xlib, so the record has to be marked by hand.
    owner->destroyed = true;
}

// Pixels above the buttons in the box's left part that are clearly coloured (the icon).
struct IconColours {
    int blue = 0, yellow = 0, red = 0;
};

// Counts coloured pixels in the first 60 columns above the buttons, from a single capture. The box
// must already be painted and must have at least one button, whose top edge ends the scan.
IconColours IconArea(XDriver& d, Window w) {
    IconColours out;
    Image shot = d.Capture(w);
    int top = d.Controls(w).front().y;
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < std::min(60, shot.width); ++x) {
            Rgb c = shot.At(x, y);
            // The three tests exclude each other: blue needs red below 100 while the others need
            // it above 180, and yellow and red are split by green. White, grey and black match
            // none of them.
            if (c.b > 150 && c.r < 100) ++out.blue;
            if (c.r > 200 && c.g > 150 && c.b < 80) ++out.yellow;
            if (c.r > 180 && c.g < 90 && c.b < 90) ++out.red;
        }
    return out;
}

TEST(MessageBoxModal, IconFollowsTheFlagsAndTheTextIsDrawnWrapped) {
    struct Case {
        UINT flags;
        bool blue, yellow, red;
    } cases[] = {
        {MB_ICONQUESTION | MB_YESNO, true, false, false},
        {MB_ICONINFORMATION | MB_OK, true, false, false},
        {MB_ICONWARNING | MB_OK, false, true, false},
        {MB_ICONERROR | MB_OK, false, false, true},
        {MB_OK, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RunBox(nullptr, "Release Of DC And RC Failed.", "SHUTDOWN ERROR", c.flags, "SHUTDOWN ERROR",
               [&c](XDriver& d, Window w) {
                   Control first = d.Controls(w).front();
                   // Text drawn: dark pixels between the top margin and the buttons.
                   EXPECT_TRUE(xdriver::WaitUntil(
                       [&] { return d.Capture(w).DarkPixels(0, 0, 10000, first.y - 4) > 60; }, kWaitMs));
                   // Taken only after the wait for the text, because IconArea captures once and
                   // does not retry.
                   IconColours icon = IconArea(d, w);
                   EXPECT_EQ(icon.blue > 100, c.blue) << icon.blue;
                   EXPECT_EQ(icon.yellow > 100, c.yellow) << icon.yellow;
                   EXPECT_EQ(icon.red > 100, c.red) << icon.red;
                   // The returned button is not looked at here, so Esc serves for the boxes with
                   // one button and with two.
                   d.Key(XK_Escape);
               });
    }

    // A long text is wrapped into several lines instead of a box wider than the screen.
    std::string text;
    for (int i = 0; i < 12; ++i) text += "This 3DS file is over version 3 so it may load incorrectly. ";
    // Drops the last space: 12 sentences of 60 characters leave 719.
    text.pop_back();
    RunBox(nullptr, text.c_str(), "Warning", MB_OK, "Warning", [&text](XDriver& d, Window w) {
        EXPECT_EQ(d.StringProperty(w, "_MSAAVIEWER_TEXT"), text);
        Rect r;
        ASSERT_TRUE(d.Geometry(w, &r));
        const int width = r.width;
        // At this width 719 characters on one line would have less than a pixel each, so the text
        // must have been broken into lines.
        EXPECT_LT(width, 640);
        Control ok = d.Controls(w).front();
        EXPECT_GT(ok.y, 6 * 12) << "room for several lines above the button";
        // Dark text pixels on the right half too: the lines run the width of the box.
        EXPECT_TRUE(xdriver::WaitUntil(
            [&] { return d.Capture(w).DarkPixels(width / 2, 0, width / 2, ok.y - 4) > 60; }, kWaitMs));
        d.Key(XK_Return);
    });

    // A text with far more lines than the screen has room for (a model can name a texture of any
    // length) is cut: the box stays on the screen with its button, which a click answers; the
    // window still carries the whole text.
    std::string longText;
    // Every line ends in a newline, the last included, and the property is expected to keep that
    // one too.
    for (int i = 0; i < 400; ++i) longText += "Texture " + std::to_string(i) + " of this model cannot be read.\n";
    int answer = RunBox(nullptr, longText.c_str(), "Warning", MB_OK, "Warning", [&longText](XDriver& d, Window w) {
        EXPECT_EQ(d.StringProperty(w, "_MSAAVIEWER_TEXT"), longText);
        Rect r;
        ASSERT_TRUE(d.Geometry(w, &r));
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.y + r.height, d.ScreenHeight()) << "the box is taller than the screen";
        Control ok = d.Controls(w).front();
        // The button's y is relative to the box, so the box's own y is added to get its place on
        // the screen.
        EXPECT_LE(r.y + ok.y + ok.height, d.ScreenHeight()) << "the button is off the screen";
        // The last line shown ends the cut text with an ellipsis: text is drawn right down to it.
        EXPECT_TRUE(xdriver::WaitUntil(
            [&] { return d.Capture(w).DarkPixels(0, ok.y - 40, r.width, 30) > 20; }, kWaitMs));
        // A click rather than a key, because a key would also answer a box whose button lies out
        // of reach.
        d.ClickControl(w, ok);
    });
    EXPECT_EQ(answer, IDOK);
}

// While a hook is set, MessageBox calls it and shows nothing; null restores the real box.
struct HookCall {
    // What the hook was last given. The texts are copied into strings, so they can be compared
    // after the call is over.
    HWND owner = nullptr;
    std::string text, caption;
    UINT type = 0;
    int calls = 0;
};
// Global because the hook is a plain function pointer and cannot capture anything.
HookCall g_hookCall;

int RecordingHook(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type) {
    g_hookCall.owner = hWnd;
    g_hookCall.text = text;
    g_hookCall.caption = caption;
    g_hookCall.type = type;
    ++g_hookCall.calls;
    // A fixed answer that the test can recognise as the hook's when MessageBox returns it.
    return IDNO;
}

TEST(MessageBoxModal, HookTakesOverUntilCleared) {
    // Clears what an earlier run of this test in the same process may have left, so the call
    // counts start from 0.
    g_hookCall = HookCall{};
    SetMessageBoxHook(&RecordingHook);
    HWND fakeOwner = PlatformCreateRecord();
    // A hooked box is still copied to standard error as one line, unless the copies are off.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(fakeOwner, kQuestionCp936, "RederTest Selection", MB_ICONQUESTION | MB_YESNO), IDNO);
    const std::string copied = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 1) << copied;
    EXPECT_NE(copied.find(": RederTest Selection: "), std::string::npos) << copied;
    // Turning the copies off silences standard error only; the hook is still called, which makes
    // the second of the two calls counted below.
    SetMessageBoxCopies(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(fakeOwner, kQuestionCp936, "RederTest Selection", MB_ICONQUESTION | MB_YESNO), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both settings outlast the test, so they are put back for the tests that follow.
    SetMessageBoxCopies(true);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(g_hookCall.calls, 2);
    EXPECT_EQ(g_hookCall.owner, fakeOwner);
    // The hook gets the caller's CP936 bytes, not a UTF-8 conversion.
    EXPECT_EQ(g_hookCall.text, kQuestionCp936);
    EXPECT_EQ(g_hookCall.caption, "RederTest Selection");
    EXPECT_EQ(g_hookCall.type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));

    int result = RunBox(nullptr, "after the hook", "Warning", MB_OK, "Warning",
                        [](XDriver& d, Window) { d.Key(XK_Return); });
    EXPECT_EQ(result, IDOK);
    // Still 2: the real box was shown without going through the cleared hook.
    EXPECT_EQ(g_hookCall.calls, 2);
}

}  // namespace
