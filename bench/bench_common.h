// Pieces the frame and measuring benchmarks share: the rendering window made as the
// application's second pass makes it (no dialog, the scene question answered by the benchmark),
// messages dispatched between frames, and the median of rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/MainFrame.h"
#include "platform/afxwin.h"
#include "platform/wingl.h"

namespace bench {

// The answer the message-box hook gives the scene question, and the program named in the notes
// of other boxes.
inline int g_nSceneAnswer = IDYES;
inline const char* g_pszProgram = "bench";

// Answers the scene question as the benchmark needs; any other box (a model-file message) is
// noted on stderr and confirmed.
inline int BenchMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (caption && std::strcmp(caption, "RederTest Selection") == 0) return g_nSceneAnswer;
    std::fprintf(stderr, "%s: message box \"%s\": %s\n", g_pszProgram, caption ? caption : "", text ? text : "");
    return IDOK;
}

// Dispatches every waiting message, as the run loop does between frames.
inline void DrainMessages(CWinApp& app) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!app.PumpMessage()) return;
    }
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates pFrame (new, not yet created) as the rendering window in this pixel format with the
// grid or the model scene, makes it the application's main window, shows it and dispatches its
// messages for 300 ms. Null when the creation failed (which deleted the frame).
inline CMainFrame* CreateBenchFrame(CWinApp& app, CMainFrame* pFrame, int nPixelFormat, bool bModelScene) {
    g_nSceneAnswer = bModelScene ? IDNO : IDYES;
    SetMessageBoxHook(BenchMessageBox);
    // The benchmark answers its own boxes and notes the others itself.
    SetMessageBoxCopies(false);
    pFrame->m_bSecondPass = true;
    pFrame->m_nPixelFormat = nPixelFormat;
    if (!pFrame->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0,
                        nullptr)) {
        return nullptr;
    }
    app.m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateWindow();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) DrainMessages(app);
    return pFrame;
}

}  // namespace bench
