// Window classes, window records and their handle registry, CWnd and CFrameWnd: creation,
// destruction, message-map dispatch, default processing, titles and painting.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform_internal.h"
#include "text.h"
#include "toplevel.h"
#include "wingl.h"

namespace {

// A registered window class: its styles and cursor.
struct WindowClass {
    std::string name;
    UINT style = 0;
    HCURSOR cursor = nullptr;
};

// The message each framework object is handling right now, innermost last (for Default()).
struct CurrentMessage {
    CWnd* wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The window code's tables. Made on first use and never destroyed, so that stale handles stay
// recognisable until the process ends, static destruction included; records are never freed.
struct WindowTables {
    std::deque<WindowClass> classes;                 // never unregistered; a deque keeps names in place
    std::unordered_set<PlatformWindow*> records;     // every record ever made, live or destroyed
    std::unordered_set<PlatformWindow*> destroying;  // windows whose destruction has begun
    std::vector<CurrentMessage> messageStack;        // the messages being handled, innermost last
    std::vector<PlatformWindow*> procStack;          // records whose procedure runs, innermost last
};

WindowTables& Tables() {
    static WindowTables* tables = new WindowTables();
    return *tables;
}

std::deque<WindowClass>& Classes() { return Tables().classes; }
std::unordered_set<PlatformWindow*>& Records() { return Tables().records; }
// A nested DestroyWindow of a window in this set does not run its destruction twice.
std::unordered_set<PlatformWindow*>& Destroying() { return Tables().destroying; }
std::vector<CurrentMessage>& MessageStack() { return Tables().messageStack; }
// A procedure that asks DefWindowProc for the default gets the default handling instead of itself.
std::vector<PlatformWindow*>& ProcStack() { return Tables().procStack; }

const int kUseDefault = INT_MIN;  // the framework's "default position/size" value
const int kDefaultWidth = 640;
const int kDefaultHeight = 480;

// The class record registered under a name; null when unknown.
const WindowClass* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    for (const WindowClass& wc : Classes()) {
        if (wc.name == name) return &wc;
    }
    return nullptr;
}

// TRUE when the handle is one of ours, live or destroyed.
bool IsRecord(HWND hWnd) { return hWnd && Records().count(hWnd) != 0; }

// The arrow cursor of the connection, made once.
Cursor ArrowCursor(Display* dpy) {
    PlatformConnection& x = PlatformX();
    if (x.arrowCursor == None) x.arrowCursor = XCreateFontCursor(dpy, XC_left_ptr);
    return x.arrowCursor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window classes.

// Registers (or finds) the class with these styles and cursor and returns its name.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH, HICON) {
    char name[64];
    std::snprintf(name, sizeof name, "Afx:%x:%p", nClassStyle, hCursor);
    if (const WindowClass* existing = FindClass(name)) return existing->name.c_str();
    Classes().push_back(WindowClass{name, nClassStyle, hCursor});
    return Classes().back().name.c_str();
}

// The arrow is the only cursor; its handle is a token that window creation turns into an X cursor.
HCURSOR LoadCursor(HINSTANCE, LPCSTR lpCursorName) {
    if (lpCursorName != IDC_ARROW) return nullptr;
    return const_cast<char*>(IDC_ARROW);
}

// ---------------------------------------------------------------------------------------------
// Records and the X window mapping.

// A new live record.
HWND PlatformCreateRecord() {
    PlatformWindow* record = new PlatformWindow();
    Records().insert(record);
    return record;
}

// The record an X window belongs to; null when the window is not ours.
HWND PlatformFindRecord(Window xwin) {
    Display* dpy = PlatformDisplay();
    if (!dpy || xwin == 0) return nullptr;
    XPointer data = nullptr;
    if (XFindContext(dpy, xwin, PlatformX().recordContext, &data) != 0) return nullptr;
    return reinterpret_cast<HWND>(data);
}

// Lets events of an X window find the record.
void PlatformAssociate(Window xwin, HWND hWnd) {
    Display* dpy = PlatformDisplay();
    if (!dpy || xwin == 0) return;
    XSaveContext(dpy, xwin, PlatformX().recordContext, reinterpret_cast<XPointer>(hWnd));
}

// Forgets the record of an X window.
void PlatformDissociate(Window xwin) {
    Display* dpy = PlatformDisplay();
    if (!dpy || xwin == 0) return;
    XDeleteContext(dpy, xwin, PlatformX().recordContext);
}

// TRUE for a live window of ours.
BOOL IsWindow(HWND hWnd) { return IsRecord(hWnd) && !hWnd->destroyed ? TRUE : FALSE; }

// TRUE when hWnd is a child (at any depth) of hWndParent.
BOOL IsChild(HWND hWndParent, HWND hWnd) {
    if (!IsWindow(hWndParent) || !IsWindow(hWnd)) return FALSE;
    int depth = 0;
    for (HWND w = hWnd; w && (w->style & WS_CHILD) && depth < 64; ++depth) {
        HWND up = w->parent;
        if (!IsRecord(up)) return FALSE;
        if (up == hWndParent) return TRUE;
        w = up;
    }
    return FALSE;
}

// The client area's size; its origin is always (0, 0).
BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (!IsWindow(hWnd) || !lpRect) return FALSE;
    lpRect->left = 0;
    lpRect->top = 0;
    if (hWnd->xwin == 0 && hWnd->clientWidth == 0 && hWnd->clientHeight == 0) {
        lpRect->right = hWnd->rect.right - hWnd->rect.left;
        lpRect->bottom = hWnd->rect.bottom - hWnd->rect.top;
    } else {
        lpRect->right = hWnd->clientWidth;
        lpRect->bottom = hWnd->clientHeight;
    }
    return TRUE;
}

