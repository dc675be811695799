// CMainFrame: construction, window creation with a pixel format and a GL context, teardown, the
// window messages, and the per-frame render driver with its projection and GL set-up.
#include "frame/MainFrame.h"

#include <strings.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>
#include <cstdio>
#include <ctime>

#include "formats/loader.h"
#include "frame/FrameCapture.h"
#include "measure/Truth.h"
#include "model3ds/texture.h"
#include "multisample/SampleDlg.h"
#include "platform/png_file.h"
#include "scenes/Shapes.h"

#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif

// "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)"
const char kSceneQuestionText[] =
    "\xe4\xd6\xc8\xbe\xd2\xbb\xb6\xd1\xc8\xfd\xbd\xc7\xd0\xce(YES)  "
    "\xe4\xd6\xc8\xbe\xbc\xb8\xb8\xf6\xd2\xbb\xb0\xe3\xbc\xb8\xba\xce\xc4\xa3\xd0\xcd(NO)";
const char kSceneQuestionCaption[] = "RederTest Selection";

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_QUERYNEWPALETTE()
    ON_WM_PALETTECHANGED()
    ON_WM_ACTIVATEAPP()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_RBUTTONDOWN()
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONUP()
END_MESSAGE_MAP()

namespace {

// Captions of the two kinds of failure report.
const char kCreateErrorCaption[] = "ERROR";
const char kShutdownErrorCaption[] = "SHUTDOWN ERROR";

}  // namespace

// Centring along one axis: half the screen minus half the window, each half truncated.
int CentredWindowOrigin(int nScreen, int nSize) { return nScreen / 2 - nSize / 2; }

