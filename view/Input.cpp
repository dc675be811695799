// Keyboard and mouse handlers of the rendering window: they change state only; the running
// frame loop shows each change on the next frame.
#include "frame/MainFrame.h"

namespace {

// Light movement per key-down, per axis.
const float kLightStep = 0.05f;
// Sensitivity of the drag rotation and step of the wheel dolly.
const float kRotateSpeed = 0.16f;
const float kMoveSpeed = 0.3f;

}  // namespace

// Esc closes the window, Space cycles the light-target mode, the arrow and page keys move the
// light, F12 saves the next frame as a screenshot, F frames the model (and F again returns to its
// own scale; the title shows it at once). M and Shift+M step the antialiasing mode, V splits the
// window, N steps the left side's mode, Z toggles the lens, P pauses the motion and '.' steps it
// while paused; T shows the truth of the frame, paused (T again makes it anew; M, P and E leave
// it), E toggles the error map with its figures, S the sample dots in the lens; the title tells
// of each once the first frame that shows it is presented. Every key-down (auto-repeat included)
// applies once.
void CMainFrame::OnKeyDown(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/) {
    Default();
    switch (nChar) {
        case VK_ESCAPE:
            PostMessage(WM_CLOSE, 0, 0);
            break;
        case VK_SPACE:
            m_nLightTargetMode = m_nLightTargetMode + 1;
            if (m_nLightTargetMode >= 3) m_nLightTargetMode = 0;
            break;
        case VK_PRIOR:
            m_fLightPos[1] = m_fLightPos[1] + kLightStep;
            break;
        case VK_NEXT:
            m_fLightPos[1] = m_fLightPos[1] - kLightStep;
            break;
        case VK_LEFT:
            m_fLightPos[0] = m_fLightPos[0] - kLightStep;
            break;
        case VK_UP:
            m_fLightPos[2] = m_fLightPos[2] - kLightStep;
            break;
        case VK_RIGHT:
            m_fLightPos[0] = m_fLightPos[0] + kLightStep;
            break;
        case VK_DOWN:
            m_fLightPos[2] = m_fLightPos[2] + kLightStep;
            break;
        case VK_F12:
            m_bScreenshotPending = true;
            break;
        case 'F':
            if (m_pModel) {
                m_pModel->m_bFit = !m_pModel->m_bFit;
                UpdateTitle();
            }
            break;
        case 'M':
            LeaveTruth();
            PrepareCompareOnce();
            m_compare.StepCurrent(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
            m_bTitlePending = true;
            break;
        case 'V':
            PrepareCompareOnce();
            m_compare.SetSplit(!m_compare.Split());
            m_bTitlePending = true;
            break;
        case 'N':
            if (m_compare.Split()) {
                m_compare.StepLeft();
                m_bTitlePending = true;
            }
            break;
        case 'Z':
            PrepareCompareOnce();
            m_compare.SetLens(!m_compare.Lens());
            break;
        case 'P':
            // The motion is the user's again: leaving the truth does not change the pause.
            m_measure.bHoldingPause = false;
            LeaveTruth();
            m_bPaused = !m_bPaused;
            m_nStepsPending = 0;
            m_bTitlePending = true;
            break;
        case 'T':
            ShowTruth();
            break;
        case 'E':
            ToggleErrorMap();
            break;
        case 'S':
            ToggleSampleDots();
            break;
        case VK_OEM_PERIOD:
            if (m_bPaused) {
                ++m_nStepsPending;
                m_bTitlePending = true;
            }
            break;
        default:
            break;
    }
}

// Starts a drag at the cursor; the mouse is not captured.
void CMainFrame::OnLButtonDown(UINT /*nFlags*/, CPoint point) {
    m_nLastX = point.x;
    m_bDragging = true;
    m_nLastY = point.y;
    Default();
}

// Ends the drag.
void CMainFrame::OnLButtonUp(UINT /*nFlags*/, CPoint /*point*/) {
    m_bDragging = false;
    Default();
}

// Refreshes the title (with the state before this move), then turns the camera while dragging
// with the left button and moves the divider while dragging with the middle one; the lens follows
// the pointer.
void CMainFrame::OnMouseMove(UINT /*nFlags*/, CPoint point) {
    UpdateTitle();
    m_compare.SetPointer(point.x, point.y);
    if (m_bDraggingDivider) m_compare.SetDividerX(point.x);
    if (m_bDragging) {
        m_camera.SetRotateSpeed(kRotateSpeed);
        m_camera.RotateByMouse(point.x, point.y, m_nLastX, m_nLastY);
        m_nLastX = point.x;
        m_nLastY = point.y;
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    Default();
}

// One dolly step per message: forward for a positive delta, back otherwise.
BOOL CMainFrame::OnMouseWheel(UINT /*nFlags*/, short zDelta, CPoint /*pt*/) {
    m_camera.SetMoveSpeed(kMoveSpeed);
    m_camera.Dolly(zDelta > 0 ? 1 : -1);
    return static_cast<BOOL>(Default());
}

// With the split view, the middle button takes the divider to the pointer and drags it.
void CMainFrame::OnMButtonDown(UINT /*nFlags*/, CPoint point) {
    if (m_compare.Split()) {
        m_bDraggingDivider = true;
        m_compare.SetDividerX(point.x);
    }
    Default();
}

void CMainFrame::OnMButtonUp(UINT /*nFlags*/, CPoint point) {
    if (m_bDraggingDivider) m_compare.SetDividerX(point.x);
    m_bDraggingDivider = false;
    Default();
}

// Switches the model spin off and on.
void CMainFrame::OnRButtonDown(UINT /*nFlags*/, CPoint /*point*/) {
    m_bAnimate = !m_bAnimate;
    Default();
}
