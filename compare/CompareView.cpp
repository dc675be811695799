// The compare view: probing the modes, drawing each pane through its target, the lens.
#include "compare/CompareView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "compare/WindowPixels.h"
#include "platform/gl_functions.h"

void LensPlacement(int nWidth, int nHeight, int nPointerX, int nPointerY, int* pnLeft, int* pnTop) {
    const int nSize = kLensSourcePixels * kLensZoom;
    *pnLeft = nPointerX < nWidth / 2 ? nWidth - kLensMargin - nSize : kLensMargin;
    *pnTop = nPointerY < nHeight / 2 ? nHeight - kLensMargin - nSize : kLensMargin;
}

void LensSource(int nWidth, int nHeight, int nPointerX, int nPointerY, int* pnLeft, int* pnTop) {
    const int nHalf = kLensSourcePixels / 2;
    *pnLeft = std::max(0, std::min(nPointerX - nHalf, nWidth - kLensSourcePixels));
    *pnTop = std::max(0, std::min(nPointerY - nHalf, nHeight - kLensSourcePixels));
}

CompareView::~CompareView() {
    for (std::vector<RenderTarget*>& side : m_targets)
        for (RenderTarget* p : side) delete p;
    // Only when a context is current: without one the texture went with its context.
    if (m_nLensDecoration && CurrentGLFunctions().bLoaded) glDeleteTextures(1, &m_nLensDecoration);
}

void CompareView::Abandon() {
    for (int nSide = 0; nSide < 2; ++nSide) {
        for (RenderTarget* p : m_targets[nSide])
            if (p) p->Abandon();
        m_resolve[nSide].Abandon();
    }
    m_lensTarget.Abandon();
    m_nLensDecoration = 0;
    m_fxaa.Abandon();
}

void CompareView::Probe(int nWindowSamples) {
    m_nWindowSamples = nWindowSamples;
    const GLFunctions& gl = CurrentGLFunctions();
    m_answers = DriverAnswers();
    m_answers.bFramebufferObjects = gl.bFramebufferObjects;
    m_answers.bSampleShading = gl.bSampleShading;
    m_answers.bShaders = gl.bShaders;
    if (gl.bFramebufferObjects) {
        std::vector<int> counts;
        GLint nCounts = 0;
        if (gl.bInternalformatQuery) {
            gl.getInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &nCounts);
            nCounts = std::max<GLint>(0, std::min<GLint>(nCounts, 64));
        }
        if (nCounts > 0) {
            std::vector<GLint> answered(static_cast<size_t>(nCounts), 0);
            gl.getInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, nCounts, answered.data());
            m_answers.sampleCounts = SampleCountsFromQuery(std::vector<int>(answered.begin(), answered.end()));
        } else {
            GLint nMax = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &nMax);
            m_answers.sampleCounts = SampleCountsFromTries(nMax, ObtainedFramebufferSamples);
        }
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    m_modes = BuildModeList(m_answers);
    m_obtained.assign(m_modes.size(), 0);
    for (size_t i = 0; i < m_modes.size(); ++i) {
        const AaMode& m = m_modes[i];
        if (m.kind == AaKind::kMsaa || m.kind == AaKind::kSsaa) m_obtained[i] = ObtainedFramebufferSamples(m.nSamples);
        if (m.kind == AaKind::kWindow) m_obtained[i] = nWindowSamples;
    }
    for (int nSide = 0; nSide < 2; ++nSide) {
        for (RenderTarget* p : m_targets[nSide]) delete p;
        m_targets[nSide].assign(m_modes.size(), nullptr);
        m_failed[nSide].assign(m_modes.size(), FailedSize());
        m_resolveFailed[nSide] = FailedSize();
    }
    m_toldTargetFailure.assign(m_modes.size(), false);
    m_nCurrent = 0;
    m_nLeft = m_modes.size() > 1 ? 1 : 0;
}