// The screen's size in pixels; 0 without a display.
int GetSystemMetrics(int nIndex) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return 0;
    int screen = PlatformScreen();
    switch (nIndex) {
        case SM_CXSCREEN: return DisplayWidth(dpy, screen);
        case SM_CYSCREEN: return DisplayHeight(dpy, screen);
        default: return 0;
    }
}

// Sets the window text through WM_SETTEXT, so that controls and frames each store it their way.
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!IsWindow(hWnd)) return FALSE;
    return SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) ? TRUE
                                                                                              : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Dispatch and default processing.

// Calls a record's procedure with the record on the procedure stack.
static LRESULT CallProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProcStack().push_back(hWnd);
    LRESULT result = hWnd->proc(hWnd, message, wParam, lParam);
    ProcStack().pop_back();
    return result;
}

// Sends a message to the window's framework object, or to its procedure, or to the default.
// After WM_NCDESTROY the framework object is detached and told with PostNcDestroy.
LRESULT PlatformDispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsRecord(hWnd)) return 0;
    if (hWnd->destroyed && message != WM_NCDESTROY) return 0;
    if (message == kPlatformMsgDestroyedOutside) {
        if (hWnd->xwin == 0 || wParam == 1) DestroyWindow(hWnd);
        return 0;
    }
    CWnd* wnd = hWnd->wnd;
    if (!wnd) {
        if (hWnd->proc) return CallProc(hWnd, message, wParam, lParam);
        return DefWindowProc(hWnd, message, wParam, lParam);
    }
    if (message != WM_NCDESTROY) return wnd->WindowProc(message, wParam, lParam);

    // The window's last message: the main window's end ends the application's loop.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == wnd) {
        app->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (hWnd->wnd == wnd) {
        hWnd->wnd = nullptr;
        wnd->m_hWnd = nullptr;
        wnd->PostNcDestroy();  // may delete the object
    }
    return result;
}

// Synchronous message delivery.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return PlatformDispatch(hWnd, Msg, wParam, lParam);
}

// The default processing: a record's procedure when it has one; otherwise close destroys,
// paint validates, text is stored (and shown as the title of a top-level window).
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!IsRecord(hWnd)) return 0;
    if (hWnd->proc && (ProcStack().empty() || ProcStack().back() != hWnd)) {
        return CallProc(hWnd, Msg, wParam, lParam);
    }
    if (hWnd->destroyed) return 0;
    switch (Msg) {
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_PAINT:
            ValidateRect(hWnd, nullptr);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            hWnd->text = text ? text : "";
            Display* dpy = PlatformDisplay();
            if (dpy && hWnd->xwin && !(hWnd->style & WS_CHILD)) {
                PlatformSetTopLevelTitle(dpy, hWnd->xwin, CodePageToUtf8(hWnd->text.c_str()));
            }
            return TRUE;
        }
        default:
            return 0;
    }
}

