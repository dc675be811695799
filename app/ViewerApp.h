// The application object: start-up with the probing and the rendering window, and the paced
// run loop.
#pragma once

#include <cstdio>

#include "app/FrameClock.h"
#include "app/Options.h"
#include "frame/FrameCapture.h"
#include "platform/afxwin.h"

class CMainFrame;

class CViewerApp : public CWinApp, public FrameClock {
public:
    CViewerApp();

    // Probing window, multisample format, rendering window shown as the main window.
    BOOL InitInstance() override;
    // Drains the queue and draws a frame whenever the frame clock has passed the due time.
    int Run() override;
    // The exit code: the code set by start-up (help, a bad option, a capture) when there is one,
    // otherwise the framework's.
    int ExitInstance() override;
    // No message entries of its own: the application object uses the map of CWinApp.

    ViewerOptions m_options;  // what the command line asked for
    int m_nExitCode = -1;     // exit code decided by the program itself; -1: the framework's

private:
    CaptureTarget m_captureTarget;  // the file of --capture, checked at start-up
    std::FILE* m_pStatusOut = stdout;  // where the start-up and capture lines go

    // Handles the command line; FALSE when the program ends without opening a window, with
    // m_nExitCode set.
    bool ReadCommandLine();
    // Draws the frames of --capture unpaced, writing the last one; the exit code.
    int RunCapture(CMainFrame* pFrame);
};
