// The frame window's measuring: the truth of the frame (T, --mode truth), the error map of the
// mode shown with the figures in the title (E), and the sample dots in the lens (S).
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>

#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"
#include "measure/Truth.h"
#include "platform/gl_functions.h"

namespace {

// The index of the window's own mode in the list (the first one; 0 when there is none).
int WindowModeIndex(const CompareView& view) {
    for (size_t i = 0; i < view.Modes().size(); ++i)
        if (view.Modes()[i].kind == AaKind::kWindow) return static_cast<int>(i);
    return 0;
}

}  // namespace

void CMainFrame::HoldPauseForMeasure() {
    if (!m_measure.bHoldingPause) {
        m_measure.bPausedBefore = m_bPaused;
        m_measure.bHoldingPause = true;
    }
    m_bPaused = true;
}

void CMainFrame::ReleasePauseForMeasure() {
    if (m_measure.bHoldingPause && !m_measure.bTruthShown && !m_measure.bErrorMap) {
        m_bPaused = m_measure.bPausedBefore;
        m_measure.bHoldingPause = false;
        m_nStepsPending = 0;
    }
}

void CMainFrame::ShowTruth() {
    PrepareCompareOnce();
    // Shown already: T again makes it anew, for the camera as it is now.
    if (m_measure.bTruthShown) m_measure.bTruthValid = false;
    m_measure.bTruthShown = true;
    m_measure.bErrorMap = false;
    HoldPauseForMeasure();
    m_bTitlePending = true;
}

void CMainFrame::LeaveTruth() {
    if (!m_measure.bTruthShown) return;
    m_measure.bTruthShown = false;
    ReleasePauseForMeasure();
}

void CMainFrame::ToggleErrorMap() {
    PrepareCompareOnce();
    m_measure.bErrorMap = !m_measure.bErrorMap;
    m_measure.bFigures = false;
    if (m_measure.bErrorMap) {
        m_measure.bTruthShown = false;
        HoldPauseForMeasure();
    } else {
        ReleasePauseForMeasure();
    }
    m_bTitlePending = true;
}

void CMainFrame::ToggleSampleDots() {
    PrepareCompareOnce();
    m_measure.bSampleDots = !m_measure.bSampleDots;
    m_bTitlePending = true;
}

void CMainFrame::ComposeModeFrame(int nWidth, int nHeight) {
    if (m_compare.Plain()) {
        DrawScene(true, nWidth, nHeight);
    } else {
        m_compare.Compose(nWidth, nHeight, [&](const CompareView::Pane& pane) {
            DrawScene(pane.bMultisample, nWidth, nHeight, 0.0, 0.0, pane.nViewportX, 0, pane.bClear);
        });
    }
}

