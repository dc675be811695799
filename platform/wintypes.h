// Basic handle, integer and constant definitions that the viewer's code is written against.
// Values are the documented ones of the original window system, defined here by us.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits because long has 64 on 64-bit Linux, and the packing macros below rely on a
// 32-bit intermediate.
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef int64_t LONGLONG;
// Pointer-wide, as is LPARAM, so that a message can carry an address; passing one through a DWORD
// would cut it on a 64-bit build.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCTSTR;
// Keeps 16-bit units, since wchar_t has 32 bits on Linux.
typedef char16_t WCHAR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Opaque handles. Each points to a record of the platform layer.
struct PlatformWindow;
struct DeviceContext;
struct GLContextRecord;
struct GdiObject;
typedef PlatformWindow* HWND;
typedef DeviceContext* HDC;
typedef GLContextRecord* HGLRC;
typedef GdiObject* HGDIOBJ;
// The same type as HGDIOBJ, so a bitmap passes without a cast, but the compiler cannot catch
// another object passed as one.
typedef GdiObject* HBITMAP;
typedef void* HCURSOR;
typedef void* HICON;
typedef void* HBRUSH;
typedef void* HMENU;
typedef void* HINSTANCE;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// Height comes before width and y before x, so a positional initialiser for a 98 x 168 window
// gives 168, then 98.
struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCT* LPCREATESTRUCT;

// The result is unsigned: a coordinate of -5, packed as 0xFFFB, reads back as 65531 here and needs
// GET_X_LPARAM instead.
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
// Each half is cut to 16 bits first, so a negative low half cannot spill into the high one: (-5,
// 10) gives 0x000AFFFB. The high half is widened to DWORD before the shift, since a promoted WORD
// of 0x8000 or more would overflow a signed int.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
// The cast to short restores the sign, 0xFFFB becoming -5, which matters when a drag leaves the
// window on the left.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Signed like the coordinates: 0xFF88 in the high half is -120, one notch backwards.
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ACTIVATEAPP 0x001C
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311

#define WHEEL_DELTA 120

// Button control messages, states and notifications.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// Being zero, it leaves the WM_COMMAND wParam of a click equal to the bare control id.
#define BN_CLICKED 0

// Virtual-key codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F12 0x7B
// Names the key, not the character: '.' as text is 0x2E.
#define VK_OEM_PERIOD 0xBE

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP; only the kind of window,
// frame or control, tells which is meant.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
#define DS_SETFONT 0x40L
#define SS_LEFT 0x00000000L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
// Button kinds are numbers, not flags: 9 & BS_DEFPUSHBUTTON is 1, so compare the whole kind.
#define BS_AUTORADIOBUTTON 0x00000009L

// Window class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

// Show commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// Message boxes.
#define MB_OK 0x00000000L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
// Buttons and icon are numbers in separate fields, so mask, then compare: MB_YESNO |
// MB_ICONWARNING is 0x34, giving 4 and 0x30. Testing the MB_ICONHAND bit alone would also match
// 0x30.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L

// Dialog and message-box results.
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// PeekMessage flags.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Cursors.
#define IDC_ARROW ((const char*)32512)

// Code pages.
#define CP_ACP 0

// Device capabilities.
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Bitmaps.
#define BI_RGB 0L
#define DIB_RGB_COLORS 0

// Counts the terminating null, leaving 259 characters for the path.
#define MAX_PATH 260
