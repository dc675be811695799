// The compare view in the odd states a user reaches: windows of one pixel, narrower than the
// lens, wider than any framebuffer; the divider past either edge; every mode with and without
// the split and the lens. No state leaves a GL error behind, and a state held frame after frame
// makes its framebuffers once. A target that cannot be made (the driver out of memory) is said
// once, not tried again every frame, and its pane shows the window's own drawing.
// gtest comes before the X headers, whose macros (None, Bool) clash with its names.
#include "scene_test_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "compare/CompareView.h"
#include "frame/MainFrame.h"
#include "platform/gl_functions.h"

namespace {

using scenetest::kSize;

struct CompareOddStatesTest : scenetest::GLFixture {
    void SetUp() override {
        scenetest::GLFixture::SetUp();
        if (!CurrentGLFunctions().bFramebufferObjects) GTEST_SKIP() << "no framebuffer objects";
    }
};

// A frame of the pane: cleared, one white triangle across it.
void DrawPane(const CompareView::Pane& pane, int nWidth, int nHeight) {
    glViewport(pane.nViewportX, 0, nWidth, nHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (pane.bMultisample) glEnable(GL_MULTISAMPLE);
    else glDisable(GL_MULTISAMPLE);
    glClearColor(0, 0, 0, 1);
    if (pane.bClear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.1f, 0.1f);
    glVertex2f(0.9f, 0.2f);
    glVertex2f(0.4f, 0.9f);
    glEnd();
}

// Hooks in the context's entry-point table: framebuffers made are counted, and while
// gFailStorage is set a renderbuffer gets no storage (as when the driver runs out of memory:
// the framebuffer is then incomplete).
int gFramebuffersMade = 0;
bool gFailStorage = false;
PFNGLGENFRAMEBUFFERSPROC gRealGenFramebuffers = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC gRealStorage = nullptr;
void APIENTRY CountingGenFramebuffers(GLsizei n, GLuint* names) {
    gFramebuffersMade += n;
    gRealGenFramebuffers(n, names);
}
void APIENTRY FailingStorage(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h) {
    if (!gFailStorage) gRealStorage(target, samples, format, w, h);
}

struct HookedTable {
    HookedTable() {
        GLFunctions& gl = const_cast<GLFunctions&>(CurrentGLFunctions());
        gRealGenFramebuffers = gl.genFramebuffers;
        gRealStorage = gl.renderbufferStorageMultisample;
        gl.genFramebuffers = CountingGenFramebuffers;
        gl.renderbufferStorageMultisample = FailingStorage;
        gFramebuffersMade = 0;
        gFailStorage = false;
    }
    ~HookedTable() {
        GLFunctions& gl = const_cast<GLFunctions&>(CurrentGLFunctions());
        gl.genFramebuffers = gRealGenFramebuffers;
        gl.renderbufferStorageMultisample = gRealStorage;
        gFailStorage = false;
    }
};

struct Size {
    int w, h;
};

// Every mode, alone, split with the divider inside, at and past both edges, with and without
// the lens, at every odd size: no GL error, and the same state composed again makes nothing new.
TEST_F(CompareOddStatesTest, EveryModeSplitAndLensAtOddSizesLeavesNoErrorAndMakesNothingTwice) {
    CompareView view;
    view.Probe(0);
    HookedTable hooks;
    const int nModes = static_cast<int>(view.Modes().size());
    ASSERT_GE(nModes, 2);
    const Size sizes[] = {{1, 1}, {1, kSize}, {kSize, 1}, {20, 20}, {31, 40}, {32, 32}, {kSize, kSize},
                          {20000, 16}, {16, 20000}};
    const int dividers[] = {-1, -50, 0, 5, kSize, 30000};
    for (const Size& size : sizes)
        for (int nMode = 0; nMode < nModes; ++nMode)
            for (int nSplit = 0; nSplit < 2; ++nSplit)
                for (int nLens = 0; nLens < 2; ++nLens)
                    for (int nDivider : dividers) {
                        if (!nSplit && nDivider != -1) continue;
                        const std::string state = std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                                  view.ModeAt(nMode).Word() + (nSplit ? " split" : "") +
                                                  (nLens ? " lens" : "") + " divider " + std::to_string(nDivider);
                        SCOPED_TRACE(state);
                        view.SetCurrent(nMode);
                        view.SetLeft((nMode + 1) % nModes);
                        view.SetSplit(nSplit != 0);
                        view.SetLens(nLens != 0);
                        view.SetDividerX(nDivider);
                        view.SetPointer(size.w - 1, 0);
                        auto draw = [&](const CompareView::Pane& pane) { DrawPane(pane, size.w, size.h); };
                        view.Compose(size.w, size.h, draw);
                        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                        const int nMade = gFramebuffersMade;
                        view.Compose(size.w, size.h, draw);
                        view.Compose(size.w, size.h, draw);
                        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                        EXPECT_EQ(gFramebuffersMade, nMade) << "the same state made framebuffers again";
                    }
    BindWindowFramebuffer();
    EXPECT_GT(gFramebuffersMade, 0) << "the hook saw no framebuffer made";
}

// The pixel (x, y) of the window's framebuffer.
unsigned WindowPixel(int x, int y) {
    BindWindowFramebuffer();
    unsigned char rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (unsigned(rgba[0]) << 16) | (unsigned(rgba[1]) << 8) | rgba[2];
}

// A mode whose framebuffer the driver cannot make (no storage for its buffers): its pane shows
// the scene drawn straight into the window, standard error says so once, and the target is not
// tried again every frame, only at another size, where it is made again once it can be.
TEST_F(CompareOddStatesTest, ATargetThatCannotBeMadeFallsBackSaysSoOnceAndIsNotRetriedEveryFrame) {
    CompareView view;
    view.Probe(0);
    HookedTable hooks;
    for (int nMode = 0; nMode < static_cast<int>(view.Modes().size()); ++nMode) {
        if (view.ModeAt(nMode).kind == AaKind::kWindow) continue;
        SCOPED_TRACE(view.ModeAt(nMode).Word());
        view.SetCurrent(nMode);
        int nSize = 64;
        auto draw = [&](const CompareView::Pane& pane) { DrawPane(pane, nSize, nSize); };
        gFailStorage = true;
        testing::internal::CaptureStderr();
        const int nBefore = gFramebuffersMade;
        for (int i = 0; i < 4; ++i) {
            view.Compose(nSize, nSize, draw);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(WindowPixel(nSize / 2, nSize / 3), 0xFFFFFFu) << "the pane does not show the scene";
            EXPECT_EQ(WindowPixel(2, nSize - 3), 0u) << "the pane does not show the scene";
        }
        EXPECT_LE(gFramebuffersMade - nBefore, 1) << "the target was tried again every frame";
        gFailStorage = false;
        nSize = 80;
        view.Compose(nSize, nSize, draw);
        view.Compose(nSize, nSize, draw);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(WindowPixel(nSize / 2, nSize / 3), 0xFFFFFFu);
        const std::string why = "cannot be made";
        const size_t first = err.find(why);
        EXPECT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find(why, first + 1), std::string::npos) << "said more than once: " << err;
        EXPECT_EQ(view.ModeAt(nMode).kind == AaKind::kMsaa || view.ModeAt(nMode).kind == AaKind::kSsaa,
                  view.ObtainedSamples(nMode) > 0)
            << "the target made at the new size";
    }
}

// A shader compiler that compiles nothing: every shader then fails.
void APIENTRY CompileNothing(GLuint) {}

// FXAA whose shader does not compile: the pane shows the picture without the pass (the
// off picture), standard error says why once, and no GL error is left.
TEST_F(CompareOddStatesTest, FxaaWhoseShaderDoesNotCompileShowsThePictureWithoutItAndSaysSoOnce) {
    CompareView view;
    view.Probe(0);
    const int nFxaa = FindModeByWord(view.Modes(), "fxaa");
    if (nFxaa < 0) GTEST_SKIP() << "no FXAA here";
    GLFunctions& gl = const_cast<GLFunctions&>(CurrentGLFunctions());
    const PFNGLCOMPILESHADERPROC realCompile = gl.compileShader;
    gl.compileShader = CompileNothing;
    view.SetCurrent(nFxaa);
    auto draw = [&](const CompareView::Pane& pane) { DrawPane(pane, kSize, kSize); };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        view.Compose(kSize, kSize, draw);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(WindowPixel(kSize / 2, kSize / 3), 0xFFFFFFu) << "the pane does not show the picture";
        EXPECT_EQ(WindowPixel(2, kSize - 3), 0u) << "the pane does not show the picture";
    }
    const std::string err = testing::internal::GetCapturedStderr();
    gl.compileShader = realCompile;
    const std::string why = "FXAA shows the picture without it: the antialiasing shader does not compile";
    const size_t first = err.find(why);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(why, first + 1), std::string::npos) << "said more than once: " << err;
}