void CompareView::SetCurrent(int nIndex) {
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_modes.size()) m_nCurrent = nIndex;
}

void CompareView::SetLeft(int nIndex) {
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_modes.size()) m_nLeft = nIndex;
}

void CompareView::StepCurrent(int nDirection) {
    if (!m_answers.bFramebufferObjects && !m_bToldNoFramebuffers) {
        m_bToldNoFramebuffers = true;
        std::fprintf(stderr,
                     "msaaviewer: the driver has no framebuffer objects: M switches only between the "
                     "window's format and drawing without multisampling\n");
        std::fflush(stderr);
    }
    const int n = static_cast<int>(m_modes.size());
    if (n == 0) return;
    m_nCurrent = ((m_nCurrent + (nDirection < 0 ? -1 : 1)) % n + n) % n;
}

void CompareView::StepLeft() {
    const int n = static_cast<int>(m_modes.size());
    if (n > 0) m_nLeft = (m_nLeft + 1) % n;
}

int CompareView::DividerX(int nWidth) const {
    if (m_nDividerX < 0) return nWidth / 2;
    return std::max(0, std::min(m_nDividerX, nWidth));
}

bool CompareView::Plain() const {
    return !m_bSplit && !m_bLens && m_modes[static_cast<size_t>(m_nCurrent)].kind == AaKind::kWindow;
}

int CompareView::ObtainedSamples(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_modes.size()) return 0;
    for (const std::vector<RenderTarget*>& side : m_targets) {
        const RenderTarget* p = static_cast<size_t>(nIndex) < side.size() ? side[static_cast<size_t>(nIndex)] : nullptr;
        if (p && p->Ready()) return p->SamplesObtained();
    }
    return m_obtained[static_cast<size_t>(nIndex)];
}

std::string CompareView::Describe(int nIndex) const {
    const AaMode& m = ModeAt(nIndex);
    if (m.kind == AaKind::kMsaa || m.kind == AaKind::kSsaa)
        return m.Name() + " (got " + std::to_string(ObtainedSamples(nIndex)) + ")";
    return m.Name();
}

std::string CompareView::TitleText() const {
    if (m_bSplit) return "  " + Describe(m_nLeft) + " | " + Describe(m_nCurrent);
    if (ModeAt(m_nCurrent).kind == AaKind::kWindow) return "";
    return "  " + Describe(m_nCurrent);
}

RenderTarget* CompareView::TargetFor(int nSide, int nIndex) {
    std::vector<RenderTarget*>& side = m_targets[nSide];
    if (side.size() < m_modes.size()) side.resize(m_modes.size(), nullptr);
    RenderTarget*& p = side[static_cast<size_t>(nIndex)];
    if (!p) p = new RenderTarget;
    return p;
}

void CompareView::TargetFailed(int nIndex, FailedSize* pFailed, int nWidth, int nHeight) {
    pFailed->nWidth = nWidth;
    pFailed->nHeight = nHeight;
    // A failed attempt may leave its error (out of memory, a size too large) behind.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (m_toldTargetFailure.size() < m_modes.size()) m_toldTargetFailure.resize(m_modes.size(), false);
    if (m_toldTargetFailure[static_cast<size_t>(nIndex)]) return;
    m_toldTargetFailure[static_cast<size_t>(nIndex)] = true;
    std::fprintf(stderr,
                 "msaaviewer: %s: a framebuffer of %d x %d cannot be made; it is drawn straight into the "
                 "window instead\n",
                 ModeAt(nIndex).Name().c_str(), nWidth, nHeight);
    std::fflush(stderr);
}

void CompareView::Compose(int nWidth, int nHeight, const SceneDrawer& drawScene) {
    Compose(nWidth, nHeight, [&drawScene](const Pane& pane) { drawScene(pane.bMultisample, pane.nViewportX); });
}

