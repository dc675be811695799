// The sample-count dialog's template run by the layer's CDialog under Xvfb and answered with
// XTest keys and clicks: the WM_COMMAND sequence, the DoModal result, the radio group's state,
// the data exchange, the window's placement and what it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl/modal_run.h"
#include "platform/afxwin.h"
#include "res/dialog_templates.h"

using modal_run::Control;
using modal_run::ControlOf;
using modal_run::kWaitMs;
using modal_run::RunDriven;
using xdriver::Image;
using xdriver::Rect;
using xdriver::Rgb;
using xdriver::XDriver;

namespace {

// The same text in two encodings. The dialog is handed the code page bytes, while the window names
// and label text read through X are compared with the UTF-8 form, so those checks pass only if the
// layer converts between them. Change both constants together.
const char kPromptCp936[] = "\xd1\xa1\xd4\xf1\xb2\xc9\xd1\xf9\xb2\xce\xca\xfd";  // "选择采样参数"
const char kPromptUtf8[] = "选择采样参数";
const int kRadios[] = {IDC_SAMPLE_1X, IDC_SAMPLE_2X, IDC_SAMPLE_4X, IDC_SAMPLE_8X, IDC_SAMPLE_16X};

// A dialog on template 103 that behaves like the viewer's and records what it hears.
class CProbeDlg : public CDialog {
public:
    // Templates are registered here so that DoModal can find the dialog. The prompt is only a
    // starting value: a test may replace it up to DoModal, because the label is filled during
    // OnInitDialog.
    CProbeDlg() : CDialog(IDD_SAMPLE_DIALOG) {
        RegisterResourceTemplates();
        m_strPrompt = kPromptCp936;
    }

    CString m_strPrompt;
    std::vector<int> m_clicks;       // ids of the BN_CLICKED notifications, in order
    bool m_bClosed = false;          // OnClose ran
    int m_nCheckedAtOk = 0;          // the radio that BM_GETCHECK found checked when OK was clicked
    // Counts every checked radio, since m_nCheckedAtOk keeps just the last one found and could not
    // show that two were checked at once.
    int m_nCheckedCountAtOk = 0;
    CString m_strPromptAtOk;         // m_strPrompt after UpdateData(TRUE) in the OK handler
    bool m_bUnknownItemNull = false; // GetDlgItem of an id the template lacks gave null
    // The -1 start values of this and the next field match neither BST_CHECKED (1) nor
    // BST_UNCHECKED (0), so a query that never ran cannot pass for an answer.
    LRESULT m_checkAfterSet = -1;    // BM_GETCHECK of 1X right after BM_SETCHECK
    LRESULT m_checkOfOther = -1;     // BM_GETCHECK of 2X then
    std::function<void(CProbeDlg*, int)> m_onClick;  // extra action of a test on each click

protected:
    // Serves both directions: the base OnInitDialog runs it to copy m_strPrompt into the label,
    // and UpdateData(TRUE) in OnSampleOK runs it to copy the label's text back.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_SAMPLE_PROMPT, m_strPrompt); }

    BOOL OnInitDialog() override {
        // The base call comes first because it performs the data exchange that fills the label.
        CDialog::OnInitDialog();
        // BM_SETCHECK changes the state without sending BN_CLICKED, so this initial check leaves
        // m_clicks empty and the tests' expected lists begin with the user's first action.
        GetDlgItem(IDC_SAMPLE_1X)->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
        m_checkAfterSet = GetDlgItem(IDC_SAMPLE_1X)->SendMessage(BM_GETCHECK, 0, 0);
        m_checkOfOther = GetDlgItem(IDC_SAMPLE_2X)->SendMessage(BM_GETCHECK, 0, 0);
        m_bUnknownItemNull = GetDlgItem(9999) == nullptr;
        // TRUE leaves the focus to the dialog code, which gives it to the first tab stop. The key
        // scripts wait for exactly that, 1X focused, before typing.
        return TRUE;
    }

