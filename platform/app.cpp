// The application object, the quit message and the program's entry.
#include "platform_internal.h"

#include <cctype>
#include <string>

#ifndef PLATFORM_DEFAULT_APP_NAME
#define PLATFORM_DEFAULT_APP_NAME "app"
#endif

namespace {

// The application's state in the layer.
struct AppState {
    CWinApp* app = nullptr;  // the one application object, once constructed
    int quitCode = 0;        // wParam of the quit message taken last
};
AppState g_appState;

}  // namespace

// The one application object registers itself.
CWinApp::CWinApp(LPCSTR lpszAppName) {
    m_pszAppName = lpszAppName && *lpszAppName ? lpszAppName : PLATFORM_DEFAULT_APP_NAME;
    g_appState.app = this;
}

// The application object goes at process exit.
CWinApp::~CWinApp() {
    if (g_appState.app == this) g_appState.app = nullptr;
}

// The application object; null before it is constructed.
CWinApp* AfxGetApp() { return g_appState.app; }

// The application object's name, or the build's.
LPCSTR AfxGetAppName() {
    const CWinApp* app = g_appState.app;
    return app && app->m_pszAppName ? app->m_pszAppName : PLATFORM_DEFAULT_APP_NAME;
}

// The name with its first letter in capitals, as the class part of WM_CLASS is written.
std::string PlatformAppClassName() {
    std::string name = AfxGetAppName();
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// "_NAME_SUFFIX" with the name in capitals and anything but letters and digits as '_'.
std::string PlatformPropertyName(const char* suffix) {
    std::string out = "_";
    for (const char* p = AfxGetAppName(); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    }
    out += '_';
    out += suffix ? suffix : "";
    return out;
}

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
int CWinApp::ExitInstance() { return g_appState.quitCode; }

// Waits for a message, takes it and dispatches it; FALSE for the quit message.
BOOL CWinApp::PumpMessage() {
    MSG msg{};
    while (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!WaitMessage()) {
            // Nothing can ever arrive (no display and an empty queue): end as if asked to quit.
            g_appState.quitCode = 0;
            return FALSE;
        }
    }
    if (msg.message == WM_QUIT) {
        g_appState.quitCode = static_cast<int>(msg.wParam);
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
