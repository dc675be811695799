// Comparing antialiasing in the running window: the mode shown, a split view with a second
// mode left of a movable divider, and a lens that magnifies the pixels under the pointer.
//
// How to use it (from a frame or a tool with a current GL context):
//   CompareView view;            view.Probe(nWindowSamples);     // mode list of this context
//   view.Modes(), view.Current(), view.SetCurrent(i), view.ModeAt(i).Name()
//   view.Compose(w, h, drawScene);  // drawScene(bMultisample, nViewportX) draws the current
//                                   // frame of the scene (not advancing it) into the bound
//                                   // framebuffer with a w x h viewport at (nViewportX, 0);
//                                   // Compose binds the right target for each pane (a pane's
//                                   // own size: the viewport then starts left of it), resolves
//                                   // it into the window's back buffer, then draws the lens
//   view.ReadLensPixels(&rgba)      // the 32 x 32 resolved pixels the lens last magnified,
//                                   // RGBA rows bottom first
// A render target of its own (compare/RenderTarget.h) and CMainFrame::DrawSceneInto (the
// scene's frame into any target, viewport and sub-pixel projection offset) serve tools that
// need other pictures of the same frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "compare/Fxaa.h"
#include "compare/ModeList.h"
#include "compare/RenderTarget.h"

// The lens: the pixels around the pointer, magnified with nearest filtering.
constexpr int kLensSourcePixels = 32;
constexpr int kLensZoom = 8;
constexpr int kLensMargin = 8;
// The dark grey frame around the lens, in pixels.
constexpr int kLensFrame = 2;

// What the lens lays over the magnified pixels, RGBA rows bottom first, (kLensSourcePixels *
// kLensZoom + 2 * kLensFrame) pixels square: the opaque frame, the faint grid (white at a fifth,
// on the first row and column of every block but the outer ones, twice where they cross) and
// nothing elsewhere.
std::vector<unsigned char> LensDecorationPixels();

// Where the lens is drawn for a pointer at (nPointerX, nPointerY) (client pixels, y down) in a
// window of nWidth x nHeight: the corner of the quarter opposite the pointer, kLensMargin pixels
// from the edges. Its top-left corner in client pixels.
void LensPlacement(int nWidth, int nHeight, int nPointerX, int nPointerY, int* pnLeft, int* pnTop);
// The source square's top-left corner (client pixels, y down): centred on the pointer and kept
// inside the window.
void LensSource(int nWidth, int nHeight, int nPointerX, int nPointerY, int* pnLeft, int* pnTop);

class CompareView {
public:
    CompareView() = default;
    ~CompareView();
    CompareView(const CompareView&) = delete;
    CompareView& operator=(const CompareView&) = delete;

    // Asks the current context for framebuffer objects, their sample counts, sample shading and
    // GLSL, and builds the mode list. nWindowSamples is the window format's GL_SAMPLES.
    void Probe(int nWindowSamples);
    // The answers Probe built the list from.
    const DriverAnswers& Answers() const { return m_answers; }
    // Drops every GL object without deleting it (the context is gone).
    void Abandon();

    const std::vector<AaMode>& Modes() const { return m_modes; }
    const AaMode& ModeAt(int nIndex) const { return m_modes[static_cast<size_t>(nIndex)]; }
    int Current() const { return m_nCurrent; }
    int Left() const { return m_nLeft; }
    void SetCurrent(int nIndex);
    void SetLeft(int nIndex);
    // M and Shift+M: the next or the previous mode, wrapping. Without framebuffer objects the
    // first step says once on standard error why only window and off are offered.
    void StepCurrent(int nDirection);
    // N: the left side's next mode.
    void StepLeft();

    bool Split() const { return m_bSplit; }
    void SetSplit(bool bSplit) { m_bSplit = bSplit; }
    // The divider's x in client pixels for a window nWidth wide (the middle until it is moved).
    int DividerX(int nWidth) const;
    // A pointer left of the window (a drag past its left edge) puts it at the left edge.
    void SetDividerX(int nX) { m_nDividerX = nX < 0 ? 0 : nX; }

    bool Lens() const { return m_bLens; }
    void SetLens(bool bLens) { m_bLens = bLens; }
    void SetPointer(int nX, int nY) { m_nPointerX = nX; m_nPointerY = nY; }
    int PointerX() const { return m_nPointerX; }
    int PointerY() const { return m_nPointerY; }

