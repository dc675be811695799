// The GL frame window: its state record, creation with a pixel format and a rendering context,
// teardown, window messages and the per-frame render driver.
#pragma once

#include <string>

#include "app/Options.h"
#include "model3ds/C3dsModel.h"
#include "multisample/Multisample.h"
#include "platform/afxwin.h"
#include "platform/wingl.h"
#include "view/Camera.h"

// Frames drawn while the model spin was on; the model's spin angle.
extern int g_nSpinFrame;
// Common rotation angle of the quad grid's cells, in degrees.
extern float g_fGridAngle;

// The scene question of the second window (code page 936) and its caption.
extern const char kSceneQuestionText[];
extern const char kSceneQuestionCaption[];

// The origin that centres a window of nSize pixels on a screen of nScreen pixels along one axis
// (halves truncated toward zero; not clamped to the screen).
int CentredWindowOrigin(int nScreen, int nSize);

// The frame window's ordinary pixel-format descriptor: a double-buffered RGBA window format with
// the low 8 bits of nColorBits as colour bits, 1 alpha bit and a 16-bit depth buffer.
PIXELFORMATDESCRIPTOR FrameDescriptor(int nColorBits);

class CMainFrame : public CFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Releases the GL context, the device context and the window, reporting each failure.
    void ReleaseGLWindow();

    // Draws and presents one frame while the window is active; called by the run loop.
    void RenderFrame();
    // Viewport, 45-degree projection and the camera's view for a client area of this size.
    void ResizeViewport(int nWidth, int nHeight);
    // Fixed GL state and the set-up of the chosen scene; always TRUE.
    BOOL SetupGLState();

    // The scenes (scenes/).
    void DrawQuadGrid();
    void DrawLightAndTarget();
    void DrawModelScene();

    // Frame-rate counter and title status line (view/StatusLine.cpp).
    void UpdateFps();
    void UpdateTitle();

    HDC m_hDC;
    HGLRC m_hRC;
    int m_nWidth;
    int m_nHeight;
    int m_nColorBits;
    float m_fLastFpsTime;
    int m_nFrameCount;
    int m_nFps;
    bool m_bAnimate;
    bool m_bModelScene;
    unsigned int m_nLightTargetMode;
    float m_fOrbitPhaseA;
    float m_fOrbitPhaseB;
    float m_fLightPos[4];
    float m_fLightTarget[3];
    CCamera m_camera;
    C3dsModel* m_pModel;
    MultisampleInfo m_msaa;
    bool m_bSecondPass;
    int m_nPixelFormat;
    bool m_bDragging;
    int m_nLastX;
    int m_nLastY;
    BOOL m_bActive;

    // What the command line asked for (owned by the application; null: ask the user as usual).
    const ViewerOptions* m_pOptions = nullptr;
    // The first window: true when a sample count was chosen (dialog confirmed or given).
    bool m_bSampleCountChosen = false;
    // Frames presented so far; the frame being drawn is number m_nFramesDrawn + 1.
    int m_nFramesDrawn = 0;
    // F12 was pressed: the next frame is saved as a screenshot before it is presented.
    bool m_bScreenshotPending = false;
    // Headless capture: the frame number to write to m_strCapturePath (0: none), and its outcome.
    int m_nCaptureFrame = 0;
    std::string m_strCapturePath;
    bool m_bCaptureDone = false;
    bool m_bCaptureFailed = false;

    // Writes the frame just drawn (not yet presented) where a pending screenshot or the capture
    // asks for it.
    void SaveDrawnFrame();

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

public:
    // Window messages (frame/MainFrame.cpp) and input (view/Input.cpp).
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    void OnSetFocus(CWnd* pOldWnd);
    BOOL OnQueryNewPalette();
    void OnPaletteChanged(CWnd* pFocusWnd);
    void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnRButtonDown(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
