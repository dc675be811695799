// Frame benchmark (run under an X server, e.g. Xvfb): unpaced frames of the viewer's real
// CMainFrame::RenderFrame against a baseline of frames that only clear and swap, on the same
// window and pixel format, for
//   - the quad grid at every multisample format the machine offers and at one sample,
//   - the model scene with the demo scene and with a generated model of about 30000 faces, and
//     with any model given as --model FILE.3ds (its textures beside it),
//   - every antialiasing mode of the compare view, the split view and the lens, on both scenes,
//     on the single-sample window and on a 4-sample one, in rounds of interleaved variants
//     (the lens frame by frame), with the lens's floor and a framebuffer side's copy measured
//     beside them, each figure the median of its per-round values with its quartiles,
//   - the model scene's compiled drawing (vertex and index buffers) against drawing the same
//     calls directly, on the demo scene and on a generated model of 100000 faces, with the
//     frames that tell where the compiled frame's time goes (the scene without the model, the
//     model out of view) and the floor they give,
// printing milliseconds per frame and the ratio scene/baseline; then the paced run loop
// (CViewerApp::Run) for 5 s: frames started per second divided by 120.
//
// Each measurement runs in a child process of its own (this program started again with
// --child ...): the sphere display lists are cached for the process and belong to the context of
// the first window that drew them, so every window gets a fresh process.
#include <GL/gl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ViewerApp.h"
#include "bench_common.h"
#include "compare/CompareView.h"
#include "compare/WindowPixels.h"
#include "frame/MainFrame.h"
#include "platform/afxwin.h"
#include "platform/offscreen_gl.h"
#include "platform/wingl.h"
#include "support/writer3ds.h"
#include "support/xdriver.h"

#ifndef VIEWER_DEMO_DIR
#error "VIEWER_DEMO_DIR must name the demo folder"
#endif

// The application object of the child processes; its Run is the paced loop measured below.
static CViewerApp g_app;

namespace {

using Clock = std::chrono::steady_clock;
using bench::DrainMessages;
using bench::Median;
using bench::RunChild;

constexpr int kBatchFrames = 60;
constexpr int kBatches = 5;
constexpr int kWarmupFrames = 20;
constexpr double kPacedSeconds = 5.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Frames the paced run drew, kept by its window when the run loop's end deletes it.
long g_nPacedFrames = 0;
struct CountingFrame : CMainFrame {
    ~CountingFrame() override { g_nPacedFrames = m_nFramesDrawn; }
};

// The rendering window as the application's second pass makes it, without the dialog.
CMainFrame* CreateFrame(int nPixelFormat, bool bModelScene, bool bCounting = false) {
    return bench::CreateBenchFrame(g_app, bCounting ? new CountingFrame : new CMainFrame, nPixelFormat, bModelScene);
}

// Milliseconds per frame of n frames drawn by draw, messages drained between frames.
template <typename Draw>
double MsPerFrame(int n, Draw draw) {
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        DrainMessages(g_app);
        draw();
    }
    glFinish();
    return Seconds(Clock::now() - start) * 1000.0 / n;
}

// Child: unpaced frames of the scene and of the clear-and-swap baseline, in alternating batches.
int RunUnpaced(int nPixelFormat, bool bModelScene) {
    CMainFrame* pFrame = CreateFrame(nPixelFormat, bModelScene);
    if (!pFrame) {
        std::printf("FAILED cannot create the window with pixel format %d\n", nPixelFormat);
        return 1;
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    auto scene = [&] {
        pFrame->m_bActive = TRUE;  // the benchmark keeps drawing whatever the focus does
        pFrame->RenderFrame();
    };
    auto baseline = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers(pFrame->m_hDC);
    };
    MsPerFrame(kWarmupFrames, scene);
    MsPerFrame(kWarmupFrames, baseline);
    std::vector<double> sceneMs, baseMs;
    for (int b = 0; b < kBatches; ++b) {
        baseMs.push_back(MsPerFrame(kBatchFrames, baseline));
        sceneMs.push_back(MsPerFrame(kBatchFrames, scene));
    }
    // GL_SAMPLES is 0 without sample buffers: one sample per pixel.
    std::printf("RESULT %d %.4f %.4f\n", samples > 0 ? samples : 1, Median(sceneMs), Median(baseMs));
    std::fflush(stdout);
    pFrame->DestroyWindow();
    return 0;
}

