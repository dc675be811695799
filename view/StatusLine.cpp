// UpdateFps counts the frames of each second; UpdateTitle shows camera, mode and frame rate.
#include "view/StatusLine.h"

#include "frame/MainFrame.h"
#include "platform/clock.h"

DWORD (*g_pfnFpsClock)() = timeGetTime;

namespace {

// "原点"
const char kModeOrigin[] = "\xd4\xad\xb5\xe3";
// "相机焦点"
const char kModeCameraFocus[] = "\xcf\xe0\xbb\xfa\xbd\xb9\xb5\xe3";

}  // namespace

// Modes 0 and 1 aim at the origin, mode 2 at the camera's look-at point.
const char* LightTargetModeText(unsigned int nMode) {
    return nMode == 2 ? kModeCameraFocus : kModeOrigin;
}

// Eye, look-at point (three decimals each), mode text and frame rate.
CString FormatStatusTitle(const CCamera& camera, unsigned int nMode, int nFps, bool bFit) {
    CString str;
    str.Format(STATUS_TITLE_FORMAT, camera.m_eye.x, camera.m_eye.y, camera.m_eye.z,
               camera.m_lookAt.x, camera.m_lookAt.y, camera.m_lookAt.z,
               LightTargetModeText(nMode), nFps);
    if (bFit) str = (str.str() + "  fit").c_str();
    return str;
}

// Publishes and restarts the count at the first frame a second or more after the interval
// began; that frame is counted in neither interval. The millisecond clock wraps after 2^32 ms:
// a reading more than a second below the interval's start has wrapped, so one wrap period is
// added back and the interval closes a second after its start, as it does without a wrap.
void CMainFrame::UpdateFps() {
    const double kWrapSeconds = 4294967296.0 * static_cast<double>(0.001f);
    DWORD dwMs = g_pfnFpsClock();
    double t = static_cast<double>(dwMs) * static_cast<double>(0.001f);
    double dElapsed = t - static_cast<double>(m_fLastFpsTime);
    if (dElapsed < -1.0) dElapsed += kWrapSeconds;
    if (dElapsed >= 1.0) {
        m_nFps = m_nFrameCount;
        m_nFrameCount = 0;
        m_fLastFpsTime = static_cast<float>(t);
    } else {
        m_nFrameCount = m_nFrameCount + 1;
    }
}

// Sets the status line as the window text (saying "fit" while the model is framed), then the
// antialiasing mode (both with the split) and the frame the pause holds.
void CMainFrame::UpdateTitle() {
    CString strTitle = FormatStatusTitle(m_camera, m_nLightTargetMode, m_nFps, m_pModel && m_pModel->m_bFit);
    // While the truth is shown the window shows no mode.
    std::string strMore = m_measure.bTruthShown ? std::string() : m_compare.TitleText();
    strMore += m_measure.TitleText();
    if (m_bPaused) strMore += "  paused at frame " + std::to_string(m_nMotionFrame);
    if (!strMore.empty()) strTitle = (strTitle.str() + strMore).c_str();
    SetWindowText(strTitle);
}