// Destroys a window: WM_DESTROY, its child windows, its GL surface and X window, then WM_NCDESTROY.
BOOL DestroyWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) return FALSE;
    if (Destroying().count(hWnd)) return TRUE;  // already under way further up the stack
    Destroying().insert(hWnd);

    SendMessage(hWnd, WM_DESTROY, 0, 0);

    std::vector<PlatformWindow*> children;
    for (PlatformWindow* r : Records()) {
        if (r->parent == hWnd && !r->destroyed && (r->style & WS_CHILD)) children.push_back(r);
    }
    for (PlatformWindow* child : children) DestroyWindow(child);

    PlatformDestroySurface(hWnd);
    Display* dpy = PlatformDisplay();
    if (dpy && hWnd->xwin) {
        Window xwin = hWnd->xwin;
        if (!(hWnd->style & WS_CHILD)) PlatformUnregisterTopLevel(xwin);
        PlatformDissociate(xwin);
        BeginErrorTrap();
        XDestroyWindow(dpy, xwin);
        if (EndErrorTrap() != 0) ReportPlatformError("DestroyWindow", "XDestroyWindow failed");
        hWnd->xwin = 0;
    }
    hWnd->destroyed = true;
    Destroying().erase(hWnd);

    SendMessage(hWnd, WM_NCDESTROY, 0, 0);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CWnd.

const CRuntimeClass CWnd::classCWnd = {"CWnd", RUNTIME_CLASS(CObject)};
const CRuntimeClass* CWnd::GetRuntimeClass() const { return RUNTIME_CLASS(CWnd); }

// CWnd handles nothing itself: its map is empty and chains to the root.
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

CWnd::CWnd() = default;

// A window still attached when its object goes away is detached first, then destroyed.
CWnd::~CWnd() {
    if (m_hWnd && IsRecord(m_hWnd) && m_hWnd->wnd == this) {
        HWND hWnd = m_hWnd;
        hWnd->wnd = nullptr;
        m_hWnd = nullptr;
        if (!hWnd->destroyed) ::DestroyWindow(hWnd);
    }
    m_hWnd = nullptr;
}

// The object attached to a handle; null for none, for a stale handle and for null.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!IsRecord(hWnd)) return nullptr;
    return hWnd->wnd;
}