// The sample dots in the lens over a multisample mode: the frames after the first make no
// framebuffer (the mode's sample positions are asked once, not through a framebuffer made for
// every frame).
TEST_F(CompareOddStatesTest, SampleDotsHeldFrameAfterFrameMakeNoFramebuffer) {
    ResetShapeListCache();
    CMainFrame frame;
    frame.m_bModelScene = false;
    frame.SetupGLState();
    frame.PrepareCompareOnce();
    const int nMsaa = FindModeByWord(frame.m_compare.Modes(), "msaa4");
    if (nMsaa < 0) GTEST_SKIP() << "no 4-sample framebuffers";
    frame.m_compare.SetCurrent(nMsaa);
    frame.m_compare.SetLens(true);
    frame.m_compare.SetPointer(100, 100);
    frame.ToggleSampleDots();
    HookedTable hooks;
    frame.DrawMeasuredFrame(kSize, kSize);
    const int nFirst = gFramebuffersMade;
    for (int i = 0; i < 3; ++i) frame.DrawMeasuredFrame(kSize, kSize);
    EXPECT_EQ(gFramebuffersMade, nFirst) << "every frame made framebuffers";
    EXPECT_FALSE(frame.ModeSamplePositions().empty());
    BindWindowFramebuffer();
}

}  // namespace