bool CMainFrame::ReadWindowPixels(int nWidth, int nHeight, std::vector<unsigned char>* pPixels, bool* pbBgra) {
    // A single-sample back buffer is read as it is; a multisample one is resolved into a
    // framebuffer kept for it first, as a capture reads it.
    BindWindowFramebuffer();
    GLint nSampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &nSampleBuffers);
    if (nSampleBuffers != 0) {
        if (!m_readTarget.Resize(nWidth, nHeight, 0)) return false;
        m_readTarget.CopyFrom(0, 0, 0, nWidth, nHeight, 0, 0);
        m_readTarget.Bind();
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // A window's pixels are read in the order X keeps them, B, G, R, A on the usual 24-bit
    // visuals, which a read copies as they are (here a quarter of the time that converting them
    // to R, G, B, A takes); a framebuffer object's RGBA8 buffer as R, G, B, A.
    *pbBgra = nSampleBuffers == 0;
    pPixels->resize(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (nSampleBuffers == 0) glReadBuffer(GL_BACK);
    glReadPixels(0, 0, nWidth, nHeight, *pbBgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, pPixels->data());
    const bool bOk = glGetError() == GL_NO_ERROR;
    BindWindowFramebuffer();
    return bOk;
}

void CMainFrame::MakeTruth(int nWidth, int nHeight) {
    const auto started = std::chrono::steady_clock::now();
    // Every pass is drawn with one sample per pixel into a framebuffer of its own (the window's
    // back buffer, multisampling off, where there are no framebuffer objects).
    const bool bTarget = m_truthTarget.Resize(nWidth, nHeight, 0);
    auto drawPass = [&](double dX, double dY) {
        if (bTarget) {
            m_truthTarget.Bind();
        } else {
            BindWindowFramebuffer();
        }
        DrawScene(false, nWidth, nHeight, dX, dY);
    };
    RgbPicture truth;
    bool bOk = RenderTruth(0, 0, nWidth, nHeight, drawPass, &truth);
    m_measure.dTruthMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // The same frame without antialiasing: where it differs from the truth is what the figures
    // count as aliased.
    CTruthAccumulator one;
    one.Begin(nWidth, nHeight);
    drawPass(0.0, 0.0);
    bOk = bOk && one.AddReadBuffer(0, 0);
    BindWindowFramebuffer();
    m_measure.bTruthValid = bOk;
    m_measure.truth = bOk ? truth : RgbPicture();
    m_measure.off = bOk ? one.Average() : RgbPicture();
    m_measure.offErrors = PixelErrors(m_measure.off, m_measure.truth);
    m_measure.readyTruth = ReadyTruth();
    m_measure.pPictureShown = nullptr;
    ++m_measure.nTruthGeneration;
    m_measure.nTruthFrame = m_nMotionFrame;
    m_measure.nTruthWidth = nWidth;
    m_measure.nTruthHeight = nHeight;
    ViewKey(m_measure.truthView);
}

void CMainFrame::ViewKey(double (&key)[MeasureState::kViewKeySize]) const {
    key[0] = m_camera.m_eye.x;
    key[1] = m_camera.m_eye.y;
    key[2] = m_camera.m_eye.z;
    key[3] = m_camera.m_lookAt.x;
    key[4] = m_camera.m_lookAt.y;
    key[5] = m_camera.m_lookAt.z;
    for (int i = 0; i < 3; ++i) key[6 + i] = m_fLightPos[i];
    key[9] = static_cast<double>(m_nLightTargetMode);
    key[10] = m_pModel && m_pModel->m_bFit ? 1.0 : 0.0;
}

void CMainFrame::ShowPicture(const RgbPicture& picture, int nWidth, int nHeight) {
    if (picture.Empty()) return;
    // The picture shown is a still (the truth): it is laid out for GL once.
    if (m_measure.pPictureShown != &picture) {
        m_measure.pPictureShown = &picture;
        m_measure.pictureRgba.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
        for (int y = 0; y < picture.height; ++y) {
            const unsigned char* src = &picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3];
            unsigned char* out =
                &m_measure.pictureRgba[static_cast<size_t>(picture.height - 1 - y) * static_cast<size_t>(picture.width) * 4];
            for (int x = 0; x < picture.width; ++x, src += 3, out += 4) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                out[3] = 255;
            }
        }
    }
    ShowPicture(m_measure.pictureRgba.data(), picture.width == nWidth && picture.height == nHeight ? nWidth : 0,
                nHeight);
}

void CMainFrame::ShowPicture(const unsigned char* pRgba, int nWidth, int nHeight) {
    if (nWidth <= 0) return;
    if (!m_compare.Lens()) {
        // The picture covers every pixel (without a depth test): nothing needs clearing first.
        BindWindowFramebuffer();
        m_pictureDrawer.DrawRgba(pRgba, nWidth, nHeight, nWidth, nHeight);
        return;
    }
    // The lens magnifies what the window shows: the picture, drawn as the window's own pane.
    const int nCurrent = m_compare.Current();
    const bool bSplit = m_compare.Split();
    m_compare.SetCurrent(WindowModeIndex(m_compare));
    m_compare.SetSplit(false);
    // The window's own pane covers the whole window, so its viewport starts at 0.
    m_compare.Compose(nWidth, nHeight, [&](bool, int) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_pictureDrawer.DrawRgba(pRgba, nWidth, nHeight, nWidth, nHeight);
    });
    m_compare.SetCurrent(nCurrent);
    m_compare.SetSplit(bSplit);
}

std::vector<SamplePoint> CMainFrame::ModeSamplePositions() {
    const AaMode& mode = m_compare.ModeAt(m_compare.Current());
    // Asked once per mode: the framebuffer count's positions come from a framebuffer made for
    // the question, which is not worth making every frame.
    if (m_measure.nDotsKind == static_cast<int>(mode.kind) && m_measure.nDotsSamples == mode.nSamples)
        return m_measure.dotPositions;
    std::vector<SamplePoint> positions;
    int nSamples = 0;
    if (mode.kind == AaKind::kMsaa || mode.kind == AaKind::kSsaa) {
        FramebufferSamplePositions(mode.nSamples, &nSamples, &positions);
    } else if (mode.kind == AaKind::kWindow) {
        BindWindowFramebuffer();
        CurrentSamplePositions(&nSamples, &positions);
    }
    // One sample per pixel lies at its centre.
    if (positions.empty()) positions.push_back(SamplePoint{0.5f, 0.5f});
    m_measure.nDotsKind = static_cast<int>(mode.kind);
    m_measure.nDotsSamples = mode.nSamples;
    m_measure.dotPositions = positions;
    return positions;
}