// Plain windows accept the creation record as it is.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// Makes the X window (hidden unless WS_VISIBLE) and sends WM_CREATE, then WM_SIZE.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    void* lpParam) {
    CREATESTRUCT cs{};
    cs.lpCreateParams = lpParam;
    cs.hMenu = nIDorHMenu;
    cs.hwndParent = hWndParent;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    if (!PreCreateWindow(cs)) return FALSE;

    Display* dpy = PlatformDisplay();
    if (!dpy) return FALSE;  // already reported once by the display code
    if (cs.x == kUseDefault) cs.x = cs.y = 0;
    if (cs.cx == kUseDefault || cs.cx <= 0) cs.cx = kDefaultWidth;
    if (cs.cy == kUseDefault || cs.cy <= 0) cs.cy = kDefaultHeight;
    // The X protocol carries positions as 16-bit values.
    if (cs.x < SHRT_MIN || cs.x > SHRT_MAX || cs.y < SHRT_MIN || cs.y > SHRT_MAX ||
        cs.cx > SHRT_MAX || cs.cy > SHRT_MAX) {
        ReportPlatformError("CreateEx", "window position or size out of range");
        return FALSE;
    }

    HWND hWnd = PlatformCreateRecord();
    const WindowClass* wc = FindClass(cs.lpszClass);
    hWnd->className = cs.lpszClass ? cs.lpszClass : "";
    hWnd->classStyle = wc ? wc->style : 0;
    hWnd->style = static_cast<DWORD>(cs.style);
    hWnd->exStyle = cs.dwExStyle;
    hWnd->text = cs.lpszName ? cs.lpszName : "";
    bool child = (hWnd->style & WS_CHILD) && IsWindow(cs.hwndParent) && cs.hwndParent->xwin;
    hWnd->parent = IsWindow(cs.hwndParent) ? cs.hwndParent : nullptr;
    if (hWnd->style & WS_CHILD) hWnd->id = static_cast<int>(reinterpret_cast<intptr_t>(cs.hMenu));
    hWnd->rect = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    hWnd->clientWidth = cs.cx;
    hWnd->clientHeight = cs.cy;

    int screen = PlatformScreen();
    if (!child) {
        hWnd->maxClientWidth = std::max(cs.cx, DisplayWidth(dpy, screen));
        hWnd->maxClientHeight = std::max(cs.cy, DisplayHeight(dpy, screen));
    }
    Window parentX = child ? cs.hwndParent->xwin : RootWindow(dpy, screen);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(dpy, screen);
    attrs.border_pixel = 0;
    attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | FocusChangeMask | StructureNotifyMask | ExposureMask;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    if (wc && wc->cursor) {
        attrs.cursor = ArrowCursor(dpy);
        mask |= CWCursor;
    }
    BeginErrorTrap();
    Window xwin = XCreateWindow(dpy, parentX, cs.x, cs.y, static_cast<unsigned>(cs.cx),
                                static_cast<unsigned>(cs.cy), 0, CopyFromParent, InputOutput,
                                CopyFromParent, mask, &attrs);
    if (EndErrorTrap() != 0 || xwin == 0) {
        ReportPlatformError("CreateEx", "XCreateWindow failed");
        hWnd->destroyed = true;
        return FALSE;
    }
    hWnd->xwin = xwin;
    PlatformAssociate(xwin, hWnd);

    if (!child) {
        TopLevelSetup setup;
        setup.x = cs.x;
        setup.y = cs.y;
        setup.width = cs.cx;
        setup.height = cs.cy;
        setup.titleUtf8 = CodePageToUtf8(hWnd->text.c_str());
        if (hWnd->parent && hWnd->parent->xwin) setup.owner = hWnd->parent->xwin;
        PlatformSetUpTopLevel(dpy, xwin, setup);
        PlatformRegisterTopLevel(xwin);
    }

    // Attach before WM_CREATE, so that its handlers already see m_hWnd.
    hWnd->wnd = this;
    m_hWnd = hWnd;
    LRESULT created = ::SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // NOTE: the handler may have destroyed the window and deleted this object: until the record
    // shows the object still attached, only locals and the record are touched.
    if (created == -1) {
        if (IsWindow(hWnd)) ::DestroyWindow(hWnd);
        return FALSE;
    }
    if (!IsWindow(hWnd)) return FALSE;
    ::SendMessage(hWnd, WM_SIZE, 0 /* SIZE_RESTORED */,
                MAKELPARAM(hWnd->clientWidth, hWnd->clientHeight));
    if (!IsWindow(hWnd) || hWnd->wnd != this) return FALSE;
    if (hWnd->style & WS_VISIBLE) ShowWindow(SW_SHOW);
    XFlush(dpy);
    return TRUE;
}

// Destroys the attached window.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Hides, or maps and activates, the window; returns whether it was visible before.
BOOL CWnd::ShowWindow(int nCmdShow) {
    if (!IsWindow(m_hWnd)) return FALSE;
    HWND hWnd = m_hWnd;
    BOOL wasVisible = (hWnd->style & WS_VISIBLE) ? TRUE : FALSE;
    Display* dpy = PlatformDisplay();
    if (nCmdShow == SW_HIDE) {
        hWnd->style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (dpy && hWnd->xwin) XUnmapWindow(dpy, hWnd->xwin);
        return wasVisible;
    }
    hWnd->style |= static_cast<DWORD>(WS_VISIBLE);
    if (dpy && hWnd->xwin) {
        if (hWnd->style & WS_CHILD) {
            XMapWindow(dpy, hWnd->xwin);
        } else {
            PlatformShowAndActivate(hWnd->xwin);
        }
    }
    // A window that has just become visible needs painting.
    if (!wasVisible) InvalidateRect(hWnd, nullptr, TRUE);
    return wasVisible;
}