// Child: the model scene's drawing variants on one window, in alternating batches, so that a
// busy machine weighs on them alike: the clear-and-swap baseline, the model compiled, the same
// calls drawn directly, the scene without the model's objects, and the model moved far out of
// the view (its vertices still shaded, its triangles rejected before set-up and rasterisation).
// Prints the medians in that order.
int RunCompiledSplit(int nPixelFormat) {
    CMainFrame* pFrame = CreateFrame(nPixelFormat, true);
    if (!pFrame || !pFrame->m_pModel) {
        std::printf("FAILED cannot create the window with pixel format %d\n", nPixelFormat);
        return 1;
    }
    C3dsModel& model = *pFrame->m_pModel;
    // The objects stand aside for the frames without the model.
    std::vector<Object3ds> standingAside;
    const double transX = model.m_dTransX;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    auto frame = [&](bool compiled, bool withModel, bool inView) {
        return [&, compiled, withModel, inView] {
            model.m_bCompiledDrawing = compiled;
            if (withModel == model.m_model.objects.empty()) model.m_model.objects.swap(standingAside);
            model.m_dTransX = inView ? transX : 1000.0;
            pFrame->m_bActive = TRUE;
            pFrame->RenderFrame();
        };
    };
    auto baseline = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers(pFrame->m_hDC);
    };
    const std::function<void()> draws[] = {baseline, frame(true, true, true), frame(false, true, true),
                                           frame(true, false, true), frame(true, true, false)};
    for (const auto& draw : draws) MsPerFrame(kWarmupFrames, draw);
    std::vector<double> ms[5];
    for (int b = 0; b < kBatches; ++b)
        for (int k = 0; k < 5; ++k) ms[k].push_back(MsPerFrame(kBatchFrames, draws[k]));
    std::printf("SPLIT %d", samples > 0 ? samples : 1);
    for (auto& m : ms) std::printf(" %.4f", Median(m));
    std::printf("\n");
    std::fflush(stdout);
    pFrame->DestroyWindow();
    return 0;
}
// Rounds of the compare children: in each round every variant draws one untimed frame and then
// kRoundFrames timed frames of the same paused moment of the scene, the variants in an order
// rotated from round to round; the motion moves on between rounds. Figures are taken per round
// (ratios of variants measured seconds apart) and their median and quartiles reported, so that
// the machine's load, which changes over seconds, weighs on both sides of each ratio alike.
constexpr int kRounds = 61;
constexpr int kRoundFrames = 4;
constexpr int kStepsPerRound = 5;
constexpr int kLensCycles = 400;

// Draws a texture as a quad of nSize x nSize window pixels with its lower left corner at
// (nX, nY), nearest filtering, leaving the GL state as it was.
void DrawTextureQuad(unsigned int nTexture, int nX, int nY, int nSize, int nWidth, int nHeight) {
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
    BeginWindowPixels(nWidth, nHeight);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, nTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(nX, nY);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(nX + nSize, nY);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(nX + nSize, nY + nSize);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(nX, nY + nSize);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndWindowPixels();
    glPopAttrib();
}