bool CompareView::DrawsDirect(int nIndex) const {
    const AaMode& mode = ModeAt(nIndex);
    return mode.kind == AaKind::kWindow || !CurrentGLFunctions().bFramebufferObjects ||
           (mode.kind == AaKind::kOff && m_nWindowSamples > 0) ||
           (m_bDirectWhenWindowMatches && mode.kind == AaKind::kMsaa && m_nWindowSamples > 0 &&
            mode.nSamples == m_nWindowSamples);
}

void CompareView::Compose(int nWidth, int nHeight, const PaneDrawer& drawScene) {
    if (nWidth <= 0 || nHeight <= 0) return;
    struct Placed {
        int nSide, nIndex, nX, nPaneWidth;
        const RenderTarget* pPicture;
    };
    Placed panes[2] = {{0, m_nCurrent, 0, nWidth, nullptr}, {1, m_nLeft, 0, 0, nullptr}};
    int nPanes = 1;
    if (m_bSplit) {
        const int nDivider = DividerX(nWidth);
        panes[0] = {1, m_nLeft, 0, nDivider, nullptr};
        panes[1] = {0, m_nCurrent, nDivider, nWidth - nDivider, nullptr};
        nPanes = 2;
    }
    // The panes with targets of their own are drawn first, so that the window's drawing (its
    // clear, the copies into it, the panes drawn straight into it, the divider and the lens)
    // follows in one go: every change of framebuffer makes this renderer finish what it has.
    bool bAnyDirect = false;
    for (int i = 0; i < nPanes; ++i) {
        Placed& p = panes[i];
        if (p.nPaneWidth <= 0) continue;
        if (!DrawsDirect(p.nIndex)) p.pPicture = DrawOffscreen(p.nSide, p.nIndex, p.nX, p.nPaneWidth, nHeight, drawScene);
        bAnyDirect = bAnyDirect || !p.pPicture;
    }
    BindWindowFramebuffer();
    // Beside another pane, a pane drawn into the window is not cleared by itself: a clear
    // limited by the scissor costs a draw of its part here, one clear of the whole window at
    // the start of its drawing almost nothing.
    const bool bClearOnce = nPanes > 1 && bAnyDirect;
    if (bClearOnce) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < nPanes; ++i) {
        const Placed& p = panes[i];
        if (p.nPaneWidth <= 0) continue;
        if (p.pPicture)
            PresentPane(p.nIndex, *p.pPicture, p.nX, p.nPaneWidth, nWidth, nHeight);
        else
            DrawDirect(p.nIndex, p.nX, p.nPaneWidth, nWidth, nHeight, !bClearOnce, drawScene);
    }
    BindWindowFramebuffer();
    if (m_bSplit) DrawDivider(DividerX(nWidth), nWidth, nHeight);
    if (m_bLens) DrawLens(nWidth, nHeight);
}

void CompareView::DrawDirect(int nIndex, int nX, int nPaneWidth, int nWidth, int nHeight, bool bClear,
                             const PaneDrawer& drawScene) {
    // Straight into the window, the other side kept by the scissor.
    BindWindowFramebuffer();
    const bool bScissor = nPaneWidth < nWidth;
    if (bScissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(nX, 0, nPaneWidth, nHeight);
    }
    Pane pane;
    pane.bMultisample = ModeAt(nIndex).kind != AaKind::kOff;
    pane.bClear = bClear;
    drawScene(pane);
    if (bScissor) glDisable(GL_SCISSOR_TEST);
}