    // All button handlers come through here, which makes m_clicks one ordered record. The id is
    // stored before the test's extra action runs, and for OK both happen before the radios and the
    // label are read.
    void Clicked(int id) {
        m_clicks.push_back(id);
        if (m_onClick) m_onClick(this, id);
    }
    void On1X() { Clicked(IDC_SAMPLE_1X); }
    void On2X() { Clicked(IDC_SAMPLE_2X); }
    void On4X() { Clicked(IDC_SAMPLE_4X); }
    void On8X() { Clicked(IDC_SAMPLE_8X); }
    void On16X() { Clicked(IDC_SAMPLE_16X); }
    // Reads the controls first and ends the dialog last. It does not call CDialog::OnOK, so an
    // IDOK that arrives without this handler, as from Enter on a radio, leaves IDC_SAMPLE_OK out
    // of m_clicks and m_nCheckedAtOk at 0.
    void OnSampleOK() {
        Clicked(IDC_SAMPLE_OK);
        for (int id : kRadios) {
            if (GetDlgItem(id)->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED) {
                m_nCheckedAtOk = id;
                ++m_nCheckedCountAtOk;
            }
        }
        UpdateData(TRUE);
        m_strPromptAtOk = m_strPrompt;
        EndDialog(IDOK);
    }
    void OnClose() {
        m_bClosed = true;
        // Passes WM_CLOSE on to the default handling, which is what cancels the dialog; recording
        // the message alone would leave it open.
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_BN_CLICKED(IDC_SAMPLE_1X, On1X)
    ON_BN_CLICKED(IDC_SAMPLE_2X, On2X)
    ON_BN_CLICKED(IDC_SAMPLE_4X, On4X)
    ON_BN_CLICKED(IDC_SAMPLE_8X, On8X)
    ON_BN_CLICKED(IDC_SAMPLE_16X, On16X)
    ON_BN_CLICKED(IDC_SAMPLE_OK, OnSampleOK)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// Runs the dialog with a driver script and returns DoModal's result.
intptr_t RunProbe(CProbeDlg& dlg, const std::function<void(XDriver&, Window)>& script) {
    // The UTF-8 prompt is passed even by the test that gives the label another text, so it must
    // not be tied to m_strPrompt.
    return RunDriven([&dlg] { return dlg.DoModal(); }, kPromptUtf8, script);
}

struct KeyStroke {
    KeySym sym;
    bool shift;
};

struct KeyCase {
    const char* name;
    std::vector<KeyStroke> keys;
    // The exact notifications expected, in order; an extra or repeated click fails the case just
    // as a missing one does.
    std::vector<int> clicks;
    intptr_t result;
    int checkedAtOk;  // 0 when OK is not clicked
};

TEST(DialogModal, KeyboardMovesFocusChecksRadiosAndClicksButtons) {
    // 1X starts focused and checked. In the first case Down, Down therefore clicks 2X and 4X, Tab
    // leaves the group for OK, and Space presses it with 4X still checked. In the case with five
    // Downs the first four click 2X to 16X and the fifth only focuses OK, which appears in the
    // list once Space presses it, with 16X still checked.
    const KeyCase cases[] = {
        {"arrows check and click, Tab reaches OK, Space presses it",
         {{XK_Down, false}, {XK_Down, false}, {XK_Tab, false}, {XK_space, false}},
         {IDC_SAMPLE_2X, IDC_SAMPLE_4X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_4X},
        {"Space clicks the focused radio, Enter the focused push button",
         {{XK_space, false}, {XK_Tab, false}, {XK_Return, false}},
         {IDC_SAMPLE_1X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_1X},
        {"Right and Left move both ways",
         {{XK_Right, false}, {XK_Right, false}, {XK_Left, false}, {XK_Tab, false}, {XK_space, false}},
         {IDC_SAMPLE_2X, IDC_SAMPLE_4X, IDC_SAMPLE_2X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_2X},
        {"Shift+Tab from OK returns to the checked radio",
         {{XK_Down, false}, {XK_Tab, false}, {XK_Tab, true}, {XK_Down, false}, {XK_Tab, false},
          {XK_Return, false}},
         {IDC_SAMPLE_2X, IDC_SAMPLE_4X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_4X},
        {"the group runs on to OK (no WS_GROUP there): arrows reach it without clicking it",
         {{XK_Down, false}, {XK_Down, false}, {XK_Down, false}, {XK_Down, false}, {XK_Down, false},
          {XK_space, false}},
         {IDC_SAMPLE_2X, IDC_SAMPLE_4X, IDC_SAMPLE_8X, IDC_SAMPLE_16X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_16X},
        {"Up from 1X wraps to OK, Enter presses it",
         {{XK_Up, false}, {XK_Return, false}}, {IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_1X},
        {"Tab from OK wraps to the radio group as one stop",
         {{XK_Tab, false}, {XK_Tab, false}, {XK_Down, false}, {XK_Tab, false}, {XK_space, false}},
         {IDC_SAMPLE_2X, IDC_SAMPLE_OK}, IDOK, IDC_SAMPLE_2X},
        {"Enter on a radio is IDOK through CDialog::OnOK (no default button), not a click of OK",
         {{XK_Down, false}, {XK_Down, false}, {XK_Return, false}}, {IDC_SAMPLE_2X, IDC_SAMPLE_4X}, IDOK, 0},
        {"Esc cancels", {{XK_Down, false}, {XK_Escape, false}}, {IDC_SAMPLE_2X}, IDCANCEL, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so focus, checked radio and recorded clicks never carry
        // over from the one before.
        CProbeDlg dlg;
        intptr_t result = RunProbe(dlg, [&c](XDriver& d, Window w) {
            // Keys go to whatever has the focus, so typing starts only after the dialog has
            // settled on its first control.
            EXPECT_TRUE(d.WaitForFocusedControl(w, IDC_SAMPLE_1X, kWaitMs)) << "first tab stop focused";
            for (const KeyStroke& k : c.keys) d.Key(k.sym, k.shift);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dlg.m_clicks, c.clicks);
        EXPECT_EQ(dlg.m_nCheckedAtOk, c.checkedAtOk);
        if (c.checkedAtOk) {
            EXPECT_EQ(dlg.m_nCheckedCountAtOk, 1) << "one radio of the group checked";
        }
        EXPECT_FALSE(dlg.m_bClosed);
    }
}

// The keypad's Tab and Space act as the main keys do (keypad Enter was checked with the others).
TEST(DialogModal, KeypadTabAndSpaceWorkAsTheMainKeys) {
    CProbeDlg dlg;
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) {
        EXPECT_TRUE(d.WaitForFocusedControl(w, IDC_SAMPLE_1X, kWaitMs)) << "first tab stop focused";
        EXPECT_TRUE(d.KeyOffTheMap(XK_KP_Tab));
        // Without this wait Space could reach 1X while it still has the focus and be recorded as a
        // click of that radio.
        EXPECT_TRUE(d.WaitForFocusedControl(w, IDC_SAMPLE_OK, kWaitMs)) << "keypad Tab moves to OK";
        EXPECT_TRUE(d.KeyOffTheMap(XK_KP_Space));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_clicks, (std::vector<int>{IDC_SAMPLE_OK}));
}

TEST(DialogModal, MouseClicksCheckRadiosAndPressOk) {
    CProbeDlg dlg;
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) {
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_PROMPT));  // the label takes no click
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_16X));
        EXPECT_TRUE(d.WaitForFocusedControl(w, IDC_SAMPLE_16X, kWaitMs));
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_4X));
        // The controls are polled because the click is handled asynchronously to this script. 1X
        // is included since OnInitDialog checked it: the group must have cleared both it and 16X.
        EXPECT_TRUE(xdriver::WaitUntil(
            [&] {
                return ControlOf(d, w, IDC_SAMPLE_4X).checked && !ControlOf(d, w, IDC_SAMPLE_16X).checked &&
                       !ControlOf(d, w, IDC_SAMPLE_1X).checked;
            },
            kWaitMs));
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_OK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_clicks, (std::vector<int>{IDC_SAMPLE_16X, IDC_SAMPLE_4X, IDC_SAMPLE_OK}));
    EXPECT_EQ(dlg.m_nCheckedAtOk, IDC_SAMPLE_4X);
    EXPECT_EQ(dlg.m_nCheckedCountAtOk, 1);
}

TEST(DialogModal, PressDraggedOffAButtonIsNoClick) {
    CProbeDlg dlg;
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) {
        Control ok = ControlOf(d, w, IDC_SAMPLE_OK);
        Control r8 = ControlOf(d, w, IDC_SAMPLE_8X);
        // Two presses that are released elsewhere: OK's at the window's corner, and 8X's 40 pixels
        // below its lower edge. Neither may notify, so Escape is needed to end the dialog and
        // m_clicks stays empty.
        d.MoveIn(w, ok.x + ok.width / 2, ok.y + ok.height / 2);
        d.ButtonDown(1);
        d.MoveIn(w, 2, 2);
        d.ButtonUp(1);
        d.MoveIn(w, r8.x + r8.width / 2, r8.y + r8.height / 2);
        d.ButtonDown(1);
        d.MoveIn(w, r8.x + r8.width / 2, r8.y + r8.height + 40);
        d.ButtonUp(1);
        d.Key(XK_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dlg.m_clicks.empty());
}

TEST(DialogModal, CloseBoxGoesThroughOnCloseAndCancels) {
    CProbeDlg dlg;
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) { d.RequestClose(w); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dlg.m_bClosed);
    EXPECT_TRUE(dlg.m_clicks.empty());
}

TEST(DialogModal, DataExchangeFillsTheLabelAndReadsItBack) {
    CProbeDlg dlg;
    dlg.m_strPrompt = "Pick a count";
    // Changes the label only, not m_strPrompt. The new text can reach m_strPromptAtOk solely
    // through the UpdateData(TRUE) in OnSampleOK, which proves the reading direction; the first
    // check in the script proves the filling one.
    dlg.m_onClick = [](CProbeDlg* self, int id) {
        if (id == IDC_SAMPLE_2X) self->GetDlgItem(IDC_SAMPLE_PROMPT)->SetWindowText("changed");
    };
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) {
        EXPECT_EQ(ControlOf(d, w, IDC_SAMPLE_PROMPT).text, "Pick a count");
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_2X));
        EXPECT_TRUE(
            xdriver::WaitUntil([&] { return ControlOf(d, w, IDC_SAMPLE_PROMPT).text == "changed"; }, kWaitMs));
        d.ClickControl(w, ControlOf(d, w, IDC_SAMPLE_OK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_STREQ(dlg.m_strPromptAtOk.GetString(), "changed");
    EXPECT_EQ(dlg.m_checkAfterSet, BST_CHECKED);
    EXPECT_EQ(dlg.m_checkOfOther, BST_UNCHECKED);
    EXPECT_TRUE(dlg.m_bUnknownItemNull);
}

// The window as the user sees it: borderless but managed, centred, laid out in dialog units,
// the prompt legible in its label and 1X shown checked.
TEST(DialogModal, WindowIsCentredBorderlessAndShowsItsControls) {
    CProbeDlg dlg;
    intptr_t result = RunProbe(dlg, [](XDriver& d, Window w) {
        EXPECT_EQ(d.StringProperty(w, "_NET_WM_NAME"), kPromptUtf8);
        EXPECT_EQ(d.StringProperty(w, "WM_NAME"), kPromptUtf8);
        // The first value, 2, is the flag saying that the decorations field counts; that field,
        // the third, is 0 and asks for no border or title.
        EXPECT_EQ(d.LongProperty(w, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
        std::vector<long> type = d.LongProperty(w, "_NET_WM_WINDOW_TYPE");
        ASSERT_EQ(type.size(), 1u);
        EXPECT_EQ(static_cast<Atom>(type[0]), d.AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG"));
        XWindowAttributes attrs;
        XGetWindowAttributes(d.Dpy(), w, &attrs);
        // An override-redirect window would bypass the window manager, so this is the managed half
        // of the borderless window.
        EXPECT_FALSE(attrs.override_redirect);

        Rect r;
        ASSERT_TRUE(d.Geometry(w, &r));
        const int width = r.width, height = r.height;
        EXPECT_NEAR(r.x, (d.ScreenWidth() - width) / 2, 1);
        EXPECT_NEAR(r.y, (d.ScreenHeight() - height) / 2, 1);
        // A range rather than one size, because dialog units scale with the font: over 98 units of
        // width it allows about 1.4 to 2.0 pixels per unit.
        EXPECT_TRUE(width >= 140 && width <= 200 && height >= 250 && height <= 340) << width << "x" << height;

        // Every control where the template puts it, in the dialog's own units.
        const DialogTemplate* t = FindDialogTemplate(IDD_SAMPLE_DIALOG);
        ASSERT_NE(t, nullptr);
        std::vector<Control> controls = d.Controls(w);
        ASSERT_EQ(static_cast<int>(controls.size()), t->itemCount);
        // Pixels per dialog unit, taken from the real window. With a width of 147, ux is 1.5 and
        // an item at x = 10 belongs at pixel 15; the tolerance of 1.5 pixels absorbs rounding.
        double ux = width / 98.0, uy = height / 168.0;
        for (int i = 0; i < t->itemCount; ++i) {
            const DialogItemTemplate& item = t->items[i];
            // Controls are matched by index, so they must be listed in template order; the id
            // check catches a mismatch before the positions mislead.
            EXPECT_EQ(controls[static_cast<size_t>(i)].id, item.id);
            EXPECT_NEAR(controls[static_cast<size_t>(i)].x, item.x * ux, 1.5) << item.id;
            EXPECT_NEAR(controls[static_cast<size_t>(i)].y, item.y * uy, 1.5) << item.id;
            EXPECT_NEAR(controls[static_cast<size_t>(i)].width, item.cx * ux, 1.5) << item.id;
            EXPECT_NEAR(controls[static_cast<size_t>(i)].height, item.cy * uy, 1.5) << item.id;
        }

        Control label = ControlOf(d, w, IDC_SAMPLE_PROMPT);
        EXPECT_EQ(label.text, kPromptUtf8);
        // Legible text: dark pixels inside the label, none in the empty band above it.
        EXPECT_TRUE(xdriver::WaitUntil(
            [&] { return d.Capture(w).DarkPixels(label.x, label.y, label.width, label.height) > 40; }, kWaitMs));
        // One capture serves all the checks below, so they compare areas of the same picture.
        Image shot = d.Capture(w);
        EXPECT_EQ(shot.DarkPixels(0, 0, width, label.y - 2), 0);
        // 1X carries the radio dot, 2X does not: compare their circles (the left square of each).
        Control r1 = ControlOf(d, w, IDC_SAMPLE_1X), r2 = ControlOf(d, w, IDC_SAMPLE_2X);
        // A 7 x 7 square, 49 pixels, centred on the control's height: for a height of 16 it covers
        // rows 5 to 11. A filled dot must darken more than 15 of them, an empty circle fewer than
        // 5.
        int dark1 = shot.DarkPixels(r1.x + 3, r1.y + r1.height / 2 - 3, 7, 7);
        int dark2 = shot.DarkPixels(r2.x + 3, r2.y + r2.height / 2 - 3, 7, 7);
        EXPECT_GT(dark1, 15);
        EXPECT_LT(dark2, 5);
        // The radio labels and the OK text are drawn.
        EXPECT_GT(shot.DarkPixels(r2.x + 16, r2.y, r2.width - 16, r2.height), 10);
        Control ok = ControlOf(d, w, IDC_SAMPLE_OK);
        // The inset of 4 pixels on each side keeps the button's edges from counting as text.
        EXPECT_GT(shot.DarkPixels(ok.x + 4, ok.y + 4, ok.width - 8, ok.height - 8), 10);
        d.Key(XK_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// A dialog that ends itself while initialising never shows; an unknown template gives -1.
class CEndsAtInitDlg : public CDialog {
public:
    CEndsAtInitDlg() : CDialog(IDD_SAMPLE_DIALOG) { RegisterResourceTemplates(); }

protected:
    BOOL OnInitDialog() override {
        // 42 is neither IDOK nor IDCANCEL, so DoModal can only have taken it from this call.
        EndDialog(42);
        return TRUE;
    }
};

TEST(DialogModal, EndDialogDuringInitAndUnknownTemplate) {
    CEndsAtInitDlg ends;
    // Run without a driver script, since no input should be needed: DoModal has to return by
    // itself in both cases.
    EXPECT_EQ(ends.DoModal(), 42);
    CDialog unknown(4242);
    EXPECT_EQ(unknown.DoModal(), -1);
}

}  // namespace