// Sets the window text (the title of a top-level window).
void CWnd::SetWindowText(LPCSTR lpszString) {
    if (m_hWnd) SetWindowTextA(m_hWnd, lpszString);
}

// The stored window text.
void CWnd::GetWindowText(CString& rString) const {
    rString = IsWindow(m_hWnd) ? m_hWnd->text.c_str() : "";
}

// Sends a message to this window.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// Posts a message to this window.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Looks the message up in the map chain and calls its handler; no entry means default processing.
// The message stays on the stack while it runs so that Default() inside the handler can find it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wParam);
    if (!entry || !entry->pfn) return DefWindowProc(message, wParam, lParam);
    std::vector<CurrentMessage>& stack = MessageStack();
    stack.push_back(CurrentMessage{this, message, wParam, lParam});
    size_t depth = stack.size();
    LRESULT result = entry->pfn(this, wParam, lParam);
    // NOTE: the handler may have deleted this object; only the stack is touched from here on.
    stack.resize(depth - 1);
    return result;
}

// The window's default processing.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Default processing of the message this object is handling now.
LRESULT CWnd::Default() {
    const std::vector<CurrentMessage>& stack = MessageStack();
    for (size_t i = stack.size(); i > 0; --i) {
        const CurrentMessage& current = stack[i - 1];
        if (current.wnd == this) {
            CurrentMessage copy = current;  // the stack may grow while it is processed
            return DefWindowProc(copy.message, copy.wParam, copy.lParam);
        }
    }
    return 0;
}

// Plain windows exchange no data.
void CWnd::DoDataExchange(CDataExchange*) {}

// Plain window objects are not owned by their window.
void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------------------------------------
// CFrameWnd.

const CRuntimeClass CFrameWnd::classCFrameWnd = {"CFrameWnd", RUNTIME_CLASS(CWnd)};
const CRuntimeClass* CFrameWnd::GetRuntimeClass() const { return RUNTIME_CLASS(CFrameWnd); }

const RECT CFrameWnd::rectDefault = {kUseDefault, kUseDefault, 0, 0};

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

// Creates the frame window from a rectangle.
BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR, DWORD dwExStyle, CCreateContext* pContext) {
    int width = kUseDefault;
    int height = kUseDefault;
    if (rect.left != kUseDefault) {
        long long w = static_cast<long long>(rect.right) - rect.left;
        long long h = static_cast<long long>(rect.bottom) - rect.top;
        width = (w > 0 && w <= INT_MAX) ? static_cast<int>(w) : kUseDefault;
        height = (h > 0 && h <= INT_MAX) ? static_cast<int>(h) : kUseDefault;
    }
    m_pCreateContext = pContext;
    // NOTE: a failed creation may have deleted this frame: nothing is touched after CreateEx.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, static_cast<int>(rect.left),
                    static_cast<int>(rect.top), width, height,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, nullptr, pContext);
}

// Frames get the framework's frame class unless the creator named one.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                                           LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    }
    return TRUE;
}

// The frame's client set-up; the base frame has nothing to make.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) { return TRUE; }

// WM_CREATE: a FALSE from OnCreateClient fails the creation.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    CCreateContext* context = m_pCreateContext;
    // NOTE: OnCreateClient may destroy the window and delete this frame before it returns FALSE.
    if (!OnCreateClient(lpcs, context)) return -1;
    return 0;
}

// Frames are deleted with their window.
void CFrameWnd::PostNcDestroy() { delete this; }

// ---------------------------------------------------------------------------------------------
// Painting.

// Begins painting: the window's own device context.
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr) {
    m_hDC = IsWindow(m_hWnd) ? GetDC(m_hWnd) : nullptr;
}

// Ends painting: the window counts as painted.
CPaintDC::~CPaintDC() {
    if (IsWindow(m_hWnd)) ValidateRect(m_hWnd, nullptr);
}