// Every field not set here is 0.
PIXELFORMATDESCRIPTOR FrameDescriptor(int nColorBits) {
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(nColorBits & 0xFF);
    pfd.cAlphaBits = 1;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// The initial state of the table of frame fields. The scene flag starts false, so a probing
// window whose dialog was dismissed sets up the quad-grid values and never loads a model.
CMainFrame::CMainFrame()
    : m_hDC(nullptr),
      m_hRC(nullptr),
      m_nWidth(1024),
      m_nHeight(768),
      m_nColorBits(32),
      m_fLastFpsTime(0.0f),
      m_nFrameCount(0),
      m_nFps(0),
      m_bAnimate(true),
      m_bModelScene(false),
      m_nLightTargetMode(0),
      m_fLightPos{0.0f, 0.0f, 0.0f, 0.0f},
      m_pModel(nullptr),
      m_bSecondPass(false),
      m_nPixelFormat(0),
      m_bDragging(false),
      m_nLastX(0),
      m_nLastY(0),
      m_bActive(FALSE) {}

// Releases what the window still holds, then the model and the cached sphere lists: their GL
// objects went with the rendering context, the memory goes with the window.
CMainFrame::~CMainFrame() {
    ReleaseGLWindow();
    delete m_pModel;
    m_pModel = nullptr;
    ResetShapeListCache();
}

// Fixed size, style, centred position and an own-DC class with double clicks and the arrow.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.cx = m_nWidth;
    cs.cy = m_nHeight;
    cs.dwExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    cs.style = WS_OVERLAPPEDWINDOW;
    cs.y = CentredWindowOrigin(GetSystemMetrics(SM_CYSCREEN), cs.cy);
    cs.x = CentredWindowOrigin(GetSystemMetrics(SM_CXSCREEN), cs.cx);
    cs.lpszClass = AfxRegisterWndClass(CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                                       LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return TRUE;
}

// Device context, pixel format and current GL context; then the sample-count dialog and the
// multisample query (first window) or the scene question and the GL set-up (second window).
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
    BOOL bResult = CFrameWnd::OnCreateClient(lpcs, pContext);
    if (!bResult) return FALSE;

    PIXELFORMATDESCRIPTOR pfd = FrameDescriptor(m_nColorBits);

    // Each failure releases what exists (which destroys the window and deletes this frame),
    // then reports with no owner; no member is touched after the release.
    const char* pszFailure = nullptr;
    int nPixelFormat = 0;
    m_hDC = GetDC(m_hWnd);
    if (!m_hDC) {
        pszFailure = "Can't Create A GL Device Context.";
    } else {
        if (!m_bSecondPass) {
            nPixelFormat = ChoosePixelFormat(m_hDC, &pfd);
            if (nPixelFormat == 0) pszFailure = "Can't Find A Suitable PixelFormat.";
        } else {
            nPixelFormat = m_nPixelFormat;
        }
        if (!pszFailure && !SetPixelFormat(m_hDC, nPixelFormat, &pfd)) {
            pszFailure = "Can't Set The PixelFormat.";
        }
        if (!pszFailure) {
            m_hRC = wglCreateContext(m_hDC);
            if (!m_hRC) pszFailure = " Can't Create A GL Rendering Context.";
        }
        if (!pszFailure && !wglMakeCurrent(m_hDC, m_hRC)) {
            pszFailure = "Can't Activate The GL Rendering Context.";
        }
    }
    if (pszFailure) {
        ReleaseGLWindow();
        ::MessageBox(nullptr, pszFailure, kCreateErrorCaption, MB_OK | MB_ICONWARNING);
        return FALSE;
    }

    const SceneChoice scene = m_pOptions ? m_pOptions->scene : SceneChoice::kAsk;
    const int nPresetSamples = m_pOptions ? m_pOptions->nSamples : -1;
    if (m_bSecondPass && scene != SceneChoice::kAsk) {
        // The scene was given on the command line: no question.
        m_bModelScene = (scene == SceneChoice::kModel);
    } else if (m_bSecondPass) {
        int nAnswer = ::MessageBox(m_hWnd, kSceneQuestionText, kSceneQuestionCaption,
                                   MB_ICONQUESTION | MB_YESNO);
        m_bModelScene = (nAnswer != IDYES);
    } else if (nPresetSamples >= 0) {
        // The count was given on the command line: as if picked in the dialog. Zero samples
        // keeps this window's own single-sample format, so a picture without multisampling
        // exists even where every multisample format has the same count.
        m_bSampleCountChosen = true;
        m_msaa.m_nRequestedSamples = nPresetSamples;
        if (nPresetSamples == 0) {
            m_msaa.m_nChosenFormat = nPixelFormat;
        } else {
            m_msaa.QueryMultisampleFormat(m_hWnd);
        }
        return bResult;
    } else {
        CSampleDlg dlg(nullptr);
        if (dlg.DoModal() == IDOK) {
            m_bSampleCountChosen = true;
            m_msaa.m_nRequestedSamples = dlg.m_nSamples;
            m_msaa.QueryMultisampleFormat(m_hWnd);
            return bResult;
        }
    }

    SetupGLState();
    m_bActive = TRUE;
    return bResult;
}

// Releases context, device context and window in this order, each step whatever the earlier
// ones reported; reports are owned by the window while the frame still holds one.
void CMainFrame::ReleaseGLWindow() {
    if (m_hRC) {
        // The compare view's framebuffers and program go with the context.
        m_compare.Abandon();
        m_truthTarget.Abandon();
        m_readTarget.Abandon();
        m_pictureDrawer.Abandon();
        if (!wglMakeCurrent(nullptr, nullptr)) {
            ::MessageBox(m_hWnd, "Release Of DC And RC Failed.", kShutdownErrorCaption,
                         MB_OK | MB_ICONINFORMATION);
        }
        if (!wglDeleteContext(m_hRC)) {
            ::MessageBox(m_hWnd, "Release Rendering Context Failed.", kShutdownErrorCaption,
                         MB_OK | MB_ICONINFORMATION);
        }
        m_hRC = nullptr;
    }
    if (m_hDC && ReleaseDC(m_hWnd, m_hDC) == 0) {
        ::MessageBox(m_hWnd, "Release Device Context Failed.", kShutdownErrorCaption,
                     MB_OK | MB_ICONINFORMATION);
        m_hDC = nullptr;
    }
    if (m_hWnd) {
        // A successful destruction deletes this frame: nothing is touched after it.
        if (!::DestroyWindow(m_hWnd)) {
            ::MessageBox(m_hWnd, "Could Not Release m_hWnd.", kShutdownErrorCaption,
                         MB_OK | MB_ICONINFORMATION);
            m_hWnd = nullptr;
        }
    }
}

