// Measuring benchmark (run under an X server, e.g. Xvfb): on a single-sample window of the
// viewer's real CMainFrame, for the quad grid and for the model scene of the demo folder,
//   - the truth (64 passes and their sums) against 64 frames of `off` (the scene drawn into its
//     framebuffer, resolved into the window and swapped), with the floor: 64 bare passes (the
//     scene drawn into the truth's framebuffer, nothing read back);
//   - a frame with the error map on (the mode drawn and read back, its errors, the map drawn and
//     swapped) against a frame of the same mode without it (MSAA 4 where offered, else off),
//     with the floor of any map made from the frame: the same frame read back and a picture
//     of the window's size shown in its place, nothing measured;
// printing milliseconds and the ratios. Each scene runs in a child process of its own (the
// sphere display lists are cached per process). Each time is the median of 9 rounds that
// alternate the variants, and each ratio of the map against its frame the median of the
// rounds' own ratios, with their spread, so that a busy machine weighs on both alike.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ViewerApp.h"
#include "bench_common.h"
#include "frame/MainFrame.h"
#include "measure/Truth.h"
#include "platform/afxwin.h"
#include "platform/wingl.h"

#ifndef VIEWER_DEMO_DIR
#error "VIEWER_DEMO_DIR must name the demo folder"
#endif

static CViewerApp g_app;

namespace {

using Clock = std::chrono::steady_clock;
using bench::DrainMessages;
using bench::Median;
using bench::RunChild;
constexpr int kRounds = 9;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds per call of n calls, everything drawn finished.
template <typename F>
double MsPer(int n, F f) {
    glFinish();
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        DrainMessages(g_app);
        f();
    }
    glFinish();
    return Ms(Clock::now() - start) / n;
}

int FindMode(const CMainFrame& frame, const std::string& word) {
    const std::vector<AaMode>& modes = frame.m_compare.Modes();
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].Word() == word) return static_cast<int>(i);
    return -1;
}

