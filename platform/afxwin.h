// The application framework that the viewer is written against: strings, run-time class
// information, message maps, windows, frame windows, the application object, dialogs and the
// window-system calls the viewer makes. Implemented on Xlib by the files of platform/.
#pragma once

#include <string>

#include "wintypes.h"

// ---------------------------------------------------------------------------------------------
// Strings: narrow, code page 936 bytes.

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;
    CString& operator=(const char* psz) { m_str = psz ? psz : ""; return *this; }
    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    // printf-style formatting, replacing the content.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool operator==(const char* other) const { return m_str == (other ? other : ""); }
    const std::string& str() const { return m_str; }

private:
    std::string m_str;
};

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int px, int py) : POINT{px, py} {}
};

// ---------------------------------------------------------------------------------------------
// Run-time class information.

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    bool IsDerivedFrom(const CRuntimeClass* pBase) const;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* pClass) const;
    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

#define DECLARE_DYNAMIC(theClass)                               \
public:                                                         \
    static const CRuntimeClass class##theClass;                 \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                               \
    const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass)};   \
    const CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

// ---------------------------------------------------------------------------------------------
// Message maps. Each entry holds a thunk that unpacks the message parameters and calls the
// handler on the target object; a handler that wants default processing calls Default().

class CCmdTarget;
class CWnd;
typedef LRESULT (*AFX_THUNK)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message, 0 ends the table
    UINT nCode;     // notification code of WM_COMMAND entries
    UINT nID;       // control id of WM_COMMAND entries
    AFX_THUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const AFX_MSGMAP* GetThisMessageMap();               \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                            \
        typedef theClass ThisClass;                                              \
        typedef baseClass TheBaseClass;                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                        \
            {0, 0, 0, nullptr}};                                                 \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,  \
                                              &_messageEntries[0]};              \
        return &messageMap;                                                      \
    }

#define AFX_ENTRY(msg, body)                                                          \
    {msg, 0, 0, [](CCmdTarget* pT, WPARAM wParam, LPARAM lParam) -> LRESULT {          \
         ThisClass* pThis = static_cast<ThisClass*>(pT);                               \
         (void)pThis; (void)wParam; (void)lParam;                                      \
         body}},

#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, return pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, pThis->OnDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, pThis->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, pThis->OnPaint(); return 0;)
#define ON_WM_SIZE() \
    AFX_ENTRY(WM_SIZE, pThis->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_SETFOCUS() \
    AFX_ENTRY(WM_SETFOCUS, pThis->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_QUERYNEWPALETTE() AFX_ENTRY(WM_QUERYNEWPALETTE, return pThis->OnQueryNewPalette();)
#define ON_WM_PALETTECHANGED() \
    AFX_ENTRY(WM_PALETTECHANGED, pThis->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_ACTIVATEAPP() \
    AFX_ENTRY(WM_ACTIVATEAPP, pThis->OnActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); return 0;)
#define ON_WM_KEYDOWN()                                                                        \
    AFX_ENTRY(WM_KEYDOWN, pThis->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
              return 0;)
#define AFX_MOUSE_ENTRY(msg, handler)                                                          \
    AFX_ENTRY(msg, pThis->handler(static_cast<UINT>(wParam),                                   \
                                  CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));         \
              return 0;)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEWHEEL()                                                                     \
    AFX_ENTRY(WM_MOUSEWHEEL,                                                                   \
              return pThis->OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam),       \
                                         CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));)
// WM_COMMAND from a button: wParam holds the id (low word) and BN_CLICKED (high word).
#define ON_BN_CLICKED(id, memberFxn)                                                           \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id),                                            \
     [](CCmdTarget* pT, WPARAM, LPARAM) -> LRESULT {                                           \
         static_cast<ThisClass*>(pT)->memberFxn();                                             \
         return 0;                                                                             \
     }},

class CCmdTarget : public CObject {
public:
    // Finds the handler of a message in this object's map chain; null when there is none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, WPARAM wParam) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---------------------------------------------------------------------------------------------
// Windows.

class CDataExchange;
class CCreateContext {};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // The framework object attached to a window handle; null when there is none.
    static CWnd* FromHandle(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Creates the window (hidden unless WS_VISIBLE), sends WM_CREATE and, on success, WM_SIZE.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                  void* lpParam = nullptr);
    virtual BOOL DestroyWindow();

