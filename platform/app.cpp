// The application object, the quit message and the program's entry.
#include "platform_internal.h"

namespace {

CWinApp* g_app = nullptr;
int g_quitCode = 0;  // wParam of the quit message taken last

}  // namespace

// The one application object registers itself.
CWinApp::CWinApp(LPCSTR lpszAppName) {
    (void)lpszAppName;
    g_app = this;
}

// The application object goes at process exit.
CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

// The application object; null before it is constructed.
CWinApp* AfxGetApp() { return g_app; }

// Posts the quit message with its exit code.
void AfxPostQuitMessage(int nExitCode) {
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<unsigned>(nExitCode)), 0);
}

// The base start-up does nothing and succeeds.
BOOL CWinApp::InitInstance() { return TRUE; }

// The framework's loop: pumps until the quit message; without a main window it quits at once.
int CWinApp::Run() {
    if (!m_pMainWnd) AfxPostQuitMessage(0);
    while (PumpMessage()) {
    }
    return ExitInstance();
}

// The exit code is the quit message's code.
int CWinApp::ExitInstance() { return g_quitCode; }

// Waits for a message, takes it and dispatches it; FALSE for the quit message.
BOOL CWinApp::PumpMessage() {
    MSG msg{};
    while (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!WaitMessage()) {
            // Nothing can ever arrive (no display and an empty queue): end as if asked to quit.
            g_quitCode = 0;
            return FALSE;
        }
    }
    if (msg.message == WM_QUIT) {
        g_quitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    if (msg.hwnd) PlatformDispatch(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return TRUE;
}

// Only remembered: nothing is stored.
void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) { m_strRegistryKey = lpszRegistryKey; }

// The framework's entry: InitInstance, then Run. A failed start-up ends with a non-zero code
// (ExitInstance's own code when it gives one, 1 otherwise), so that it never looks like success.
int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        ReportPlatformError("AfxWinMain", "no application object");
        return 1;
    }
    app->m_argc = argc;
    app->m_argv = argv;
    if (!app->InitInstance()) {
        int code = app->ExitInstance();
        return code != 0 ? code : 1;
    }
    return app->Run();
}