int Child(bool bModelScene) {
    HDC hdc = GetDC(nullptr);
    PIXELFORMATDESCRIPTOR pfd = FrameDescriptor(32);
    CMainFrame* pFrame = bench::CreateBenchFrame(g_app, new CMainFrame, ChoosePixelFormat(hdc, &pfd), bModelScene);
    if (!pFrame) {
        std::printf("FAILED cannot create the window\n");
        return 1;
    }
    pFrame->PrepareCompareOnce();
    pFrame->m_bPaused = true;
    int w = 0, h = 0;
    pFrame->ViewSize(&w, &h);
    const int off = FindMode(*pFrame, "off");
    int mapped = FindMode(*pFrame, "msaa4");
    if (mapped < 0) mapped = off;
    if (off < 0) {
        std::printf("FAILED no off mode\n");
        return 1;
    }
    auto frame = [&] {
        pFrame->m_bActive = TRUE;
        pFrame->RenderFrame();
    };
    auto offFrame = [&] {
        pFrame->m_compare.SetCurrent(off);
        frame();
    };
    auto truth = [&] { pFrame->MakeTruth(w, h); };
    auto barePasses = [&] {
        pFrame->m_truthTarget.Resize(w, h, 0);
        for (int pass = 0; pass < kTruthPasses; ++pass) {
            double dx = 0, dy = 0;
            TruthPassShift(pass, &dx, &dy);
            pFrame->m_truthTarget.Bind();
            pFrame->DrawScene(false, w, h, dx, dy);
        }
        BindWindowFramebuffer();
    };
    auto modeFrame = [&](bool bMap) {
        return [&, bMap] {
            pFrame->m_compare.SetCurrent(mapped);
            pFrame->m_measure.bErrorMap = bMap;
            frame();
            pFrame->m_measure.bErrorMap = false;
        };
    };
    auto plainFrame = modeFrame(false), mapFrame = modeFrame(true);
    // The floor: the frame drawn, read back and a picture (the last map) shown over it.
    std::vector<unsigned char> pixels;
    auto floorFrame = [&] {
        pFrame->m_compare.SetCurrent(mapped);
        pFrame->ComposeModeFrame(w, h);
        bool bBgra = false;
        pFrame->ReadWindowPixels(w, h, &pixels, &bBgra);
        pFrame->ShowPicture(pFrame->m_measure.mapRgba.data(), w, h);
        SwapBuffers(pFrame->m_hDC);
    };
    // Warm-up: textures, display lists, the targets, the truth for the error map.
    MsPer(10, offFrame);
    truth();
    MsPer(10, plainFrame);
    MsPer(3, mapFrame);
    MsPer(3, floorFrame);
    std::vector<double> offMs, truthMs, bareMs, plainMs, mapMs, floorMs, mapRatio, floorRatio;
    for (int r = 0; r < kRounds; ++r) {
        offMs.push_back(MsPer(64, offFrame));
        truthMs.push_back(MsPer(1, truth));
        bareMs.push_back(MsPer(1, barePasses));
        // The frame, then each variant straight after it, so that each ratio compares
        // neighbours in time.
        const double plain = MsPer(20, plainFrame);
        const double map = MsPer(20, mapFrame);
        const double plainAgain = MsPer(20, plainFrame);
        const double floor = MsPer(20, floorFrame);
        plainMs.push_back(plain);
        plainMs.push_back(plainAgain);
        mapMs.push_back(map);
        floorMs.push_back(floor);
        mapRatio.push_back((map - plain) / plain);
        floorRatio.push_back((floor - plainAgain) / plainAgain);
    }
    std::printf("RESULT %d %d %s %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", w, h,
                pFrame->m_compare.ModeAt(mapped).Word().c_str(), Median(offMs), Median(truthMs), Median(bareMs),
                Median(plainMs), Median(mapMs), Median(floorMs), Median(mapRatio),
                *std::min_element(mapRatio.begin(), mapRatio.end()), *std::max_element(mapRatio.begin(), mapRatio.end()),
                Median(floorRatio));
    std::fflush(stdout);
    pFrame->DestroyWindow();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::g_pszProgram = "measure_bench";
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(std::strcmp(argv[2], "model") == 0);
    if (argc != 1) {
        std::fprintf(stderr, "usage: measure_bench\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "measure_bench: no X display (set DISPLAY, e.g. run Xvfb :99 and DISPLAY=:99)\n");
        return 2;
    }
    std::printf("%-6s %9s %11s %10s %9s %9s %6s %11s %10s %9s\n", "scene", "off ms", "64 x off", "truth ms",
                "truth/64", "floor ms", "mode", "mode ms", "map ms", "map-mode");
    for (const char* scene : {"grid", "model"}) {
        bool printed = false;
        for (const std::string& l : RunChild({"--child", scene}, VIEWER_DEMO_DIR, nullptr)) {
            int w = 0, h = 0;
            char mode[32] = {0};
            double off = 0, truth = 0, bare = 0, plain = 0, map = 0, floor = 0, ratio = 0, low = 0, high = 0,
                   floorRatio = 0;
            if (std::sscanf(l.c_str(), "RESULT %d %d %31s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &w, &h, mode, &off,
                            &truth, &bare, &plain, &map, &floor, &ratio, &low, &high, &floorRatio) != 13)
                continue;
            std::printf("%-6s %9.3f %11.2f %10.2f %9.3f %9.2f %6s %11.3f %10.3f %9.3f\n", scene, off, 64 * off, truth,
                        truth / (64 * off), bare, mode, plain, map, ratio);
            std::printf("       truth / floor %.3f, floor / (64 x off) %.3f   (%d x %d pixels)\n", truth / bare,
                        bare / (64 * off), w, h);
            std::printf("       map-mode %.3f to %.3f over the rounds; map floor (read back, picture shown) %.3f ms,"
                        " floor-mode %.3f\n", low, high, floor, floorRatio);
            printed = true;
        }
        if (!printed) std::printf("%-6s failed\n", scene);
    }
    std::printf("truth/64: the truth against 64 off frames; map-mode: the error map's extra time in frames"
                " (median of the rounds' ratios)\n");
    return 0;
}