// Child: every antialiasing mode of the window, the split view (off beside MSAA 4, or the first
// MSAA count) and the lens over the window's own format, with the clear-and-swap baseline and
// the lens's floor and what a framebuffer side of the split adds, in rounds as above; with MSAA drawn through its
// framebuffer even where it equals the window's format. Prints a ROUNDS line per variant: the
// window's samples, the number of rounds, the milliseconds per frame of each round, its name.
int RunCompare(int nPixelFormat, bool bModelScene) {
    CMainFrame* pFrame = CreateFrame(nPixelFormat, bModelScene);
    if (!pFrame) {
        std::printf("FAILED cannot create the window with pixel format %d\n", nPixelFormat);
        return 1;
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    pFrame->PrepareCompareOnce();
    CompareView& view = pFrame->m_compare;
    const std::vector<AaMode>& modes = view.Modes();
    int nOff = FindModeByWord(modes, "off"), nMsaa = FindModeByWord(modes, "msaa4");
    for (size_t i = 0; nMsaa < 0 && i < modes.size(); ++i)
        if (modes[i].kind == AaKind::kMsaa) nMsaa = static_cast<int>(i);
    int nWidth = 0, nHeight = 0;
    pFrame->ViewSize(&nWidth, &nHeight);
    struct Variant {
        std::string name;
        std::function<void()> draw;
    };
    std::vector<Variant> variants;
    // A frame of the viewer's own, the compare view set up first.
    auto viewerFrame = [pFrame](std::function<void()> setUp) {
        return [pFrame, setUp] {
            setUp();
            pFrame->m_bActive = TRUE;
            pFrame->RenderFrame();
        };
    };
    auto plainSetUp = [&view](int nCurrent, bool bSplit, bool bLens, bool bDirect) {
        return [&view, nCurrent, bSplit, bLens, bDirect] {
            view.SetCurrent(nCurrent);
            view.SetSplit(bSplit);
            view.SetLens(bLens);
            view.SetPointer(512, 384);
            view.SetDirectWhenWindowMatches(bDirect);
        };
    };
    variants.push_back({"clear and swap", [pFrame] {
                            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                            SwapBuffers(pFrame->m_hDC);
                        }});
    for (size_t i = 0; i < modes.size(); ++i)
        variants.push_back({modes[i].Name(), viewerFrame(plainSetUp(static_cast<int>(i), false, false, true))});
    if (nMsaa >= 0 && samples > 0)
        variants.push_back({modes[static_cast<size_t>(nMsaa)].Name() + " via framebuffer",
                            viewerFrame(plainSetUp(nMsaa, false, false, false))});
    if (nMsaa >= 0 && nOff >= 0) {
        variants.push_back({"split " + modes[static_cast<size_t>(nOff)].Name() + " | " +
                                modes[static_cast<size_t>(nMsaa)].Name(),
                            viewerFrame([&view, nOff, set = plainSetUp(nMsaa, true, false, true)] {
                                set();
                                view.SetLeft(nOff);
                            })});
    }
    variants.push_back({"window with lens", viewerFrame(plainSetUp(0, false, true, true))});

    // The floors, drawn by hand around the scene's frame as the window's own format draws it.
    // The lens's: finishing the frame's rasterisation before the read, the read of 32 x 32
    // resolved pixels and a quad of 256 x 256 pixels that shows them; what any lens over the
    // real picture needs on this renderer.
    RenderTarget square, half;
    square.Resize(kLensSourcePixels, kLensSourcePixels, 0, true);
    const int nDivider = nWidth / 2;
    half.Resize(nDivider, nHeight, 0);
    if (half.Ready()) {
        half.Bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        BindWindowFramebuffer();
    }
    auto plainFrame = [pFrame, nWidth, nHeight](std::function<void()> after) {
        return [pFrame, nWidth, nHeight, after] {
            pFrame->DrawScene(true, nWidth, nHeight);
            if (after) after();
            SwapBuffers(pFrame->m_hDC);
        };
    };
    variants.push_back({"window, scene and swap", plainFrame(nullptr)});
    variants.push_back({"lens floor", plainFrame([&square, nWidth, nHeight] {
                            const int n = kLensSourcePixels, nSize = n * kLensZoom;
                            square.CopyFrom(0, nWidth / 2 - n / 2, nHeight / 2 - n / 2, n, n, 0, 0);
                            BindWindowFramebuffer();
                            DrawTextureQuad(square.ColourTexture(), kLensMargin, kLensMargin, nSize, nWidth, nHeight);
                        })});
    // What a side through a framebuffer adds on a multisample window: the window's frame (MSAA
    // drawn directly) and the blit of a single-sample half into it, which writes every sample of
    // that half.
    if (samples > 0 && half.Ready())
        variants.push_back({"split floor", plainFrame([&half, nDivider, nHeight] {
                                half.BlitInto(0, 0, 0, nDivider, nHeight, 0, 0);
                                BindWindowFramebuffer();
                            })});

    pFrame->m_bPaused = true;
    for (const Variant& v : variants) MsPerFrame(kWarmupFrames, v.draw);
    SceneMotion motion = pFrame->m_motion;
    const size_t n = variants.size();
    std::vector<std::vector<double>> ms(n);
    for (int r = 0; r < kRounds; ++r) {
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (static_cast<size_t>(r) + k) % n;
            pFrame->m_motion = motion;
            variants[i].draw();
            glFinish();
            ms[i].push_back(MsPerFrame(kRoundFrames, variants[i].draw));
        }
        pFrame->m_motion = motion;
        for (int s = 0; s < kStepsPerRound; ++s) pFrame->AdvanceMotion();
        motion = pFrame->m_motion;
    }
    for (size_t i = 0; i < n; ++i) {
        std::printf("ROUNDS %d %d", samples > 0 ? samples : 1, kRounds);
        for (double v : ms[i]) std::printf(" %.4f", v);
        std::printf(" %s\n", variants[i].name.c_str());
    }

    // The lens costs a few tenths of a millisecond, less than a frame's own noise here: its
    // frames and their floor's alternate one by one, each cycle the four frames of one moment,
    // each frame timed from the end of the one before.
    const char* const lensNames[] = {"window", "window with lens", "window, scene and swap", "lens floor"};
    std::vector<const Variant*> cycle;
    for (const char* name : lensNames)
        for (const Variant& v : variants)
            if (v.name == name) cycle.push_back(&v);
    if (cycle.size() == 4) {
        std::vector<std::vector<double>> frameMs(4);
        glFinish();
        for (int c = 0; c < kLensCycles; ++c) {
            Clock::time_point last = Clock::now();
            for (size_t k = 0; k < 4; ++k) {
                const size_t i = (static_cast<size_t>(c) + k) % 4;
                pFrame->m_motion = motion;
                DrainMessages(g_app);
                cycle[i]->draw();
                const Clock::time_point now = Clock::now();
                frameMs[i].push_back(Seconds(now - last) * 1000.0);
                last = now;
            }
            pFrame->m_motion = motion;
            pFrame->AdvanceMotion();
            motion = pFrame->m_motion;
        }
        for (size_t i = 0; i < 4; ++i) {
            std::printf("CYCLES %d %d", samples > 0 ? samples : 1, kLensCycles);
            for (double v : frameMs[i]) std::printf(" %.4f", v);
            std::printf(" %s\n", cycle[i]->name.c_str());
        }
    }
    std::fflush(stdout);
    pFrame->DestroyWindow();
    return 0;
}

