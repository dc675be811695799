// Dialogs from a template held as data: the registered templates, the window and its controls,
// the initial data exchange, keyboard and mouse handling of the controls, and the modal loop
// until EndDialog.
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <memory>

#include "controls.h"
#include "picture.h"
#include "dialog_template.h"
#include "text.h"

struct DialogRunner;

namespace {

// The dialog font's stand-in: "MS Sans Serif" 8 pt is shown with the CJK-capable sans-serif at
// 12 pixels, legible for the Chinese prompt and close to the original's base units.
const int kDialogFontPixels = 12;

// The dialog code's tables: the templates the program registered and the runs in progress.
struct DialogTables {
    std::vector<const DialogTemplate*> templates;  // by id, one each
    std::vector<DialogRunner*> runs;               // innermost last
};

DialogTables& Dialogs() {
    static DialogTables tables;
    return tables;
}

std::vector<const DialogTemplate*>& RegisteredTemplates() { return Dialogs().templates; }

// The registered template with this id; null when there is none.
const DialogTemplate* FindRegisteredTemplate(UINT id) {
    for (const DialogTemplate* t : RegisteredTemplates()) {
        if (t->id == id) return t;
    }
    return nullptr;
}

}  // namespace

// Registers a template, replacing one of the same id.
void RegisterDialogTemplate(const DialogTemplate* tmpl) {
    if (!tmpl) return;
    for (const DialogTemplate*& t : RegisteredTemplates()) {
        if (t->id == tmpl->id) {
            t = tmpl;
            return;
        }
    }
    RegisteredTemplates().push_back(tmpl);
}

// One modal run of a dialog: its window, controls and keyboard state.
struct DialogRunner {
    CDialog* dlg = nullptr;
    const DialogTemplate* tmpl = nullptr;
    HWND hwnd = nullptr;
    ModalWindow win;
    XftFont* font = nullptr;
    std::vector<Control> controls;
    std::vector<std::unique_ptr<CWnd>> controlWnds;
    ModalEventHandler events;
    bool dirty = true;

    // Runs that are in progress, innermost last.
    static std::vector<DialogRunner*>& Active() { return Dialogs().runs; }

    // The run whose dialog window is hDlg; null when none.
    static DialogRunner* Find(HWND hDlg) {
        for (DialogRunner* run : Active()) {
            if (run->hwnd == hDlg) return run;
        }
        return nullptr;
    }

    // Access to the dialog's end state.
    static bool Ended(CDialog* dlg) { return dlg->m_bEnded; }
    static void End(CDialog* dlg, int result) {
        dlg->m_bEnded = true;
        dlg->m_nResult = result;
    }
    static int Result(CDialog* dlg) { return dlg->m_nResult; }
    static void Reset(CDialog* dlg) {
        dlg->m_bEnded = false;
        dlg->m_nResult = IDCANCEL;
    }

