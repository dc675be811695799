// Records and helpers shared by the files of the platform layer. Only the layer includes this.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <string>

#include "afxwin.h"

typedef LRESULT (*WNDPROC)(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// One record per window. HWND points to it. Records stay allocated (and flagged destroyed) after
// their window is gone, so that a stale handle can be recognised instead of dereferenced.
struct PlatformWindow {
    Window xwin = 0;                 // the X window; 0 for a control that its dialog draws
    PlatformWindow* parent = nullptr;  // parent (controls) or owner (dialogs, message boxes)
    CWnd* wnd = nullptr;             // attached framework object, or null
    WNDPROC proc = nullptr;          // window procedure of layer-owned windows (controls)
    void* procData = nullptr;        // state of that procedure
    std::string className;           // registered class name
    UINT classStyle = 0;             // CS_* of the class
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;                      // control id
    RECT rect{};                     // top-levels: outer rectangle in root coordinates;
                                     // controls: rectangle in the dialog's client area
    int clientWidth = 0;
    int clientHeight = 0;
    // Top-levels: the largest client area the window reports and its GL surface takes (the
    // screen's size, or the size it was created with when larger); 0: no limit. X lets another
    // client make a window up to 32767 pixels a side, far more than a GL surface can take.
    int maxClientWidth = 0;
    int maxClientHeight = 0;
    std::string text;                // window text, code page 936
    bool destroyed = false;
    DeviceContext* ownDC = nullptr;  // the window's own device context, made on first GetDC

    // GL surface, made by SetPixelFormat: a child X window that fills the client area.
    Window glSurface = 0;
    Colormap glColormap = 0;
    int pixelFormat = 0;             // 0 until SetPixelFormat succeeded
};

// Device contexts. Window DCs are made by GetDC, memory DCs by CreateCompatibleDC. Records of
// window DCs are never freed, so ReleaseDC on a DC whose window is gone stays safe.
struct DeviceContext {
    enum class Kind { Window, Screen, Memory };
    Kind kind = Kind::Window;
    HWND hwnd = nullptr;             // Window kind
    GdiObject* selected = nullptr;   // Memory kind: the selected bitmap
};

// GDI objects: only bitmaps (DIB sections) exist.
struct GdiObject {
    int width = 0;
    int height = 0;                  // as given: positive means bottom-up rows
    unsigned char* bits = nullptr;   // 32-bit pixels, blue-green-red-x
};

// The atoms the layer uses, interned together once when the connection opens.
struct PlatformAtoms {
    Atom utf8String = 0;              // UTF8_STRING
    Atom wmProtocols = 0;             // WM_PROTOCOLS
    Atom wmDeleteWindow = 0;          // WM_DELETE_WINDOW
    Atom netWmName = 0;               // _NET_WM_NAME
    Atom netWmPid = 0;                // _NET_WM_PID
    Atom netWmIcon = 0;               // _NET_WM_ICON
    Atom netWmWindowType = 0;         // _NET_WM_WINDOW_TYPE
    Atom netWmWindowTypeDialog = 0;   // _NET_WM_WINDOW_TYPE_DIALOG
    Atom netWmState = 0;              // _NET_WM_STATE
    Atom netWmStateModal = 0;         // _NET_WM_STATE_MODAL
    Atom netSupportingWmCheck = 0;    // _NET_SUPPORTING_WM_CHECK
    Atom netActiveWindow = 0;         // _NET_ACTIVE_WINDOW
    Atom motifWmHints = 0;            // _MOTIF_WM_HINTS
    Atom controlsProperty = 0;        // the layer's own list of a modal window's controls, for tests
    Atom textProperty = 0;            // the layer's own copy of a modal window's text, for tests
};

// The process's one X connection and what lives as long as it does: the screen, the atoms, the
// context that maps X windows to window records, the arrow cursor and the error trap.
struct PlatformConnection {
    Display* display = nullptr;  // null until opened, and when no display could be opened
    bool openTried = false;
    int screen = 0;
    PlatformAtoms atoms;
    XContext recordContext = 0;
    Cursor arrowCursor = 0;      // made on first use
    bool trapActive = false;
    int trapError = 0;           // first error code seen by the active trap
};

// The connection record, opening the display on first use (check `display` for null).
PlatformConnection& PlatformX();
// The process's one X connection, opened on first use; null when no display can be opened.
Display* PlatformDisplay();
int PlatformScreen();
// The atoms of the connection (all 0 without a display).
const PlatformAtoms& PlatformAtom();
// Whether an event is a window manager's close request (WM_PROTOCOLS with WM_DELETE_WINDOW).
bool PlatformIsCloseRequest(const XEvent& event);

// One round trip: a lost connection ends the program here (through the I/O error handler)
// instead of inside the GL driver. Called before the start-up steps that go to GLX.
void PlatformCheckConnection();

// Traps X protocol errors of the calls between Begin and End; End syncs and returns the first
// error code seen (0 for none). Traps do not nest.
void BeginErrorTrap();
int EndErrorTrap();

// The program's name in its other spellings (AfxGetAppName gives the name itself): the class part
// of WM_CLASS (first letter in capitals), and the name of a window property of the layer's own,
// "_NAME_SUFFIX" (the name in capitals), which tests read.
std::string PlatformAppClassName();
std::string PlatformPropertyName(const char* suffix);

// The one reporting path for failures of the layer itself (X or GLX trouble the program's own
// code cannot see): writes one line to standard error.
void ReportPlatformError(const char* where, const char* what);

// Called by the window code when a window's client area changes size, so that its GL surface
// follows. Implemented by the GL code; does nothing for a window without a surface.
void PlatformResizeSurface(HWND hWnd, int width, int height);
// Called by the window code just before a window's X window is destroyed.
void PlatformDestroySurface(HWND hWnd);

// ---- Window records and events (window and message-queue code) ----

// A new, live window record (IsWindow is TRUE for it until it is destroyed).
HWND PlatformCreateRecord();
// Maps an X window (top-level or GL surface) back to its record; null when unknown.
HWND PlatformFindRecord(Window xwin);
// Associates an X window with a record, so that its events reach that record.
void PlatformAssociate(Window xwin, HWND hWnd);
void PlatformDissociate(Window xwin);

// Every top-level X window of the program (frames, dialogs, message boxes) is registered, so that
// focus passing between them is not seen as the application losing activation.
void PlatformRegisterTopLevel(Window xwin);
void PlatformUnregisterTopLevel(Window xwin);
// Maps a top-level window and makes it the active one: asks a running window manager for focus,
// or sets the input focus itself (after the window is viewable) when none runs.
void PlatformShowAndActivate(Window xwin);
// TRUE when a window manager announces itself (EWMH) and its check window is alive.
bool PlatformWindowManagerRunning(Display* dpy);

// Posted to a top-level window whose X window another client destroyed (or, with wParam 1,
// whose GL surface alone): dispatching it destroys the window as DestroyWindow does (its
// messages, its frame object), so the program goes on as after a close. Posted rather than sent,
// so no window is destroyed in the middle of a modal loop.
const UINT kPlatformMsgDestroyedOutside = 0x03F0;

// Hands an X event that a modal loop (dialog, message box) does not handle itself to the window
// code, which turns it into messages for the window it belongs to.
void PlatformHandleForeignEvent(XEvent& event);

// Dispatch: SendMessage and the queue call this. Framework windows (wnd set) go through
// CWnd::WindowProc; records with a proc only go to the proc. DefWindowProc calls the record's proc
// first when it has one (controls carry a framework object and a proc), then the default handling.
LRESULT PlatformDispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Input rules of the message queue, shared with its tests.
// Virtual-key code of an X key symbol; 0 for keys the program has no code for.
UINT PlatformKeysymToVirtualKey(unsigned long keysym);
// Virtual-key code of a key event: its first layout's symbol, else another layout's that has one.
UINT PlatformKeyEventToVirtualKey(XKeyEvent& event);
// TRUE when a second press (time in X server milliseconds, client position) makes a double click
// with the first: within 500 ms and inside a 4-pixel box centred on the first press.
bool PlatformIsDoubleClick(uint32_t firstTime, int firstX, int firstY, uint32_t secondTime,
                           int secondX, int secondY);
// TRUE when a pointer event at client position (x, y) reaches a window with a client area of
// width x height: only inside it (the mouse is not captured, whatever X's implicit grab sends).
bool PlatformPointerReachesClient(int x, int y, int width, int height);
