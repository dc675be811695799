// Start-up sequence and run loop of the viewer.
#include "app/ViewerApp.h"

#include "frame/MainFrame.h"

// The frame clock starts with its own defaults (interval 8, target 120).
CViewerApp::CViewerApp() {}

// The first window only probes for a multisample format and is destroyed; the second one is
// created with that format and becomes the main window.
BOOL CViewerApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    m_pMainWnd = nullptr;

    CMainFrame* pProbe = new CMainFrame;
    pProbe->m_bSecondPass = false;
    // A failed creation has deleted the frame already.
    if (!pProbe->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                        nullptr, nullptr, 0, nullptr)) {
        return FALSE;
    }
    int nChosenFormat = pProbe->m_msaa.m_nChosenFormat;
    // Deletes the frame together with its window.
    pProbe->DestroyWindow();

    CMainFrame* pFrame = new CMainFrame;
    pFrame->m_bSecondPass = true;
    pFrame->m_nPixelFormat = nChosenFormat;
    if (!pFrame->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                        nullptr, nullptr, 0, nullptr)) {
        return FALSE;
    }
    m_pMainWnd = pFrame;
    pFrame->ShowWindow(m_nCmdShow);
    pFrame->UpdateWindow();
    return TRUE;
}

// Messages are always drained before the clock is read; a due frame is drawn while the window
// is active, otherwise the loop waits for a message. Ends when the quit message is pumped.
int CViewerApp::Run() {
    if (!m_pMainWnd) AfxPostQuitMessage(0);
    CMainFrame* pFrame = static_cast<CMainFrame*>(m_pMainWnd);

    StartFrameClock();
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!PumpMessage()) return ExitInstance();
        }
        if (!ReadFrameClock()) continue;
        if (pFrame && pFrame->m_bActive) {
            pFrame->RenderFrame();
        } else {
            WaitMessage();
        }
        ScheduleNextFrame();
    }
}
