// Start-up sequence and run loop of the viewer.
#include "app/ViewerApp.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "compare/CompareView.h"
#include "frame/MainFrame.h"
#include "measure/SamplePositions.h"
#include "multisample/FormatList.h"
#include "platform/offscreen_gl.h"
#include "platform/pixel_format.h"
#include "res/app_icon.h"
#include "soak/HeapWatch.h"

namespace {

// The context's multisample state (GL_SAMPLE_BUFFERS, GL_SAMPLES).
const GLenum kSampleBuffers = 0x80A8;
const GLenum kSamples = 0x80A9;

// The program's name for messages: the last component of argv[0].
const char* ProgramName(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0] || !*argv[0]) return "msaaviewer";
    const char* pszSlash = std::strrchr(argv[0], '/');
    return pszSlash ? pszSlash + 1 : argv[0];
}

// With --capture no box waits for an answer: each is answered as its Esc key would, after its
// text has gone to standard error.
int AnswerBoxUnattended(HWND, LPCSTR, LPCSTR, UINT uType) {
    return (uType & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

// Tells what was asked for and what the context really got.
void ReportSamplesObtained(std::FILE* pOut, int nAsked, int nFormat) {
    GLint nSampleBuffers = 0, nSamples = 0;
    glGetIntegerv(kSampleBuffers, &nSampleBuffers);
    glGetIntegerv(kSamples, &nSamples);
    std::fprintf(pOut, "samples: asked %d, format %d, got %d (sample buffers %d)\n", nAsked, nFormat,
                 static_cast<int>(nSamples), static_cast<int>(nSampleBuffers));
    std::fflush(pOut);
}

// Whether strPath names the file standard output goes to (/dev/stdout, or the file or pipe
// standard output was sent to).
bool IsStandardOutput(const std::string& strPath) {
    struct stat out, target;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(strPath.c_str(), &target) == 0 && out.st_dev == target.st_dev &&
           out.st_ino == target.st_ino;
}

// Lists the sample counts the display offers when the count asked for has no format.
void ReportSamplesUnavailable(int nAsked) {
    std::vector<int> counts;
    if (DisplayHasMultisample()) counts = OfferedSampleCounts(ScreenFBConfigRecords());
    std::string list;
    for (int n : counts) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::fprintf(stderr, "msaaviewer: no pixel format with %d samples; the display offers %s\n", nAsked,
                 list.empty() ? "no multisample formats" : ("sample counts " + list).c_str());
    std::fflush(stderr);
}

// The framebuffer sample counts, sample shading and the modes M steps through, as a context of
// this display reports them; a note instead when no context can be made.
std::string DescribeCompareModes() {
    if (!CreateOffscreenGLContext()) return "modes: window (no GL context to ask for more)\n";
    CompareView view;
    view.Probe(0);
    const DriverAnswers& answers = view.Answers();
    std::string counts;
    for (int n : answers.sampleCounts) counts += (counts.empty() ? "" : ", ") + std::to_string(n);
    std::string text = "framebuffer sample counts: ";
    text += !answers.bFramebufferObjects ? std::string("none (no framebuffer objects)")
            : counts.empty()             ? std::string("none")
                                         : counts;
    text += "\nsample shading: ";
    text += answers.bSampleShading ? "yes" : "no";
    text += "\nmodes: " + ModeWords(view.Modes()) + "\n";
    text += DescribeSamplePositionListing(AcceptedMultisampleFormats(ScreenFBConfigRecords()), answers.sampleCounts);
    view.Abandon();
    DestroyOffscreenGLContext();
    return text;
}

}  // namespace

// The frame clock starts with its own defaults (interval 8, target 120).
CViewerApp::CViewerApp() {}

bool CViewerApp::ReadCommandLine() {
    const char* pszProgram = ProgramName(m_argc, m_argv);
    std::string strError;
    switch (ParseViewerOptions(m_argc, m_argv, &m_options, &strError)) {
        case ParseResult::kHelp:
            std::fputs(ViewerUsage(pszProgram).c_str(), stdout);
            m_nExitCode = 0;
            return false;
        case ParseResult::kVersion:
            std::printf("%s\n", ViewerVersion().c_str());
            m_nExitCode = 0;
            return false;
        case ParseResult::kError:
            std::fprintf(stderr, "%s: %s\n%s\n", pszProgram, strError.c_str(),
                         ViewerUsageHint(pszProgram).c_str());
            m_nExitCode = 2;
            return false;
        case ParseResult::kRun:
            break;
    }
    if (m_options.bListFormats) {
        const std::vector<FBConfigRecord>& configs = ScreenFBConfigRecords();
        if (configs.empty()) {
            std::fprintf(stderr, "%s: the display offers no pixel formats (is DISPLAY set to an X server with GLX?)\n",
                         pszProgram);
            m_nExitCode = 1;
            return false;
        }
        std::fputs(DescribePixelFormats(configs, DisplayHasMultisample()).c_str(), stdout);
        std::fputs(DescribeCompareModes().c_str(), stdout);
        m_nExitCode = 0;
        return false;
    }
    if (m_options.Capture()) {
        // A capture that cannot be written fails before any window or frame.
        std::string strTargetError;
        if (!m_captureTarget.Check(m_options.strCapturePath, &strTargetError)) {
            std::fprintf(stderr, "%s: %s\n", pszProgram, strTargetError.c_str());
            std::fflush(stderr);
            m_nExitCode = 1;
            return false;
        }
        // A reader of a FIFO or pipe that goes away makes the write fail with a message
        // instead of ending the program by the signal.
        std::signal(SIGPIPE, SIG_IGN);
        // A picture sent to standard output is all that goes there: the program's own lines go
        // to standard error instead.
        if (IsStandardOutput(m_options.strCapturePath)) m_pStatusOut = stderr;
        // Nobody answers: the dialog's own default count, the scene a dismissed question gives.
        if (m_options.nSamples < 0) m_options.nSamples = 1;
        if (m_options.scene == SceneChoice::kAsk) m_options.scene = SceneChoice::kModel;
        SetMessageBoxHook(AnswerBoxUnattended);
    }
    return true;
}

// The first window only probes for a multisample format and is destroyed; the second one is
// created with that format and becomes the main window.
BOOL CViewerApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    m_pMainWnd = nullptr;
    if (!ReadCommandLine()) {
        // Help, version and the format list succeed without a window; a bad option fails.
        return m_nExitCode == 0 ? TRUE : FALSE;
    }
    // Every window of the program shows its icon (task bars and window lists show it too).
    RegisterAppIcon(kAppIconData, kAppIconDataCount);

    CMainFrame* pProbe = new CMainFrame;
    pProbe->m_bSecondPass = false;
    pProbe->m_pOptions = &m_options;
    // A failed creation has deleted the frame already.
    if (!pProbe->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                        nullptr, nullptr, 0, nullptr)) {
        return FALSE;
    }
    int nChosenFormat = pProbe->m_msaa.m_nChosenFormat;
    bool bCountChosen = pProbe->m_bSampleCountChosen;
    int nAsked = pProbe->m_msaa.m_nRequestedSamples;
    // Deletes the frame together with its window.
    pProbe->DestroyWindow();
    if (bCountChosen && nChosenFormat == 0) ReportSamplesUnavailable(nAsked);

    CMainFrame* pFrame = new CMainFrame;
    pFrame->m_bSecondPass = true;
    pFrame->m_nPixelFormat = nChosenFormat;
    pFrame->m_pOptions = &m_options;
    if (!pFrame->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                        nullptr, nullptr, 0, nullptr)) {
        return FALSE;
    }
    // The second window's context is current from its creation on.
    ReportSamplesObtained(m_pStatusOut, nAsked, nChosenFormat);
    if (!m_options.strMode.empty() || !m_options.strSplitMode.empty() || m_options.nLensX >= 0) {
        std::string strError;
        if (!pFrame->PrepareCompare(&strError)) {
            std::fprintf(stderr, "%s: %s\n", ProgramName(m_argc, m_argv), strError.c_str());
            std::fflush(stderr);
            m_nExitCode = 2;
            pFrame->DestroyWindow();
            return FALSE;
        }
        pFrame->UpdateTitle();
    }
    m_pMainWnd = pFrame;
    pFrame->ShowWindow(m_nCmdShow);
    pFrame->UpdateWindow();
    return TRUE;
}