// Child: the quad grid in MSAA 4 through its framebuffer on a single-sample window against the
// 4-sample window's own format, both windows in this process and measured in alternating
// batches (each with its context current), so that a busy machine weighs on both alike. Prints
// FBO-VS-WINDOW with the two medians.
int RunFboAgainstWindow(int nSingleFormat, int nMultiFormat) {
    CMainFrame* pSingle = CreateFrame(nSingleFormat, false);
    CMainFrame* pMulti = pSingle ? CreateFrame(nMultiFormat, false) : nullptr;
    if (!pSingle || !pMulti) {
        std::printf("FAILED cannot create the windows with pixel formats %d and %d\n", nSingleFormat, nMultiFormat);
        return 1;
    }
    wglMakeCurrent(pSingle->m_hDC, pSingle->m_hRC);
    pSingle->PrepareCompareOnce();
    const int nMsaa = FindModeByWord(pSingle->m_compare.Modes(), "msaa4");
    if (nMsaa < 0) {
        std::printf("FAILED no MSAA 4 framebuffer\n");
        return 1;
    }
    pSingle->m_compare.SetCurrent(nMsaa);
    auto frameOf = [](CMainFrame* pFrame) {
        return [pFrame] {
            pFrame->m_bActive = TRUE;
            pFrame->RenderFrame();
        };
    };
    auto batch = [&](CMainFrame* pFrame, int n) {
        wglMakeCurrent(pFrame->m_hDC, pFrame->m_hRC);
        return MsPerFrame(n, frameOf(pFrame));
    };
    batch(pSingle, kWarmupFrames);
    batch(pMulti, kWarmupFrames);
    std::vector<double> fbo, own;
    for (int b = 0; b < kBatches; ++b) {
        fbo.push_back(batch(pSingle, kBatchFrames));
        own.push_back(batch(pMulti, kBatchFrames));
    }
    std::printf("FBO-VS-WINDOW %.4f %.4f\n", Median(fbo), Median(own));
    std::fflush(stdout);
    wglMakeCurrent(pSingle->m_hDC, pSingle->m_hRC);
    pSingle->DestroyWindow();
    wglMakeCurrent(pMulti->m_hDC, pMulti->m_hRC);
    pMulti->DestroyWindow();
    return 0;
}