    BOOL ShowWindow(int nCmdShow);
    void UpdateWindow();
    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CString& rString) const;
    CWnd* GetDlgItem(int nID) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void Invalidate(BOOL bErase = TRUE);
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Message dispatch: the message map first, the default processing when no entry handles it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Default processing of the message currently being handled.
    LRESULT Default();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Called after the window's last message (WM_NCDESTROY), m_hWnd already cleared.
    virtual void PostNcDestroy();

    friend struct PlatformWindow;
    friend LRESULT PlatformDispatch(HWND, UINT, WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)
public:
    static const RECT rectDefault;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr,
                LPCSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
                CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    // Called while WM_CREATE is handled; FALSE makes the creation fail.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    int OnCreate(LPCREATESTRUCT lpcs);
    // Frames delete themselves with their window.
    void PostNcDestroy() override;

    CCreateContext* m_pCreateContext = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Painting: begins painting in the constructor and ends it in the destructor.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    HDC m_hDC = nullptr;

private:
    HWND m_hWnd;
};

// ---------------------------------------------------------------------------------------------
// Dialogs from a template held as data (res/).

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

// Exchanges a control's text with a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; returns the value given to EndDialog (IDCANCEL for Esc or close).
    virtual intptr_t DoModal();
    void EndDialog(int nResult);
    // A dialog's default processing: WM_INITDIALOG runs OnInitDialog, WM_CLOSE cancels.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Runs the initial data exchange (members to controls); returns TRUE to let the layer set the focus.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    DECLARE_MESSAGE_MAP()

private:
    friend struct DialogRunner;
    bool m_bEnded = false;
    int m_nResult = IDCANCEL;
};

// ---------------------------------------------------------------------------------------------
// The application object.

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    // The program's command line as the entry received it (set before InitInstance).
    int m_argc = 0;
    char** m_argv = nullptr;
    // The program's name (the constructor's, or the build's when it gives none): the layer's
    // window class, the prefix of its error lines and of its window properties. The property
    // names are fixed when the display opens, so the name is given before (the application
    // object is a static one).
    LPCSTR m_pszAppName = nullptr;

    virtual BOOL InitInstance();
    // The framework's message loop; replaced by applications that drive their own.
    virtual int Run();
    // Exit code: the quit message's code.
    virtual int ExitInstance();
    // Takes one message and dispatches it; FALSE when it was the quit message.
    virtual BOOL PumpMessage();

    // No settings are stored; the key is only remembered.
    void SetRegistryKey(LPCSTR lpszRegistryKey);

protected:
    CString m_strRegistryKey;
};

CWinApp* AfxGetApp();
// The application's name: the application object's, or the build's before there is one.
LPCSTR AfxGetAppName();
void AfxPostQuitMessage(int nExitCode);
// The program's entry: InitInstance, then Run when it succeeded; returns the exit code.
int AfxWinMain(int argc, char** argv);
// Registers a window class with these styles and cursor and returns its name.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                           HICON hIcon = nullptr);

// ---------------------------------------------------------------------------------------------
// Window-system calls.

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WaitMessage();
// The state of a key as of the key messages taken from the queue so far: negative while it is
// held down (the high bit set), else 0.
short GetKeyState(int nVirtKey);
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
BOOL InvalidateRect(HWND hWnd, LPCRECT lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, LPCRECT lpRect);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
int GetSystemMetrics(int nIndex);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);

// Shows a modal message box; the text and caption are code page 936. Returns IDOK, IDYES or IDNO.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Tests and tools can take over message boxes: while a hook is set, MessageBox calls it instead
// of showing a window and returns its result. Null restores the real message box.
typedef int (*MessageBoxHook)(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
void SetMessageBoxHook(MessageBoxHook hook);
// Every message box's caption and text is copied to standard error as one line, whether shown or
// hooked; a tool that answers its own boxes may switch the copies off (false) and on again.
void SetMessageBoxCopies(bool copy);

// The program's icon for its top-level windows, in the _NET_WM_ICON layout: for each size its
// width, its height and its rows of 0xAARRGGBB pixels. The layer keeps a copy; windows made
// afterwards show it. A malformed list is refused (FALSE) and leaves the windows without an icon.
BOOL RegisterAppIcon(const uint32_t* data, size_t count);