// Messages are always drained before the clock is read; a due frame is drawn while the window
// is active, otherwise the loop waits for a message. Ends when the quit message is pumped.
int CViewerApp::Run() {
    // Help, version and the format list have done their work without a window.
    if (!m_pMainWnd && m_nExitCode >= 0) return ExitInstance();
    if (!m_pMainWnd) AfxPostQuitMessage(0);
    CMainFrame* pFrame = static_cast<CMainFrame*>(m_pMainWnd);
    if (pFrame && m_options.Capture()) return RunCapture(pFrame);

    StartFrameClock();
    StartHeapWatch();
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!PumpMessage()) {
                FinishHeapWatch();
                return ExitInstance();
            }
        }
        if (!ReadFrameClock()) continue;
        if (pFrame && pFrame->m_bActive) {
            pFrame->RenderFrame();
            TickHeapWatch();
        } else {
            WaitMessage();
        }
        ScheduleNextFrame();
    }
}

// Frames follow each other as fast as they are drawn, also while the window is inactive: the
// picture depends only on the frame's number. After the last frame the window is closed.
int CViewerApp::RunCapture(CMainFrame* pFrame) {
    pFrame->m_nCaptureFrame = m_options.nFrames;
    pFrame->m_strCapturePath = m_options.strCapturePath;
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!PumpMessage()) {
                // The window went before the last frame (closed from outside): no picture.
                std::fprintf(stderr, "msaaviewer: the window was closed before frame %d was captured\n",
                             m_options.nFrames);
                m_nExitCode = 1;
                return ExitInstance();
            }
        }
        pFrame->m_bActive = TRUE;
        pFrame->RenderFrame();
        if (pFrame->m_bCaptureDone) break;
    }
    m_captureTarget.Release();
    m_nExitCode = pFrame->m_bCaptureFailed ? 1 : 0;
    if (!pFrame->m_bCaptureFailed) {
        std::fprintf(m_pStatusOut, "capture: %s (frame %d)\n", m_options.strCapturePath.c_str(), m_options.nFrames);
        std::fflush(m_pStatusOut);
    }
    // Destroying the main window deletes the frame and posts the quit message.
    pFrame->DestroyWindow();
    while (PumpMessage()) {
    }
    return ExitInstance();
}

int CViewerApp::ExitInstance() {
    int nFrameworkCode = CWinApp::ExitInstance();
    return m_nExitCode >= 0 ? m_nExitCode : nFrameworkCode;
}