const RenderTarget* CompareView::DrawOffscreen(int nSide, int nIndex, int nX, int nPaneWidth, int nHeight,
                                               const PaneDrawer& drawScene) {
    const AaMode& mode = ModeAt(nIndex);
    const GLFunctions& gl = CurrentGLFunctions();
    const bool bFxaa = mode.kind == AaKind::kFxaa;
    // A target of the pane's own size, its viewport starting nX left of it, so that the pane
    // shows its columns of the same frame from the same camera. (A target of the window's size
    // drawn within the pane's columns would round exactly as the whole window does, but the
    // clear of its unused part, or a clear limited to the pane, costs more than the pane here.)
    RenderTarget* pTarget = TargetFor(nSide, nIndex);
    std::vector<FailedSize>& failedSizes = m_failed[nSide];
    if (failedSizes.size() < m_modes.size()) failedSizes.resize(m_modes.size());
    FailedSize& failed = failedSizes[static_cast<size_t>(nIndex)];
    if (failed.Is(nPaneWidth, nHeight)) return nullptr;
    const int nSamples = (mode.kind == AaKind::kMsaa || mode.kind == AaKind::kSsaa) ? mode.nSamples : 0;
    if (!pTarget->Resize(nPaneWidth, nHeight, nSamples, bFxaa)) {
        TargetFailed(nIndex, &failed, nPaneWidth, nHeight);
        return nullptr;
    }
    failed = FailedSize();
    // A multisample target on a multisample window goes through a single-sample resolve: without
    // one the pane is drawn straight into the window (a copy between different sample counts
    // is no copy).
    const bool bResolve = !bFxaa && pTarget->SamplesObtained() > 0 && m_nWindowSamples > 0;
    if (bResolve && m_resolveFailed[nSide].Is(nPaneWidth, nHeight)) return nullptr;

    pTarget->Bind();
    const bool bShading = mode.kind == AaKind::kSsaa && gl.bSampleShading;
    if (bShading) {
        glEnable(GL_SAMPLE_SHADING);
        gl.minSampleShading(1.0f);
    }
    Pane pane;
    pane.nViewportX = -nX;
    drawScene(pane);
    if (bShading) glDisable(GL_SAMPLE_SHADING);

    if (bResolve) {
        // A multisample window takes a copy only from a single-sample picture or one of its own
        // sample count: the target is resolved first.
        RenderTarget& resolve = m_resolve[nSide];
        if (!resolve.Resize(nPaneWidth, nHeight, 0)) {
            TargetFailed(nIndex, &m_resolveFailed[nSide], nPaneWidth, nHeight);
            BindWindowFramebuffer();
            return nullptr;
        }
        m_resolveFailed[nSide] = FailedSize();
        pTarget->BlitInto(resolve.Framebuffer(), 0, 0, nPaneWidth, nHeight);
        return &resolve;
    }
    return pTarget;
}

void CompareView::PresentPane(int nIndex, const RenderTarget& picture, int nX, int nPaneWidth, int nWidth,
                              int nHeight) {
    if (ModeAt(nIndex).kind == AaKind::kFxaa) {
        std::string strError;
        if (m_fxaa.Prepare(&strError)) {
            BindWindowFramebuffer();
            m_fxaa.Draw(picture.ColourTexture(), nPaneWidth, nHeight, nX, 0, nWidth, nHeight);
            return;
        }
        if (!m_bToldFxaaFailure) {
            m_bToldFxaaFailure = true;
            std::fprintf(stderr, "msaaviewer: FXAA shows the picture without it: %s\n", strError.c_str());
            std::fflush(stderr);
        }
    }
    picture.BlitInto(0, 0, 0, nPaneWidth, nHeight, nX, 0);
    BindWindowFramebuffer();
}