void CMainFrame::DrawMeasuredFrame(int nWidth, int nHeight) {
    // A capture draws the frames before its own as usual: only the captured one is measured.
    if (m_nCaptureFrame > 0 && m_nFramesDrawn + 1 != m_nCaptureFrame) {
        ComposeModeFrame(nWidth, nHeight);
        return;
    }
    const std::string strTitleBefore = m_measure.TitleText();
    double view[MeasureState::kViewKeySize];
    ViewKey(view);
    bool bTruthFits = m_measure.TruthFits(m_nMotionFrame, nWidth, nHeight);
    // The error map compares with the truth of the frame as the camera, the light and the fit
    // show it now; the truth shown is a still until T or a step.
    if (m_measure.bErrorMap && bTruthFits)
        for (int i = 0; i < MeasureState::kViewKeySize; ++i) bTruthFits = bTruthFits && view[i] == m_measure.truthView[i];
    if ((m_measure.bTruthShown || m_measure.bErrorMap) && !bTruthFits) MakeTruth(nWidth, nHeight);

    if (m_measure.bTruthShown && m_measure.bTruthValid) {
        ShowPicture(m_measure.truth, nWidth, nHeight);
    } else if (m_measure.bErrorMap && m_measure.bTruthValid) {
        const bool bLens = m_compare.Lens();
        m_compare.SetLens(false);
        m_measure.bFigures = false;
        // The frame drawn so far, read back: its figures against the truth (the aliased pixels
        // are off's, made with the truth) and, with bMap, its heat map.
        std::vector<unsigned char>& pixels = m_measure.readScratch;
        ReadyTruth& ready = m_measure.readyTruth;
        auto measure = [&](ErrorFigures* pFigures, bool bMap) {
            bool bBgra = false;
            if (!ReadWindowPixels(nWidth, nHeight, &pixels, &bBgra)) return false;
            // The truth in the order of the read, made once for the truth held.
            if (ready.Empty() || ready.bBgra != bBgra || ready.width != nWidth || ready.height != nHeight)
                if (!PrepareTruth(m_measure.truth, m_measure.offErrors, bBgra, &ready)) return false;
            return MeasureReadBack(pixels.data(), ready, pFigures, bMap ? &m_measure.mapRgba : nullptr);
        };
        bool bMapped = false;
        if (m_compare.Split()) {
            // Each side's figures are those of its mode over the whole frame, measured once for
            // the frame, the view, the size and the two modes.
            const int nCurrent = m_compare.Current();
            std::vector<double> key = {static_cast<double>(m_measure.nTruthGeneration),
                                       static_cast<double>(m_nMotionFrame),
                                       static_cast<double>(m_compare.Left()),
                                       static_cast<double>(nCurrent),
                                       static_cast<double>(nWidth),
                                       static_cast<double>(nHeight)};
            key.insert(key.end(), view, view + MeasureState::kViewKeySize);
            if (key != m_measure.splitFiguresKey) {
                m_measure.splitFiguresKey.clear();
                m_compare.SetSplit(false);
                m_compare.SetCurrent(m_compare.Left());
                ComposeModeFrame(nWidth, nHeight);
                const bool bLeft = measure(&m_measure.leftFigures, false);
                m_compare.SetCurrent(nCurrent);
                ComposeModeFrame(nWidth, nHeight);
                const bool bRight = measure(&m_measure.figures, false);
                m_compare.SetSplit(true);
                if (bLeft && bRight) m_measure.splitFiguresKey = key;
            }
            if (!m_measure.splitFiguresKey.empty()) {
                m_measure.bFigures = true;
                m_measure.bSplitFigures = true;
            }
            ComposeModeFrame(nWidth, nHeight);
            ErrorFigures unused;
            bMapped = measure(&unused, true);
        } else {
            ComposeModeFrame(nWidth, nHeight);
            bMapped = measure(&m_measure.figures, true);
            if (bMapped) {
                m_measure.bFigures = true;
                m_measure.bSplitFigures = false;
            }
        }
        m_compare.SetLens(bLens);
        if (!bMapped) {
            if (!m_measure.bToldNoReadBack) {
                m_measure.bToldNoReadBack = true;
                std::fprintf(stderr, "msaaviewer: the error map cannot read the frame back%s; the frame is shown as it is\n",
                             CurrentGLFunctions().bFramebufferObjects
                                 ? ""
                                 : " (a multisample window is read through a framebuffer object, which this driver lacks)");
                std::fflush(stderr);
            }
            ComposeModeFrame(nWidth, nHeight);
        } else {
            ShowPicture(m_measure.mapRgba.data(), nWidth, nHeight);
        }
    } else {
        ComposeModeFrame(nWidth, nHeight);
    }

    if (m_measure.bSampleDots && m_compare.Lens() && !m_measure.bTruthShown) {
        if (nWidth >= kLensSourcePixels && nHeight >= kLensSourcePixels) {
            int nLeft = 0, nTop = 0;
            LensPlacement(nWidth, nHeight, m_compare.PointerX(), m_compare.PointerY(), &nLeft, &nTop);
            BindWindowFramebuffer();
            DrawSampleDots(ModeSamplePositions(), nLeft, nTop, kLensSourcePixels, kLensZoom, nWidth, nHeight);
        }
    }
    if (m_measure.TitleText() != strTitleBefore) m_bTitlePending = true;
}
