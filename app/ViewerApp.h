// The application object: start-up with the probing and the rendering window, and the paced
// run loop.
#pragma once

#include "app/FrameClock.h"
#include "platform/afxwin.h"

class CViewerApp : public CWinApp, public FrameClock {
public:
    CViewerApp();

    // Probing window, multisample format, rendering window shown as the main window.
    BOOL InitInstance() override;
    // Drains the queue and draws a frame whenever the frame clock has passed the due time.
    int Run() override;
    // No message entries of its own: the application object uses the map of CWinApp.
};