// A column of mid grey where the two sides meet (the divider's own column belongs to the right).
void CompareView::DrawDivider(int nX, int nWidth, int nHeight) {
    if (nX <= 0 || nX >= nWidth) return;
    glPushAttrib(GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(nX, 0, 1, nHeight);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

std::vector<unsigned char> LensDecorationPixels() {
    const int nSide = kLensSourcePixels * kLensZoom + 2 * kLensFrame;
    std::vector<unsigned char> rgba(static_cast<size_t>(nSide) * static_cast<size_t>(nSide) * 4, 0);
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(nSide) + static_cast<size_t>(x)) * 4];
            // Inside the frame, from the top left: the first column and row of every block but
            // the outer ones carry the grid.
            const int i = x - kLensFrame, j = (nSide - 1 - y) - kLensFrame;
            const int nInner = nSide - 2 * kLensFrame;
            if (i < 0 || j < 0 || i >= nInner || j >= nInner) {
                p[0] = p[1] = p[2] = 64;  // the frame, dark grey
                p[3] = 255;
            } else {
                // The grid, faint white; where its lines cross, lightened as by both lines.
                const bool bColumn = i % kLensZoom == 0 && i > 0, bRow = j % kLensZoom == 0 && j > 0;
                if (bColumn || bRow) {
                    p[0] = p[1] = p[2] = 255;
                    p[3] = bColumn && bRow ? 92 : 51;
                }
            }
        }
    return rgba;
}

unsigned int CompareView::LensDecoration() {
    if (m_nLensDecoration) return m_nLensDecoration;
    const int nSide = kLensSourcePixels * kLensZoom + 2 * kLensFrame;
    const std::vector<unsigned char> rgba = LensDecorationPixels();
    GLint nPrevious = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nPrevious);
    GLuint n = 0;
    glGenTextures(1, &n);
    glBindTexture(GL_TEXTURE_2D, n);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nSide, nSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(nPrevious));
    m_nLensDecoration = n;
    return n;
}

bool CompareView::ReadLensPixels(std::vector<unsigned char>* pRgba) const {
    return m_lensTarget.ReadPixels(0, 0, kLensSourcePixels, kLensSourcePixels, pRgba);
}

void CompareView::DrawLens(int nWidth, int nHeight) {
    const int n = kLensSourcePixels, nSize = kLensSourcePixels * kLensZoom;
    if (nWidth < n || nHeight < n) return;
    if (!m_lensTarget.Resize(n, n, 0, true)) return;
    int nSrcLeft = 0, nSrcTop = 0, nLeft = 0, nTop = 0;
    LensSource(nWidth, nHeight, m_nPointerX, m_nPointerY, &nSrcLeft, &nSrcTop);
    LensPlacement(nWidth, nHeight, m_nPointerX, m_nPointerY, &nLeft, &nTop);
    m_lensTarget.CopyFrom(0, nSrcLeft, nHeight - nSrcTop - n, n, n, 0, 0);
    BindWindowFramebuffer();

    const int x0 = nLeft, y0 = nHeight - nTop - nSize;
    const unsigned int nDecoration = LensDecoration();
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    BeginWindowPixels(nWidth, nHeight);

    // One draw, since every draw costs a good part of the lens here: unit 0 magnifies the
    // pixels (its square clamped to the edge under the frame), unit 1 lays the frame and the
    // grid of the decoration over them (its colour weighted by its alpha).
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_lensTarget.ColourTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (nDecoration) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, nDecoration);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    }
    const float fIn = -static_cast<float>(kLensFrame) / nSize, fOut = 1.0f - fIn;
    const int xa = x0 - kLensFrame, ya = y0 - kLensFrame, xb = x0 + nSize + kLensFrame, yb = y0 + nSize + kLensFrame;
    glBegin(GL_QUADS);
    glMultiTexCoord2f(GL_TEXTURE0, fIn, fIn);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 0.0f);
    glVertex2i(xa, ya);
    glMultiTexCoord2f(GL_TEXTURE0, fOut, fIn);
    glMultiTexCoord2f(GL_TEXTURE1, 1.0f, 0.0f);
    glVertex2i(xb, ya);
    glMultiTexCoord2f(GL_TEXTURE0, fOut, fOut);
    glMultiTexCoord2f(GL_TEXTURE1, 1.0f, 1.0f);
    glVertex2i(xb, yb);
    glMultiTexCoord2f(GL_TEXTURE0, fIn, fOut);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 1.0f);
    glVertex2i(xa, yb);
    glEnd();
    if (nDecoration) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    EndWindowPixels();
    glPopAttrib();
}