// Painting draws nothing: the run loop presents the frames.
void CMainFrame::OnPaint() {
    CPaintDC dc(this);
    ValidateRect(m_hWnd, nullptr);
}

// A new client size sets viewport and projection to it until the next frame.
void CMainFrame::OnSize(UINT /*nType*/, int cx, int cy) { ResizeViewport(cx, cy); }

// Focus gained: repaint as for a new palette; the base focus handling is not called.
void CMainFrame::OnSetFocus(CWnd* /*pOldWnd*/) { OnQueryNewPalette(); }

// Invalidates and erases the whole client area.
BOOL CMainFrame::OnQueryNewPalette() {
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return TRUE;
}

// Another window's palette change repaints this frame, unless it came from this frame or a child.
void CMainFrame::OnPaletteChanged(CWnd* pFocusWnd) {
    if (pFocusWnd == this) return;
    HWND hFocus = pFocusWnd ? pFocusWnd->GetSafeHwnd() : nullptr;
    if (!IsChild(m_hWnd, hFocus)) OnQueryNewPalette();
}

// Activation of the application starts and stops the drawing.
void CMainFrame::OnActivateApp(BOOL bActive, DWORD /*dwThreadID*/) {
    Default();
    m_bActive = bActive;
}

void CMainFrame::ViewSize(int* pnWidth, int* pnHeight) {
    // The viewport and aspect follow the window's client area, so that a resized or maximised
    // window shows the whole picture; the creation size serves until the client size is known.
    *pnWidth = m_nWidth;
    *pnHeight = m_nHeight;
    RECT rcClient;
    if (m_hWnd && GetClientRect(m_hWnd, &rcClient) && rcClient.right > 0 && rcClient.bottom > 0) {
        *pnWidth = rcClient.right;
        *pnHeight = rcClient.bottom;
    }
}