// Child: the real run loop on the quad grid until the parent closes the window after 5 s;
// the window counts the frames it drew.
int RunPaced(int nPixelFormat) {
    CMainFrame* pFrame = CreateFrame(nPixelFormat, false, true);
    if (!pFrame) {
        std::printf("FAILED cannot create the window with pixel format %d\n", nPixelFormat);
        return 1;
    }
    g_nPacedFrames = 0;
    const long nStartFrames = pFrame->m_nFramesDrawn;
    std::printf("READY\n");
    std::fflush(stdout);
    auto start = Clock::now();
    g_app.Run();
    double secs = Seconds(Clock::now() - start);
    long frames = g_nPacedFrames - nStartFrames;
    std::printf("PACED %ld %.4f\n", frames, secs);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: formats, models, children, the table.

struct Format {
    int number;
    int requested;
};

// The first format wglChoosePixelFormatARB gives for each sample count (duplicates dropped), and
// the single-sample format ChoosePixelFormat gives for the viewer's descriptor.
bool FindFormats(std::vector<Format>* multi, int* single) {
    if (!CreateOffscreenGLContext()) return false;
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    HDC hdc = GetDC(nullptr);
    for (int samples : {2, 4, 8, 16}) {
        const int attribs[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
                               WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24,
                               WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 0,
                               WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples,
                               0, 0};
        const float fattribs[] = {0, 0};
        int formats[20] = {0};
        UINT count = 0;
        if (!choose || !choose(hdc, attribs, fattribs, 20, formats, &count) || count == 0) continue;
        bool seen = false;
        for (const Format& f : *multi) seen = seen || f.number == formats[0];
        if (!seen) multi->push_back({formats[0], samples});
    }
    PIXELFORMATDESCRIPTOR pfd = FrameDescriptor(32);
    *single = ChoosePixelFormat(hdc, &pfd);
    DestroyOffscreenGLContext();
    return true;
}

// A smooth torus object of rings x sides vertices, two faces per quad, in file axes, 12 units
// across, moved by dz.
w3ds::Chunk TorusObject(const std::string& name, int rings, int sides, float dz) {
    std::vector<Vector3> v;
    std::vector<std::array<uint16_t, 3>> f;
    for (int i = 0; i < rings; ++i) {
        double a = 2 * M_PI * i / rings;
        for (int j = 0; j < sides; ++j) {
            double b = 2 * M_PI * j / sides;
            double r = 4.5 + 1.5 * std::cos(b);
            v.push_back(Vector3{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                                static_cast<float>(1.5 * std::sin(b) + dz)});
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            auto at = [&](int ii, int jj) {
                return static_cast<uint16_t>(((ii + rings) % rings) * sides + (jj + sides) % sides);
            };
            f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    std::vector<uint16_t> all(f.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    return w3ds::Object(name, {w3ds::Mesh({w3ds::VertexList(v), w3ds::FaceList(f, {w3ds::FaceMaterial("copper", all)})})});
}

// A smooth torus of rings x sides vertices (at most 32767 quads: a face list holds 65535 faces).
w3ds::Bytes LargeModel(int rings, int sides) {
    return w3ds::SceneFile({w3ds::SimpleMaterial("copper", 200, 120, 60), TorusObject("torus", rings, sides, 0)});
}

// Two tori of 50000 faces each, one above the other: 100000 faces.
w3ds::Bytes HundredThousandFaces() {
    return w3ds::SceneFile({w3ds::SimpleMaterial("copper", 200, 120, 60), TorusObject("lower", 125, 200, -2),
                            TorusObject("upper", 125, 200, 2)});
}

// Closes the child's rendering window after the paced period, as the window manager would.
void CloseAfterPacedPeriod(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kPacedSeconds));
    xdriver::XDriver x;
    Window w = x.WaitForWindow("MFC OpenGL", 5000, false, pid);
    if (w) x.RequestClose(w);
}

// Prints one row of the table from a child's RESULT line; the scene's milliseconds per frame
// (0 when the child failed).
double PrintRow(const char* scene, int number, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        int samples = 0;
        double sceneMs = 0, baseMs = 0;
        if (std::sscanf(l.c_str(), "RESULT %d %lf %lf", &samples, &sceneMs, &baseMs) == 3) {
            std::printf("%-28s %6d %7d %12.3f %12.3f %8.2f\n", scene, number, samples, sceneMs, baseMs,
                        baseMs > 0 ? sceneMs / baseMs : 0.0);
            return sceneMs;
        }
    }
    std::printf("%-28s %6d  failed: %s\n", scene, number, lines.empty() ? "no output" : lines.back().c_str());
    return 0;
}

// The medians of a model-split child.
struct SplitRow {
    double baseline = 0, compiled = 0, direct = 0, none = 0, away = 0;
};

// Prints the rows of a model-split child (the variants without the model and out of view only
// with bParts); its medians, all 0 when the child failed.
SplitRow PrintSplit(const char* scene, int number, const std::vector<std::string>& lines, bool bParts) {
    SplitRow r;
    int samples = 0;
    for (const std::string& l : lines) {
        if (std::sscanf(l.c_str(), "SPLIT %d %lf %lf %lf %lf %lf", &samples, &r.baseline, &r.compiled, &r.direct,
                        &r.none, &r.away) != 6)
            continue;
        const std::pair<const char*, double> rows[] = {
            {"compiled", r.compiled}, {"direct", r.direct}, {"no model", r.none}, {"out of view", r.away}};
        for (size_t i = 0; i < (bParts ? 4u : 2u); ++i) {
            const std::string name = std::string(scene) + ", " + rows[i].first;
            std::printf("%-28s %6d %7d %12.3f %12.3f %8.2f\n", name.c_str(), number, samples, rows[i].second,
                        r.baseline, r.baseline > 0 ? rows[i].second / r.baseline : 0.0);
        }
        return r;
    }
    std::printf("%-28s %6d  failed: %s\n", scene, number, lines.empty() ? "no output" : lines.back().c_str());
    return SplitRow{};
}

// Copies a file; false when it cannot be read or written.
bool CopyFile(const std::string& from, const std::string& to) {
    const w3ds::Bytes bytes = w3ds::ReadFile(from);
    if (bytes.empty()) return false;
    return w3ds::WriteFile(to, bytes);
}

// A working directory for the model scene of a given model: DIR/3DS/SCENE.3ds is a copy of the
// file, and every other regular file of its folder up to 64 MiB (its textures) is copied beside
// it (copies, not links: textures are confined to the folder). Empty on failure.
std::string PrepareModelDir(const std::string& model) {
    char tmpl[] = "/tmp/frame_bench_model.XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    const std::string dir = tmpl;
    if (mkdir((dir + "/3DS").c_str(), 0755) != 0 || !CopyFile(model, dir + "/3DS/SCENE.3ds")) return "";
    const size_t slash = model.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : model.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? model : model.substr(slash + 1);
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string entry = e->d_name;
            struct stat st;
            if (entry == name || stat((folder + "/" + entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_size > (64 << 20))
                continue;
            CopyFile(folder + "/" + entry, dir + "/3DS/" + entry);
        }
        closedir(d);
    }
    return dir;
}

// Removes a directory this program made under /tmp.
void RemoveTempDir(const std::string& dir) {
    std::string rm = "rm -rf '" + dir + "'";
    if (dir.rfind("/tmp/frame_bench", 0) == 0 && std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "frame_bench: could not remove %s\n", dir.c_str());
}

// One ROUNDS line: the window's samples, the variant's milliseconds per frame in each round, its
// name.
struct CompareRow {
    int samples = 0;
    std::vector<double> rounds;
    std::string name;
};

std::vector<CompareRow> ParseCompare(const std::vector<std::string>& lines, const std::string& tag) {
    std::vector<CompareRow> rows;
    const std::string format = tag + " %d %d %n";
    for (const std::string& l : lines) {
        CompareRow r;
        int n = 0, used = 0;
        if (std::sscanf(l.c_str(), format.c_str(), &r.samples, &n, &used) != 2 || n <= 0 || n > 10000) continue;
        const char* p = l.c_str() + used;
        for (int i = 0; i < n; ++i) {
            double v = 0;
            int step = 0;
            if (std::sscanf(p, "%lf %n", &v, &step) != 1) break;
            r.rounds.push_back(v);
            p += step;
        }
        if (static_cast<int>(r.rounds.size()) != n) continue;
        r.name = p;
        rows.push_back(r);
    }
    return rows;
}

const CompareRow* FindRow(const std::vector<CompareRow>& rows, const std::string& name) {
    for (const CompareRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

// The quantile q (0 to 1) of v, the nearest rank.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::lround(q * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

// A figure taken in every round from the rows named (in that order; empty when one is missing).
std::vector<double> PerRound(const std::vector<CompareRow>& rows, const std::vector<std::string>& names,
                             const std::function<double(const std::vector<double>&)>& figure) {
    std::vector<const CompareRow*> found;
    for (const std::string& n : names) {
        const CompareRow* p = FindRow(rows, n);
        if (!p) return {};
        found.push_back(p);
    }
    std::vector<double> out;
    for (size_t r = 0; r < found[0]->rounds.size(); ++r) {
        std::vector<double> at;
        for (const CompareRow* p : found) at.push_back(r < p->rounds.size() ? p->rounds[r] : 0.0);
        out.push_back(figure(at));
    }
    return out;
}

// "0.93 (quartiles 0.90 to 0.97)".
std::string Spread(const std::vector<double>& v, const char* format = "%.3f") {
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, Quantile(v, 0.5));
    std::snprintf(b, sizeof b, format, Quantile(v, 0.25));
    std::snprintf(c, sizeof c, format, Quantile(v, 0.75));
    return std::string(a) + " (quartiles " + b + " to " + c + ")";
}

// The antialiasing modes on both scenes, on the single-sample window and on the first
// multisample one, each row's median against the median of clear+swap on its own window; then
// the figures the modes are held to, each the median of its per-round values.
void PrintCompareRows(const std::vector<Format>& multi, int single, const std::string& onlyScene = std::string()) {
    std::vector<Format> formats;
    if (single) formats.push_back({single, 1});
    if (!multi.empty()) formats.push_back(multi.size() > 1 ? multi[1] : multi[0]);
    for (const Format& f : multi)
        if (f.requested == 4) formats.back() = f;
    std::printf("\nantialiasing modes (each against clear+swap on its own window; %d rounds of %d frames, "
                "medians)\n",
                kRounds, kRoundFrames);
    std::printf("%-40s %6s %7s %12s %12s %8s\n", "scene, mode", "format", "samples", "ms/frame", "baseline ms",
                "ratio");
    std::vector<std::string> summary;
    for (const char* scene : {"grid", "model"}) {
        if (!onlyScene.empty() && onlyScene != scene) continue;
        for (const Format& f : formats) {
            const std::vector<std::string> lines =
                RunChild({"--child", std::string("compare-") + scene, std::to_string(f.number)},
                         std::string(scene) == "grid" ? "/" : VIEWER_DEMO_DIR, nullptr);
            const std::vector<CompareRow> rows = ParseCompare(lines, "ROUNDS"), cycles = ParseCompare(lines, "CYCLES");
            const CompareRow* base = FindRow(rows, "clear and swap");
            if (!base) {
                std::printf("%-40s %6d  failed\n", scene, f.number);
                continue;
            }
            const double baseMs = Median(base->rounds);
            for (const CompareRow& r : rows) {
                if (&r == base) continue;
                const std::string name =
                    std::string(scene == std::string("grid") ? "quad grid" : "model scene") + ", " + r.name;
                const double m = Median(r.rounds);
                std::printf("%-40s %6d %7d %12.3f %12.3f %8.2f\n", name.c_str(), f.number, r.samples, m, baseMs,
                            baseMs > 0 ? m / baseMs : 0.0);
            }
            const std::string at = std::string(scene) + ", format " + std::to_string(f.number) + " (" +
                                   std::to_string(base->samples) + (base->samples == 1 ? " sample)" : " samples)");
            const std::string split = "split off | MSAA 4";
            auto slower = [](const std::vector<double>& v) { return std::max(v[1], v[2]); };
            const std::vector<double> splitRatio =
                PerRound(rows, {split, "off", "MSAA 4"}, [&](const std::vector<double>& v) { return v[0] / slower(v); });
            if (!splitRatio.empty())
                summary.push_back(at + ": split / the slower of its modes = " + Spread(splitRatio, "%.2f") +
                                  " (target at most 1.25)");
            const std::vector<double> splitFloor =
                PerRound(rows, {split, "off", "MSAA 4", "split floor"}, [&](const std::vector<double>& v) {
                    return std::max(v[1], v[3]) / slower(v);
                });
            // Both sides of off | MSAA 4 draw straight into a multisample window; a side through a
            // framebuffer (SSAA, FXAA, MSAA of another count) adds the copy of its half there.
            if (!splitFloor.empty())
                summary.push_back(at + ":   a side through a framebuffer adds its copy into this multisample "
                                       "window: the slower mode with the blit of half the window = " +
                                  Spread(splitFloor, "%.2f") + " x the slower mode");
            const std::vector<double> lens = PerRound(cycles, {"window with lens", "window"},
                                                      [](const std::vector<double>& v) { return (v[0] - v[1]) / v[1]; });
            const std::vector<double> lensFloor =
                PerRound(cycles, {"lens floor", "window, scene and swap"},
                         [](const std::vector<double>& v) { return (v[0] - v[1]) / v[1]; });
            const std::vector<double> lensMargin =
                PerRound(cycles, {"window with lens", "window", "lens floor", "window, scene and swap"},
                         [](const std::vector<double>& v) { return ((v[0] - v[1]) - (v[2] - v[3])) / v[1]; });
            if (!lens.empty() && !lensFloor.empty())
                summary.push_back(at + ": lens = " + Spread(lens) + " x a frame (target at most 0.05); its floor " +
                                  "(finishing the frame, the 32 x 32 read, a 256 x 256 quad) = " + Spread(lensFloor) +
                                  "; lens minus floor = " + Spread(lensMargin) + " x a frame");
            const std::vector<double> fbo =
                PerRound(rows, {"MSAA 4 via framebuffer", "window"}, [](const std::vector<double>& v) { return v[0] / v[1]; });
            const std::vector<double> direct =
                PerRound(rows, {"MSAA 4", "window"}, [](const std::vector<double>& v) { return v[0] / v[1]; });
            if (!fbo.empty())
                summary.push_back(at + ": MSAA 4 through a framebuffer into this multisample window = " +
                                  Spread(fbo, "%.2f") + " x the window's own format (drawn directly instead: " +
                                  Spread(direct, "%.2f") + ")");
        }
    }
    if (single && formats.size() > 1 && onlyScene.empty()) {
        double fbo = 0, own = 0;
        for (const std::string& l : RunChild({"--child", "fbo-vs-window", std::to_string(single),
                                              std::to_string(formats.back().number)},
                                             "/", nullptr))
            std::sscanf(l.c_str(), "FBO-VS-WINDOW %lf %lf", &fbo, &own);
        char line[300];
        if (fbo > 0 && own > 0) {
            std::snprintf(line, sizeof line,
                          "grid: MSAA 4 through a framebuffer on the single-sample window (format %d) %.3f ms = %.2f x "
                          "the 4-sample window's own format (format %d) %.3f ms, one process, alternating batches "
                          "(target at most 1.10)",
                          single, fbo, fbo / own, formats.back().number, own);
        } else {
            std::snprintf(line, sizeof line, "grid: MSAA 4 through a framebuffer against the window's format: failed");
        }
        summary.push_back(line);
    }
    for (const std::string& l : summary) std::printf("%s\n", l.c_str());
}

int Parent(const char* model, bool bCompiledOnly) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "frame_bench: no X display (set DISPLAY, e.g. run Xvfb :99 and DISPLAY=:99)\n");
        return 2;
    }
    std::vector<Format> multi;
    int single = 0;
    if (!FindFormats(&multi, &single)) {
        std::fprintf(stderr, "frame_bench: no GL context on this display\n");
        return 2;
    }
    char tmpl[] = "/tmp/frame_bench.XXXXXX";
    std::string largeDir = mkdtemp(tmpl) ? tmpl : "/tmp";
    mkdir((largeDir + "/3DS").c_str(), 0755);
    w3ds::WriteFile(largeDir + "/3DS/SCENE.3ds", LargeModel(120, 125));
    char hugeTmpl[] = "/tmp/frame_bench_huge.XXXXXX";
    std::string hugeDir = mkdtemp(hugeTmpl) ? hugeTmpl : "/tmp";
    mkdir((hugeDir + "/3DS").c_str(), 0755);
    w3ds::WriteFile(hugeDir + "/3DS/SCENE.3ds", HundredThousandFaces());
    std::string modelDir;
    std::string modelRow;
    if (model) {
        modelDir = PrepareModelDir(model);
        if (modelDir.empty()) {
            std::fprintf(stderr, "frame_bench: cannot read the model %s\n", model);
            RemoveTempDir(largeDir);
            return 2;
        }
        const char* base = std::strrchr(model, '/');
        modelRow = std::string("model scene: ") + (base ? base + 1 : model);
        if (modelRow.size() > 28) modelRow.resize(28);
    }

    std::printf("frame benchmark: %d frames per batch, median of %d batches, unpaced\n", kBatchFrames, kBatches);
    std::printf("%-28s %6s %7s %12s %12s %8s\n", "scene", "format", "samples", "ms/frame", "baseline ms",
                "ratio");
    std::vector<Format> all = multi;
    if (single) all.push_back({single, 1});
    for (const Format& f : all) {
        if (bCompiledOnly) break;
        std::string n = std::to_string(f.number);
        PrintRow("quad grid", f.number, RunChild({"--child", "grid", n}, "/", nullptr));
    }
    for (const Format& f : all) {
        if (bCompiledOnly) break;
        std::string n = std::to_string(f.number);
        PrintRow("model scene: demo", f.number, RunChild({"--child", "model", n}, VIEWER_DEMO_DIR, nullptr));
        PrintRow("model scene: 30000 faces", f.number, RunChild({"--child", "model", n}, largeDir, nullptr));
        if (!modelDir.empty()) PrintRow(modelRow.c_str(), f.number, RunChild({"--child", "model", n}, modelDir, nullptr));
    }
    // Compiled drawing against the same calls drawn directly (the rows above are compiled), with
    // the variants that split the frame, each scene's rows from one child in alternating batches.
    std::vector<std::string> compiledRatios;
    for (const Format& f : all) {
        std::string n = std::to_string(f.number);
        // The floor: the model's set-up and rasterisation (compiled minus out of view) with the
        // rest of the frame (no model) is what any compiled form costs at best, whatever it saves
        // of the vertex work (out of view minus no model: an upper bound, since rejected
        // triangles take the clipping path).
        const SplitRow demo = PrintSplit("demo", f.number, RunChild({"--child", "model-split", n}, VIEWER_DEMO_DIR, nullptr), false);
        const SplitRow huge = PrintSplit("100000 faces", f.number, RunChild({"--child", "model-split", n}, hugeDir, nullptr), true);
        char line[400];
        std::snprintf(line, sizeof line,
                      "format %d: compiled / direct = %.2f (demo), %.2f (100000 faces); "
                      "floor with the vertex work free >= %.2f (vertex work %.1f ms, set-up and rasterisation %.1f ms, rest %.1f ms); "
                      "compiled minus floor = %.3f x direct (target at most 0.1)",
                      f.number, demo.direct > 0 ? demo.compiled / demo.direct : 0.0,
                      huge.direct > 0 ? huge.compiled / huge.direct : 0.0,
                      huge.direct > 0 ? (huge.compiled - (huge.away - huge.none)) / huge.direct : 0.0, huge.away - huge.none,
                      huge.compiled - huge.away, huge.none,
                      huge.direct > 0 ? (huge.away - huge.none) / huge.direct : 0.0);
        compiledRatios.push_back(line);
    }
    for (const std::string& l : compiledRatios) std::printf("%s\n", l.c_str());
    if (!bCompiledOnly) PrintCompareRows(multi, single);
    if (!multi.empty() && !bCompiledOnly) {
        std::vector<std::string> lines =
            RunChild({"--child", "paced", std::to_string(multi[0].number)}, "/", CloseAfterPacedPeriod);
        long frames = 0;
        double secs = 0;
        bool ok = false;
        for (const std::string& l : lines) ok = ok || std::sscanf(l.c_str(), "PACED %ld %lf", &frames, &secs) == 2;
        if (ok && secs > 0) {
            double rate = frames / secs;
            std::printf("paced run loop (quad grid, format %d): %ld frames in %.2f s = %.1f frames/s; "
                        "achieved / 120 = %.3f\n",
                        multi[0].number, frames, secs, rate, rate / 120.0);
        } else {
            std::printf("paced run loop: failed\n");
        }
    }
    RemoveTempDir(largeDir);
    RemoveTempDir(hugeDir);
    if (!modelDir.empty()) RemoveTempDir(modelDir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::g_pszProgram = "frame_bench";
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        int format = std::atoi(argv[3]);
        if (std::strcmp(argv[2], "grid") == 0) return RunUnpaced(format, false);
        if (std::strcmp(argv[2], "model") == 0) return RunUnpaced(format, true);
        if (std::strcmp(argv[2], "model-split") == 0) return RunCompiledSplit(format);
        if (std::strcmp(argv[2], "paced") == 0) return RunPaced(format);
        if (std::strcmp(argv[2], "compare-grid") == 0) return RunCompare(format, false);
        if (std::strcmp(argv[2], "compare-model") == 0) return RunCompare(format, true);
        if (std::strcmp(argv[2], "fbo-vs-window") == 0 && argc >= 5) return RunFboAgainstWindow(format, std::atoi(argv[4]));
        return 2;
    }
    const char* model = nullptr;
    bool bCompiledOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare-only") == 0) {
            // The antialiasing modes' rows and figures alone, of both scenes or of the one named.
            const std::string scene = i + 1 < argc ? argv[i + 1] : "";
            if (!scene.empty() && scene != "grid" && scene != "model") {
                std::fprintf(stderr, "frame_bench: --compare-only takes grid or model\n");
                return 2;
            }
            std::vector<Format> multi;
            int single = 0;
            if (!std::getenv("DISPLAY") || !FindFormats(&multi, &single)) return 2;
            PrintCompareRows(multi, single, scene);
            return 0;
        }
        if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            model = argv[++i];
        } else if (std::strcmp(argv[i], "--compiled-only") == 0) {
            bCompiledOnly = true;
        } else {
            std::fprintf(stderr, "usage: frame_bench [--model FILE.3ds] [--compiled-only | --compare-only [grid|model]]\n");
            return 2;
        }
    }
    return Parent(model, bCompiledOnly);
}