    // True while the window shows its own format whole, without a split or a lens: the frame
    // then draws exactly as it always has.
    bool Plain() const;
    // The GL_SAMPLES a mode obtains (MSAA and SSAA: its framebuffer's; window: the window's).
    int ObtainedSamples(int nIndex) const;
    // "MSAA 4 (got 4)", "off", "window"...
    std::string Describe(int nIndex) const;
    // What the title adds: empty while Plain(), "  MSAA 4 (got 4)", or with the split
    // "  off | MSAA 4 (got 4)" (left | right).
    std::string TitleText() const;

    // Whether a mode that equals the window's own format (MSAA N on an N-sample window) draws
    // straight into the window (the default) rather than through a framebuffer of its own.
    void SetDirectWhenWindowMatches(bool bDirect) { m_bDirectWhenWindowMatches = bDirect; }

    // Draws one w x h frame into the window's back buffer as described above.
    using SceneDrawer = std::function<void(bool bMultisample, int nViewportX)>;
    void Compose(int nWidth, int nHeight, const SceneDrawer& drawScene);
    // The same with a drawer told whether to clear first: a pane drawn straight into the window
    // beside another one is not cleared by its drawer (a clear limited to a part of the window
    // costs a draw of that part here), the whole window having been cleared before the panes.
    // A SceneDrawer always clears, which gives the same picture.
    struct Pane {
        bool bMultisample = true;
        int nViewportX = 0;
        bool bClear = true;
    };
    using PaneDrawer = std::function<void(const Pane& pane)>;
    void Compose(int nWidth, int nHeight, const PaneDrawer& drawPane);
    // The pixels the lens last showed (RGBA, kLensSourcePixels square, bottom row first); false
    // before the lens was drawn. Read on request: a read-back each frame would stall the frame.
    bool ReadLensPixels(std::vector<unsigned char>* pRgba) const;

private:
    // One pane: the mode's picture of the frame in columns [nX, nX + nPaneWidth); nSide 0 is
    // the whole window or the split's right side, 1 the left side. Straight into the window
    // (cleared first with bClear), or into the side's target for the mode: the picture to copy
    // into the window (the target, or its single-sample resolve on a multisample window), null
    // when the target cannot be made.
    void DrawDirect(int nIndex, int nX, int nPaneWidth, int nWidth, int nHeight, bool bClear,
                    const PaneDrawer& drawScene);
    const RenderTarget* DrawOffscreen(int nSide, int nIndex, int nX, int nPaneWidth, int nHeight,
                                      const PaneDrawer& drawScene);
    // Copies a pane's picture into its columns of the window (through the FXAA pass for FXAA).
    void PresentPane(int nIndex, const RenderTarget& picture, int nX, int nPaneWidth, int nWidth, int nHeight);
    // Whether the pane of this mode draws straight into the window: the window's own format, MSAA
    // of the window's count, and off on a multisample window (multisampling disabled rasterises
    // one sample per pixel and writes it to every sample of the pixel, so the picture is off's,
    // without a copy that would write every sample of the window).
    bool DrawsDirect(int nIndex) const;
    void DrawLens(int nWidth, int nHeight);
    void DrawDivider(int nX, int nWidth, int nHeight);
    RenderTarget* TargetFor(int nSide, int nIndex);
    // A target that could not be made is not tried again at the same size (every frame would
    // ask the driver again, and a driver out of memory would fail again); the first failure of a
    // mode is said once on standard error.
    struct FailedSize {
        int nWidth = 0;
        int nHeight = 0;
        bool Is(int nW, int nH) const { return nWidth == nW && nHeight == nH; }
    };
    void TargetFailed(int nIndex, FailedSize* pFailed, int nWidth, int nHeight);
    // The texture of LensDecorationPixels, made in the current context on first use.
    unsigned int LensDecoration();

    DriverAnswers m_answers;
    std::vector<AaMode> m_modes{{AaKind::kWindow, 0}, {AaKind::kOff, 0}};
    std::vector<int> m_obtained{0, 0};
    int m_nWindowSamples = 0;
    int m_nCurrent = 0;
    int m_nLeft = 1;
    bool m_bSplit = false;
    int m_nDividerX = -1;
    bool m_bLens = false;
    int m_nPointerX = 0;
    int m_nPointerY = 0;
    bool m_bDirectWhenWindowMatches = true;
    bool m_bToldNoFramebuffers = false;
    bool m_bToldFxaaFailure = false;

    // One target per mode index (made on first use), the resolve target of a multisample
    // window, the FXAA pass and the lens's source square.
    std::vector<RenderTarget*> m_targets[2];
    std::vector<FailedSize> m_failed[2];
    std::vector<bool> m_toldTargetFailure;
    RenderTarget m_resolve[2];
    FailedSize m_resolveFailed[2];
    RenderTarget m_lensTarget;
    unsigned int m_nLensDecoration = 0;
    FxaaPass m_fxaa;
};
