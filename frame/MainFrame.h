// The GL frame window: its state record, creation with a pixel format and a rendering context,
// teardown, window messages and the per-frame render driver.
#pragma once

#include <string>

#include "app/Options.h"
#include "compare/CompareView.h"
#include "measure/MeasureView.h"
#include "model3ds/C3dsModel.h"
#include "multisample/Multisample.h"
#include "platform/afxwin.h"
#include "platform/wingl.h"
#include "scenes/SceneMotion.h"
#include "view/Camera.h"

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

    // Draws and presents one frame while the window is active; called by the run loop. The
    // scene's motion advances once, after the frame is drawn, unless paused.
    void RenderFrame();
    // Viewport, 45-degree projection and the camera's view for a client area of this size.
    void ResizeViewport(int nWidth, int nHeight);
    // The viewport alone (a height of 0 counts as 1).
    void SetViewport(int nX, int nY, int nWidth, int nHeight);
    // The 45-degree projection for a picture of this size, moved by (dJitterX, dJitterY) pixels
    // (a sub-pixel offset for pictures that sample each pixel at several places); leaves the
    // model-view matrix current.
    void SetProjection(int nWidth, int nHeight, double dJitterX = 0.0, double dJitterY = 0.0);
    // Draws the scene's current frame (the motion as it stands, not advanced) into the bound
    // framebuffer over a viewport of nWidth x nHeight at (nX, nY): clear, projection, camera,
    // scene; with bMultisample, GL_MULTISAMPLE is enabled for the scene. Without bClear the
    // framebuffer is not cleared (the caller cleared it).
    void DrawScene(bool bMultisample, int nWidth, int nHeight, double dJitterX = 0.0, double dJitterY = 0.0,
                   int nX = 0, int nY = 0, bool bClear = true);
    // The same into a render target (null: the window's back buffer) over the viewport
    // (nX, nY, nWidth, nHeight), the projection moved by the sub-pixel offset.
    void DrawSceneInto(RenderTarget* pTarget, int nX, int nY, int nWidth, int nHeight, double dJitterX = 0.0,
                       double dJitterY = 0.0);
    // One step of the scene's motion (spin, grid, spheres, light target) from this frame.
    void AdvanceMotion();
    // Probes the modes of the window's context (once) and takes --mode and --split; false with
    // *pstrError naming the modes there are when one of them is not offered.
    bool PrepareCompare(std::string* pstrError);
    // The probe alone, at the first key that needs the modes.
    void PrepareCompareOnce();
    // The client area's size (the creation size until the client size is known).
    void ViewSize(int* pnWidth, int* pnHeight);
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
    float m_fLightPos[4];
    // What moves from frame to frame: the scenes draw from it, the frame advances it.
    SceneMotion m_motion;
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

    // The antialiasing modes, split and lens of the window.
    CompareView m_compare;
    bool m_bCompareProbed = false;
    bool m_bDraggingDivider = false;
    // The title is set again after the next frame is presented (it then tells what is shown).
    bool m_bTitlePending = false;
    // P: the motion stands still; '.' asks for one step each (taken at the next frame).
    bool m_bPaused = false;
    int m_nStepsPending = 0;
    // The number of the frame the motion shows: one more than the steps taken, the frame that
    // --capture --frames writes for the same motion.
    int m_nMotionFrame = 1;

    // Measuring against the truth (frame/MeasureFrame.cpp): T shows the truth (again: made
    // anew), M, P and E leave it; E toggles the error map; S toggles the sample dots.
    MeasureState m_measure;
    CPictureDrawer m_pictureDrawer;
    RenderTarget m_truthTarget;
    RenderTarget m_readTarget;
    void ShowTruth();
    void LeaveTruth();
    void ToggleErrorMap();
    void ToggleSampleDots();
    // Draws the frame while T, E or S is on: the truth, the error map or the mode with dots.
    void DrawMeasuredFrame(int nWidth, int nHeight);
    // The truth and the off picture of the frame as it stands, and how long the truth took.
    void MakeTruth(int nWidth, int nHeight);
    // The frame of the mode (or split) as the window would show it, into the back buffer.
    void ComposeModeFrame(int nWidth, int nHeight);
    // The back buffer, resolved, as 4 bytes a pixel, rows from the bottom: B, G, R, A where
    // that is the cheaper read (*pbBgra true), else R, G, B, A.
    bool ReadWindowPixels(int nWidth, int nHeight, std::vector<unsigned char>* pPixels, bool* pbBgra);
    // A picture over the whole window, with the lens over it when the lens is on.
    void ShowPicture(const RgbPicture& picture, int nWidth, int nHeight);
    // The same for a picture of the window's size as RGBA rows from the bottom.
    void ShowPicture(const unsigned char* pRgba, int nWidth, int nHeight);
    // The sample positions of the mode shown (a single sample at the centre for off and FXAA).
    std::vector<SamplePoint> ModeSamplePositions();
    // What the frame's picture depends on besides the motion and the size (for the truth held).
    void ViewKey(double (&key)[MeasureState::kViewKeySize]) const;
    void HoldPauseForMeasure();
    void ReleasePauseForMeasure();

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
    void OnMButtonDown(UINT nFlags, CPoint point);
    void OnMButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