    // Window procedure of the controls: check state and text.
    static LRESULT ControlProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Control* c = hWnd ? static_cast<Control*>(hWnd->procData) : nullptr;
        if (!c) return 0;
        DialogRunner* run = Find(hWnd->parent);
        switch (message) {
            case BM_GETCHECK:
                return c->checked ? BST_CHECKED : BST_UNCHECKED;
            case BM_SETCHECK:
                c->checked = (wParam == BST_CHECKED);
                if (run) run->dirty = true;
                return 0;
            case WM_SETTEXT:
                c->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
                hWnd->text = c->text;
                if (run) run->dirty = true;
                return TRUE;
            default:
                return ::DefWindowProc(hWnd, message, wParam, lParam);
        }
    }

    // Builds the window and the controls from the template.
    bool Build() {
        font = PlatformOpenUiFont(kDialogFontPixels);
        int avg = 0, ch = 0;
        PlatformFontBaseUnits(font, &avg, &ch);
        int w = MulDiv(tmpl->cx, avg, 4);
        int h = MulDiv(tmpl->cy, ch, 8);

        HWND parent = dlg->m_pParentWnd ? dlg->m_pParentWnd->m_hWnd : nullptr;
        Window owner = parent && !parent->destroyed ? parent->xwin : 0;
        int x = 0, y = 0;
        ToolkitCentreWindow(owner, w, h, &x, &y);

        // The template's title is empty; the X title names the dialog by its first static text so
        // that the window can be told apart (and found by tests).
        std::string title = tmpl->title ? tmpl->title : "";
        if (title.empty()) {
            for (int i = 0; i < tmpl->itemCount; ++i) {
                const DialogItemTemplate& item = tmpl->items[i];
                if (ToolkitKindFromClass(item.className, item.style) == ControlKind::Static && item.text) {
                    title = item.text;
                    break;
                }
            }
        }
        bool borderless = !(tmpl->style & WS_CAPTION);
        if (!win.Create(owner, x, y, w, h, CodePageToUtf8(title.c_str()), borderless)) return false;

        hwnd = PlatformCreateRecord();
        hwnd->xwin = win.xwin;
        hwnd->parent = parent;
        hwnd->wnd = dlg;
        hwnd->className = "#32770";
        hwnd->style = tmpl->style;
        hwnd->exStyle = tmpl->exStyle;
        hwnd->rect = {x, y, x + w, y + h};
        hwnd->clientWidth = w;
        hwnd->clientHeight = h;
        hwnd->text = tmpl->title ? tmpl->title : "";
        dlg->m_hWnd = hwnd;
        PlatformAssociate(win.xwin, hwnd);

        controls.reserve(static_cast<size_t>(tmpl->itemCount));
        for (int i = 0; i < tmpl->itemCount; ++i) {
            const DialogItemTemplate& item = tmpl->items[i];
            Control c;
            c.kind = ToolkitKindFromClass(item.className, item.style);
            c.id = item.id;
            c.style = item.style;
            c.rect = {MulDiv(item.x, avg, 4), MulDiv(item.y, ch, 8),
                      MulDiv(item.x + item.cx, avg, 4), MulDiv(item.y + item.cy, ch, 8)};
            c.text = item.text ? item.text : "";
            controls.push_back(c);
        }
        for (size_t i = 0; i < controls.size(); ++i) {
            const DialogItemTemplate& item = tmpl->items[i];
            HWND rec = PlatformCreateRecord();
            rec->parent = hwnd;
            rec->className = item.className ? item.className : "";
            rec->style = item.style;
            rec->exStyle = item.exStyle;
            rec->id = item.id;
            rec->rect = controls[i].rect;
            rec->clientWidth = static_cast<int>(controls[i].rect.right - controls[i].rect.left);
            rec->clientHeight = static_cast<int>(controls[i].rect.bottom - controls[i].rect.top);
            rec->text = controls[i].text;
            rec->proc = &ControlProc;
            rec->procData = &controls[i];
            std::unique_ptr<CWnd> wnd(new CWnd());
            wnd->m_hWnd = rec;
            rec->wnd = wnd.get();
            controls[i].hwnd = rec;
            controlWnds.push_back(std::move(wnd));
        }
        return true;
    }

    // Detaches and retires the records, destroys the window.
    void Teardown() {
        for (Control& c : controls) {
            if (!c.hwnd) continue;
            c.hwnd->destroyed = true;
            c.hwnd->wnd = nullptr;
            c.hwnd->procData = nullptr;
        }
        for (auto& wnd : controlWnds) wnd->m_hWnd = nullptr;
        controlWnds.clear();
        if (hwnd) {
            PlatformDissociate(win.xwin);
            hwnd->destroyed = true;
            hwnd->wnd = nullptr;
            hwnd->xwin = 0;
        }
        dlg->m_hWnd = nullptr;
        win.Destroy();
    }

    // Draws the dialog and its controls and shows the result.
    void Paint() {
        ControlPainter p = win.Painter(font);
        ToolkitFillRect(p, RECT{0, 0, win.width, win.height}, kDialogFaceColour);
        std::string statics;
        for (const Control& c : controls) {
            ToolkitDrawControl(p, c);
            if (c.kind == ControlKind::Static) statics += CodePageToUtf8(c.text.c_str());
        }
        win.SetUtf8Property(PlatformAtom().controlsProperty, ToolkitDescribeControls(controls));
        win.SetUtf8Property(PlatformAtom().textProperty, statics);
        win.Present();
        dirty = false;
    }

    // Moves the focus to a control.
    void Focus(int index) {
        if (index == ToolkitFocused(controls)) return;
        ToolkitSetFocus(controls, index);
        dirty = true;
    }

    // A click of a button: an auto radio button checks itself and unchecks its group; then the
    // dialog hears BN_CLICKED.
    void Click(int index) {
        if (index < 0 || index >= static_cast<int>(controls.size())) return;
        Control& c = controls[static_cast<size_t>(index)];
        if (c.kind == ControlKind::Static) return;
        if (c.kind == ControlKind::RadioButton) ToolkitCheckRadio(controls, index);
        dirty = true;
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(c.hwnd));
    }

    // Sends the dialog a button command for an id, with the control's handle when it has one.
    void SendCommand(int id) {
        HWND control = nullptr;
        for (const Control& c : controls) {
            if (c.id == id) control = c.hwnd;
        }
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    }

    // The default push button, or -1.
    int DefaultButton() const {
        for (size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].kind == ControlKind::PushButton && (controls[i].style & 0xF) == BS_DEFPUSHBUTTON)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The dialog keys: Tab order, arrows in the group, Space, Enter, Esc.
    void HandleKey(UINT vk, bool shift) {
        int focus = ToolkitFocused(controls);
        switch (vk) {
            case VK_TAB:
                Focus(ToolkitNextTabStop(controls, focus, shift));
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (focus < 0) break;
                int next = ToolkitNextInGroup(controls, focus, vk == VK_LEFT || vk == VK_UP);
                if (next == focus) break;
                Focus(next);
                if (controls[static_cast<size_t>(next)].kind == ControlKind::RadioButton) Click(next);
                break;
            }
            case VK_SPACE:
                if (focus >= 0) Click(focus);
                break;
            case VK_RETURN:
                // A focused push button is pressed; otherwise the default push button, and in a
                // dialog without one Enter is the command IDOK (no such control needed), which
                // the dialog's map turns into OnOK.
                if (focus >= 0 && controls[static_cast<size_t>(focus)].kind == ControlKind::PushButton)
                    Click(focus);
                else if (DefaultButton() >= 0)
                    Click(DefaultButton());
                else
                    SendCommand(IDOK);
                break;
            case VK_ESCAPE:
                SendCommand(IDCANCEL);
                break;
            default:
                break;
        }
    }

    // What an event of the dialog window came to: a click, a key, the close box, destruction.
    void Handle(const ModalOutcome& outcome) {
        if (outcome.redraw) dirty = true;
        switch (outcome.kind) {
            case ModalOutcome::Kind::Clicked:
                Click(outcome.control);
                break;
            case ModalOutcome::Kind::Key:
                HandleKey(outcome.key, outcome.shift);
                break;
            case ModalOutcome::Kind::Close:
                ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                break;
            case ModalOutcome::Kind::Destroyed:
                // Destroyed from outside: the dialog is cancelled.
                if (!Ended(dlg)) End(dlg, IDCANCEL);
                break;
            case ModalOutcome::Kind::Nothing:
                break;
        }
    }

    // The whole run: build, initialise, show, loop until EndDialog, tear down.
    intptr_t Run() {
        Reset(dlg);
        if (!Build()) {
            win.Destroy();
            return -1;
        }
        Active().push_back(this);
        LRESULT setFocus = ::SendMessage(hwnd, WM_INITDIALOG, 0, 0);
        if (setFocus && ToolkitFocused(controls) < 0) Focus(ToolkitNextTabStop(controls, -1, false));
        if (!Ended(dlg)) {
            Paint();
            PlatformShowAndActivate(win.xwin);
            Paint();
        }
        while (!Ended(dlg)) {
            Handle(events.Next(win, controls));
            if (dirty && !Ended(dlg)) Paint();
        }
        Active().erase(std::find(Active().begin(), Active().end(), this));
        Teardown();
        return Result(dlg);
    }
};

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_BN_CLICKED(IDOK, OnOK)
    ON_BN_CLICKED(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// A dialog on a template, owned by a parent window (or none).
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Nothing outlives DoModal, so nothing is left to release.
CDialog::~CDialog() = default;

// Runs the dialog of the template modally and returns the EndDialog value; -1 when the dialog
// cannot be made (no such template, no display).
intptr_t CDialog::DoModal() {
    const DialogTemplate* tmpl = FindRegisteredTemplate(m_nIDTemplate);
    if (!tmpl) {
        ReportPlatformError("CDialog::DoModal", "no dialog template registered with this id");
        return -1;
    }
    if (!PlatformDisplay()) return -1;
    DialogRunner run;
    run.dlg = this;
    run.tmpl = tmpl;
    return run.Run();
}

// Ends the modal loop with a result.
void CDialog::EndDialog(int nResult) { DialogRunner::End(this, nResult); }

// Initial data exchange; TRUE lets the layer set the focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// OK: the controls' data goes to the members, then the dialog ends with IDOK.
void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

// Cancel: ends the dialog with IDCANCEL.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// WM_CLOSE: a dialog's default processing cancels it.
void CDialog::OnClose() { Default(); }

// Default processing of a dialog: WM_INITDIALOG initialises it, WM_CLOSE cancels it.
LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_CLOSE:
            OnCancel();
            return 0;
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// The framework object of a dialog control by id; null when this window has none.
CWnd* CWnd::GetDlgItem(int nID) const {
    DialogRunner* run = DialogRunner::Find(m_hWnd);
    if (!run) return nullptr;
    for (const Control& c : run->controls) {
        if (c.id == nID && c.hwnd) return c.hwnd->wnd;
    }
    return nullptr;
}

// Runs the data exchange in one direction.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

// Exchanges a control's text with a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (!pDX || !pDX->m_pDlgWnd) return;
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (!control || !control->m_hWnd) return;
    HWND rec = control->m_hWnd;
    if (pDX->m_bSaveAndValidate) {
        value = rec->text.c_str();
    } else {
        DialogRunner::ControlProc(rec, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.GetString()));
    }
}