// The scene's frame into the window, or through the compare view's panes; then the motion's
// step, the frame count, a pending save and the swap.
void CMainFrame::RenderFrame() {
    if (!m_bActive) return;
    int nViewWidth = 0, nViewHeight = 0;
    ViewSize(&nViewWidth, &nViewHeight);
    m_camera.UpdateLookAt();
    if (m_bPaused && m_nStepsPending > 0) {
        --m_nStepsPending;
        AdvanceMotion();
    }
    if (m_measure.Active()) {
        DrawMeasuredFrame(nViewWidth, nViewHeight);
    } else {
        ComposeModeFrame(nViewWidth, nViewHeight);
    }
    if (!m_bPaused) AdvanceMotion();
    UpdateFps();
    // The counters stop at their largest value: a run of years does not overflow them.
    if (m_nFramesDrawn < INT_MAX) ++m_nFramesDrawn;
    if (m_bScreenshotPending || m_nFramesDrawn == m_nCaptureFrame) SaveDrawnFrame();
    SwapBuffers(m_hDC);
    if (m_bTitlePending) {
        m_bTitlePending = false;
        UpdateTitle();
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Clear, projection and view, the scene (multisampled when asked), as the frame has always drawn.
void CMainFrame::DrawScene(bool bMultisample, int nWidth, int nHeight, double dJitterX, double dJitterY, int nX,
                           int nY, bool bClear) {
    glLoadIdentity();
    SetViewport(nX, nY, nWidth, nHeight);
    SetProjection(nWidth, nHeight, dJitterX, dJitterY);
    m_camera.ApplyView();
    if (bMultisample) glEnable(GL_MULTISAMPLE);
    if (bClear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_bModelScene && m_pModel) {
        DrawLightAndTarget();
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        double dAngle = static_cast<double>(m_motion.nSpinFrame) + 45.0;
        m_pModel->m_dRotX = dAngle;
        m_pModel->m_dRotY = static_cast<double>(static_cast<float>(dAngle));
        m_pModel->m_dRotZ = static_cast<double>(static_cast<float>(dAngle));
        DrawModelScene();
    } else {
        DrawQuadGrid();
    }
    glDisable(GL_MULTISAMPLE);
}

void CMainFrame::DrawSceneInto(RenderTarget* pTarget, int nX, int nY, int nWidth, int nHeight, double dJitterX,
                               double dJitterY) {
    if (pTarget) {
        pTarget->Bind();
    } else {
        BindWindowFramebuffer();
    }
    DrawScene(true, nWidth, nHeight, dJitterX, dJitterY, nX, nY);
}

void CMainFrame::AdvanceMotion() {
    SceneStep step;
    step.bModelScene = m_bModelScene && m_pModel;
    step.bSpin = m_bAnimate;
    step.nLightTargetMode = m_nLightTargetMode;
    step.lookAt[0] = m_camera.m_lookAt.x;
    step.lookAt[1] = m_camera.m_lookAt.y;
    step.lookAt[2] = m_camera.m_lookAt.z;
    AdvanceSceneMotion(&m_motion, step);
    if (m_nMotionFrame < INT_MAX) ++m_nMotionFrame;
}

void CMainFrame::PrepareCompareOnce() {
    if (m_bCompareProbed) return;
    m_bCompareProbed = true;
    GLint nSamples = 0;
    glGetIntegerv(0x80A9 /* GL_SAMPLES */, &nSamples);
    m_compare.Probe(static_cast<int>(nSamples));
}

bool CMainFrame::PrepareCompare(std::string* pstrError) {
    PrepareCompareOnce();
    if (!m_pOptions) return true;
    const std::vector<AaMode>& modes = m_compare.Modes();
    auto take = [&](const std::string& word, bool bLeft) {
        if (word.empty()) return true;
        int nIndex = FindModeByWord(modes, word);
        if (nIndex < 0) {
            *pstrError = "mode '" + word + "' is not offered by this driver; the modes are: " + ModeWords(modes);
            return false;
        }
        if (bLeft) {
            m_compare.SetLeft(nIndex);
            m_compare.SetSplit(true);
        } else {
            m_compare.SetCurrent(nIndex);
        }
        return true;
    };
    // The truth is no mode of the list: it is shown over whichever mode is current, paused
    // (a capture runs to its frame first).
    const bool bTruth = strcasecmp(m_pOptions->strMode.c_str(), "truth") == 0;
    if (bTruth && !m_measure.bTruthShown) {
        m_measure.bTruthShown = true;
        if (!m_pOptions->Capture()) HoldPauseForMeasure();
    }
    if (!take(bTruth ? std::string() : m_pOptions->strMode, false) || !take(m_pOptions->strSplitMode, true))
        return false;
    if (m_pOptions->nLensX >= 0) {
        m_compare.SetLens(true);
        m_compare.SetPointer(m_pOptions->nLensX, m_pOptions->nLensY);
    }
    return true;
}

// Viewport over the given size, 45-degree perspective from near 0.1f to 100, camera view.
void CMainFrame::ResizeViewport(int nWidth, int nHeight) {
    if (nHeight == 0) nHeight = 1;
    SetViewport(0, 0, nWidth, nHeight);
    SetProjection(nWidth, nHeight);
    m_camera.Apply();
}

void CMainFrame::SetViewport(int nX, int nY, int nWidth, int nHeight) {
    if (nHeight == 0) nHeight = 1;
    glViewport(nX, nY, nWidth, nHeight);
}

void CMainFrame::SetProjection(int nWidth, int nHeight, double dJitterX, double dJitterY) {
    if (nHeight == 0) nHeight = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A shift of a pixel is 2 / size in normalised device coordinates, applied after the projection.
    if ((dJitterX != 0.0 || dJitterY != 0.0) && nWidth > 0)
        glTranslated(2.0 * dJitterX / nWidth, 2.0 * dJitterY / nHeight, 0.0);
    gluPerspective(45.0, static_cast<double>(nWidth) / static_cast<double>(nHeight),
                   static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Smooth shading, black clear, depth test, texturing; the model, light and camera of the scene.
BOOL CMainFrame::SetupGLState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);

    float fEyeZ;
    if (m_bModelScene) {
        m_pModel = new C3dsModel;
        // The model file named on the command line, of any format the loader reads, or the
        // viewer's own; the textures are looked up in the model's own folder.
        const char* pszPath =
            m_pOptions && !m_pOptions->strModelPath.empty() ? m_pOptions->strModelPath.c_str() : "3DS\\SCENE.3ds";
        m_pModel->m_textureFolder = TextureFolderForModel(pszPath);
        LoadModelFile(pszPath, *m_pModel);
        m_pModel->m_dTransX = 0.0;
        m_pModel->m_dTransY = 0.0;
        m_pModel->m_dTransZ = 0.0;
        m_pModel->m_dRotX = 45.0;
        m_pModel->m_dRotY = 45.0;
        m_pModel->m_dRotZ = 45.0;
        m_pModel->m_fScale = 0.5f;
        m_pModel->m_bFit = m_pOptions && m_pOptions->bFit;
        m_fLightPos[0] = 0.5f;
        m_fLightPos[1] = 5.0f;
        m_fLightPos[2] = 23.0f;
        fEyeZ = 25.0f;
    } else {
        m_fLightPos[0] = 0.0f;
        m_fLightPos[1] = 0.0f;
        m_fLightPos[2] = 100.0f;
        fEyeZ = 10.0f;
    }
    m_fLightPos[3] = 0.0f;
    m_camera.SetView(0.0f, 5.0f, fEyeZ, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    return TRUE;
}

// The screenshot goes to the pictures folder under a new name (never over an existing file) and
// its path to standard output; the capture goes to its given path. Failures are reported on
// standard error; a failed capture makes the run fail.
void CMainFrame::SaveDrawnFrame() {
    RECT rc = {0, 0, 0, 0};
    GetClientRect(m_hWnd, &rc);
    const int nWidth = static_cast<int>(rc.right - rc.left), nHeight = static_cast<int>(rc.bottom - rc.top);
    std::vector<unsigned char> rgb;
    std::string strError;
    bool bRead = ReadResolvedFrame(nWidth, nHeight, &rgb, &strError);

    if (m_bScreenshotPending) {
        m_bScreenshotPending = false;
        // The name tells the samples of what is shown: the window's, those of the mode (the
        // right side's in the split view), or the truth's.
        GLint nSamples = 0;
        glGetIntegerv(0x80A9 /* GL_SAMPLES */, &nSamples);
        if (!m_compare.Plain()) nSamples = m_compare.ObtainedSamples(m_compare.Current());
        if (m_measure.bTruthShown) nSamples = kTruthPasses;
        std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        std::string strPath;
        if (bRead) strPath = SaveScreenshot(ScreenshotFolder(), local, static_cast<int>(nSamples), nWidth, nHeight,
                                            rgb, &strError);
        if (!strPath.empty()) {
            std::printf("screenshot: %s (frame %d)\n", strPath.c_str(), m_nFramesDrawn);
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "msaaviewer: screenshot not saved: %s\n", strError.c_str());
        }
    }
    if (m_nCaptureFrame > 0 && m_nFramesDrawn == m_nCaptureFrame) {
        m_bCaptureDone = true;
        // Checked again at the write: a FIFO's reader may have gone while the frames were drawn.
        std::string strProblem = bRead ? CaptureTargetProblem(m_strCapturePath) : std::string();
        if (!strProblem.empty()) {
            bRead = false;
            strError = strProblem;
        }
        if (!bRead || !WritePngFile(m_strCapturePath, nWidth, nHeight, rgb, false, &strError)) {
            m_bCaptureFailed = true;
            std::fprintf(stderr, "msaaviewer: cannot write %s: %s\n", m_strCapturePath.c_str(),
                         strError.c_str());
        }
    }
}
