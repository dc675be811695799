// soak_driver VIEWER DEMO_DIR MINUTES [SEED [SAMPLE_SECONDS]]: starts the viewer in a scratch copy
// of the demo folder, walks it through its start-up into the model scene, then drives it for
// MINUTES with random synthetic input (drags, wheel, every bound key, the right button, focus
// changes, resizes and, when a window manager runs, minimise and restore). Every SAMPLE_SECONDS
// (default 20) after a warm-up it reads what the viewer's heap holds in use (the viewer writes
// it on SIGUSR1, see soak/HeapWatch.h) and its resident memory, and prints the trend of each:
// least-squares slope and the spread of the samples about it. Memory is judged by the heap: its
// slope, carried over 30 minutes, must stay under 1 MB (resident memory swings by tens of MB
// with the renderer's per-frame memory, so it is only shown). It watches the title while the
// pointer moves: every move refreshes it, so a gap of more than a second between a move and the
// title's next change is a stall. Prints a report with a line "soak: memory: ok" or "soak:
// memory: FAILED" of its own; exits non-zero when the viewer dies, stalls, does not end on Esc or
// its heap grows. A measuring tool: its stall figures depend on the machine.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/xdriver.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kDialogTitle = "选择采样参数";
const char* const kQuestionTitle = "RederTest Selection";
const char* const kFrameTitle = "MFC OpenGL";
constexpr int kAppearMs = 60000;

// Resident memory of a process in kB (VmRSS), 0 when it cannot be read.
long ResidentKb(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// How many heap figures the viewer has written so far, and the last one (bytes).
size_t HeapFigures(const std::string& output, long long* last) {
    static const std::string kPrefix = "msaaviewer: heap in use: ";
    size_t count = 0;
    for (size_t at = output.find(kPrefix); at != std::string::npos; at = output.find(kPrefix, at + 1)) {
        ++count;
        *last = std::atoll(output.c_str() + at + kPrefix.size());
    }
    return count;
}

// The least-squares line through (t, v): slope per unit of t, and the spread of the samples
// about it (root mean square of the residuals).
struct Trend {
    double slope = 0;
    double spread = 0;
};

Trend FitTrend(const std::vector<double>& t, const std::vector<double>& v) {
    Trend trend;
    const size_t n = std::min(t.size(), v.size());
    if (n < 2) return trend;
    double mt = 0, mv = 0;
    for (size_t i = 0; i < n; ++i) {
        mt += t[i];
        mv += v[i];
    }
    mt /= static_cast<double>(n);
    mv /= static_cast<double>(n);
    double stt = 0, stv = 0;
    for (size_t i = 0; i < n; ++i) {
        stt += (t[i] - mt) * (t[i] - mt);
        stv += (t[i] - mt) * (v[i] - mv);
    }
    trend.slope = stt > 0 ? stv / stt : 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double r = v[i] - (mv + trend.slope * (t[i] - mt));
        sum += r * r;
    }
    trend.spread = std::sqrt(sum / static_cast<double>(n));
    return trend;
}

// The centre of a listed control in root coordinates.
bool ControlCentre(xdriver::XDriver& x, Window w, int id, int* rx, int* ry) {
    xdriver::Rect r;
    if (!x.Geometry(w, &r)) return false;
    for (const xdriver::Control& c : x.Controls(w)) {
        if (c.id != id) continue;
        *rx = r.x + c.x + c.width / 2;
        *ry = r.y + c.y + c.height / 2;
        return true;
    }
    return false;
}

bool WindowManagerRuns(Display* dpy) {
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool runs = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &n, &after, &data) == Success &&
                n == 1;
    if (data) XFree(data);
    return runs;
}

// Watches the frame's title property on a connection of its own, so that waiting for its
// change does not mix with the driver's other requests.
class TitleWatch {
public:
    explicit TitleWatch(Window frame) : m_frame(frame) {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy) return;
        m_name = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        XSelectInput(m_dpy, frame, PropertyChangeMask);
        XSync(m_dpy, False);
    }
    ~TitleWatch() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    bool Ok() const { return m_dpy != nullptr; }
    // Drops the changes seen so far.
    void Drain() {
        while (XPending(m_dpy) > 0) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
        }
    }
    // Waits up to timeoutMs for the next title change; true when one came.
    bool WaitChange(int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (XPending(m_dpy) > 0) {
                XEvent ev;
                XNextEvent(m_dpy, &ev);
                if (ev.type == PropertyNotify && ev.xproperty.atom == m_name) return true;
            }
            if (Clock::now() > deadline) return false;
            xdriver::WaitUntil([&] { return XPending(m_dpy) > 0; }, 5, 1);
        }
    }

private:
    Display* m_dpy = nullptr;
    Window m_frame;
    Atom m_name = None;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: soak_driver VIEWER DEMO_DIR MINUTES [SEED [SAMPLE_SECONDS]]\n");
        return 2;
    }
    const std::string viewerPath = argv[1], demoDir = argv[2];
    const double minutes = std::atof(argv[3]);
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u;
    double sampleSeconds = argc > 5 ? std::atof(argv[5]) : 20.0;
    if (!(sampleSeconds >= 1.0)) sampleSeconds = 1.0;
    // The viewer tells its heap in use on SIGUSR1 (and plants a leak if MSAAVIEWER_SOAK_LEAK is set
    // in this environment).
    setenv("MSAAVIEWER_HEAP_REPORT", "1", 1);
    // llvmpipe's rasterizer threads hold a share of the heap that changes from frame to frame by
    // megabytes (the bins of the frame they last drew); without them (rasterizing on the viewer's
    // own thread) the heap in use stays level to the kilobyte while nothing leaks. Other drivers
    // ignore the variable; a value set by the caller is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    std::mt19937 rng(seed);

    xdriver::XDriver x(xdriver::XDriver::Errors::IgnoreInThisProcess);
    if (!x.Ok()) {
        std::fprintf(stderr, "soak: %s\n", x.Error().c_str());
        return 2;
    }
    xdriver::ViewerProcess viewer;
    xdriver::ViewerProcess::Options options;
    options.copyDemo = true;
    if (!viewer.Start(viewerPath, demoDir, options)) {
        std::fprintf(stderr, "soak: %s\n", viewer.Error().c_str());
        return 2;
    }
    // Start-up: 4 samples, OK, No (the model scene).
    Window dlg = x.WaitForWindow(kDialogTitle, kAppearMs, false, viewer.Pid());
    int cx = 0, cy = 0;
    if (!dlg || !ControlCentre(x, dlg, 1005, &cx, &cy)) {
        std::fprintf(stderr, "soak: the sample-count dialog did not appear\n%s", viewer.Output().c_str());
        return 1;
    }
    x.MoveTo(cx, cy);
    x.Click(1);
    if (!ControlCentre(x, dlg, 1008, &cx, &cy)) return 1;
    x.MoveTo(cx, cy);
    x.Click(1);
    Window box = x.WaitForWindow(kQuestionTitle, kAppearMs, false, viewer.Pid());
    if (!box || !x.WaitForFocus(box, kAppearMs)) {
        std::fprintf(stderr, "soak: the scene question did not appear\n%s", viewer.Output().c_str());
        return 1;
    }
    x.Key(XK_Tab);
    x.Key(XK_Return);
    Window frame = x.WaitForWindow(kFrameTitle, kAppearMs, false, viewer.Pid());
    if (!frame) {
        std::fprintf(stderr, "soak: the rendering window did not appear\n%s", viewer.Output().c_str());
        return 1;
    }
    TitleWatch title(frame);
    if (!title.Ok()) return 2;
    const bool wm = WindowManagerRuns(x.Dpy());
    std::printf("soak: viewer pid %ld, %.1f minutes, seed %u, window manager: %s, samples every %.0f s, "
                "rasterizer threads LP_NUM_THREADS=%s\n",
                viewer.Pid(), minutes, seed, wm ? "yes (resize and minimise)" : "no (resize only)", sampleSeconds,
                std::getenv("LP_NUM_THREADS"));

    // Samples compare like with like: the window back at its start size and the resize handled (a
    // move's title change comes after it); then the heap figure, asked for by a signal and read
    // from the viewer's standard error, and the resident memory.
    struct Sample {
        double seconds;
        long long heapBytes;
        long residentKb;
    };
    // One figure from the viewer, written after the next frame it draws; -1 when none came.
    auto AskHeap = [&]() -> long long {
        long long heap = -1;
        const size_t before = HeapFigures(viewer.Output(), &heap);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (kill(static_cast<pid_t>(viewer.Pid()), SIGUSR1) != 0) return -1;
            if (xdriver::WaitUntil([&] { return HeapFigures(viewer.Output(), &heap) > before; }, 10000, 10))
                return heap;
        }
        return -1;
    };
    // The window at a size, the resize handled (a move's title change comes after it) and a
    // frame drawn at that size (a heap figure comes after one).
    auto DrawnAtSize = [&](unsigned width, unsigned height) -> bool {
        XResizeWindow(x.Dpy(), frame, width, height);
        XSync(x.Dpy(), False);
        xdriver::Rect now;
        if (!x.Geometry(frame, &now)) return false;
        title.Drain();
        x.MoveTo(now.x + 50 + static_cast<int>(rng() % 50), now.y + 50);
        title.WaitChange(10000);
        return AskHeap() >= 0;
    };
    // Samples compare like with like: the window is drawn at one fixed size and then at its start
    // size, so that whatever the renderer keeps of earlier sizes is the same at every sample; then
    // the heap figure and the resident memory are read.
    auto TakeSample = [&](double seconds, Sample* out) -> bool {
        if (!DrawnAtSize(800, 600) || !DrawnAtSize(1024, 768)) return false;
        const long long heap = AskHeap();
        if (heap < 0) return false;
        *out = Sample{seconds, heap, ResidentKb(viewer.Pid())};
        return true;
    };
    const unsigned long keys[] = {XK_Left, XK_Right, XK_Up, XK_Down, XK_Prior, XK_Next, XK_space};
    std::vector<Sample> samples;
    long missedSamples = 0;
    long moves = 0, stalls = 0, actions = 0;
    int lastX = -1, lastY = -1;
    double worstGapMs = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long>(minutes * 60000.0));
    // The warm-up (caches, lists and buffers made in the first frames): a minute, or a quarter of
    // a shorter run.
    const double warmupSeconds = std::min(60.0, minutes * 15.0);
    auto nextSample = start + std::chrono::milliseconds(static_cast<long>(warmupSeconds * 1000.0));
    auto Elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Takes a sample and prints it after the label; false (and counted) when the viewer gave no
    // heap figure.
    auto Record = [&](const char* label) {
        Sample sample{};
        if (!TakeSample(Elapsed(), &sample)) {
            ++missedSamples;
            return false;
        }
        samples.push_back(sample);
        std::printf("soak: %s%.0f s: heap in use %lld kB, resident %ld kB\n", label, sample.seconds,
                    sample.heapBytes / 1024, sample.residentKb);
        return true;
    };
    bool died = false;
    while (Clock::now() < end) {
        if (!viewer.Running()) {
            died = true;
            break;
        }
        if (Clock::now() >= nextSample) {
            if (!Record("")) std::printf("soak: %.0f s: no heap figure from the viewer\n", Elapsed());
            std::fflush(stdout);
            nextSample += std::chrono::milliseconds(static_cast<long>(sampleSeconds * 1000.0));
        }
        xdriver::Rect r;
        if (!x.Geometry(frame, &r) || r.width < 40 || r.height < 40) {
            // Minimised or not yet back: restore it.
            XMapRaised(x.Dpy(), frame);
            XSync(x.Dpy(), False);
            x.WaitForWindow(kFrameTitle, 5000, true, viewer.Pid());
            continue;
        }
        int px = r.x + 20 + static_cast<int>(rng() % static_cast<unsigned>(r.width - 40));
        int py = r.y + 20 + static_cast<int>(rng() % static_cast<unsigned>(r.height - 40));
        ++actions;
        // About 50 inputs a second, a brisk user's pace, so the queue never floods.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        switch (rng() % 9) {
            case 0:
            case 1: {  // a drag of a few steps
                x.MoveTo(px, py);
                x.ButtonDown(1);
                for (int i = 0; i < 8; ++i) x.MoveTo(px + static_cast<int>(rng() % 41) - 20, py + static_cast<int>(rng() % 41) - 20);
                x.ButtonUp(1);
                break;
            }
            case 2:
                x.MoveTo(px, py);
                x.Wheel(rng() % 2 == 0);
                break;
            case 3:
                x.Key(keys[rng() % (sizeof keys / sizeof keys[0])]);
                break;
            case 4:
                x.MoveTo(px, py);
                x.Click(3);
                break;
            case 5: {  // focus away and back
                XSetInputFocus(x.Dpy(), PointerRoot, RevertToPointerRoot, CurrentTime);
                XSync(x.Dpy(), False);
                XSetInputFocus(x.Dpy(), frame, RevertToPointerRoot, CurrentTime);
                XSync(x.Dpy(), False);
                break;
            }
            case 6: {  // a resize within the screen, now and then
                if (rng() % 8 != 0) break;
                int w = 320 + static_cast<int>(rng() % 700), h = 240 + static_cast<int>(rng() % 520);
                XResizeWindow(x.Dpy(), frame, static_cast<unsigned>(w), static_cast<unsigned>(h));
                XSync(x.Dpy(), False);
                break;
            }
            case 7: {  // minimise and restore, under a window manager
                if (!wm || rng() % 16 != 0) break;
                XIconifyWindow(x.Dpy(), frame, DefaultScreen(x.Dpy()));
                XSync(x.Dpy(), False);
                XMapRaised(x.Dpy(), frame);
                XSync(x.Dpy(), False);
                break;
            }
            default: {  // a plain move: the title must follow within a second
                if (px == lastX && py == lastY) ++px;  // a move to where the pointer is sends nothing
                lastX = px;
                lastY = py;
                title.Drain();
                auto t0 = Clock::now();
                x.MoveTo(px, py);
                ++moves;
                bool changed = title.WaitChange(10000);
                double gap = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                worstGapMs = std::max(worstGapMs, gap);
                if (!changed || gap > 1000.0) {
                    ++stalls;
                    std::printf("soak: stall: the title took %.0f ms to follow a move%s\n", gap,
                                changed ? "" : " (no change in 10 s)");
                }
                break;
            }
        }
    }
    if (!died) {
        Record("end, ");
        XSetInputFocus(x.Dpy(), frame, RevertToPointerRoot, CurrentTime);
        XSync(x.Dpy(), False);
        x.Key(XK_Escape);
    }
    int code = -1;
    bool ended = !died && viewer.WaitExit(30000, &code);
    if (died) viewer.WaitExit(1000, &code);

    std::printf("soak: %ld actions, %ld title checks, %ld stalls over 1 s, worst title delay %.0f ms\n", actions,
                moves, stalls, worstGapMs);
    // The memory verdict: the heap's slope carried over 30 minutes, against 1 MB.
    constexpr double kGoalKb = 1024.0, kGoalSeconds = 1800.0;
    bool memoryOk = false;
    if (samples.size() >= 3 && missedSamples == 0) {
        std::vector<double> t, heapKb, residentKb;
        for (const Sample& sample : samples) {
            t.push_back(sample.seconds);
            heapKb.push_back(static_cast<double>(sample.heapBytes) / 1024.0);
            residentKb.push_back(static_cast<double>(sample.residentKb));
        }
        const Trend heap = FitTrend(t, heapKb), resident = FitTrend(t, residentKb);
        const double projectedKb = heap.slope * kGoalSeconds;
        std::printf("soak: heap in use, %zu samples over %.0f s: %.0f kB to %.0f kB, slope %.2f kB/min, spread %.1f kB\n",
                    samples.size(), t.back() - t.front(), heapKb.front(), heapKb.back(), heap.slope * 60.0,
                    heap.spread);
        std::printf("soak: resident memory, %zu samples: %.0f kB to %.0f kB, slope %.2f kB/min, spread %.1f kB (shown, not judged)\n",
                    samples.size(), residentKb.front(), residentKb.back(), resident.slope * 60.0, resident.spread);
        std::printf("soak: heap growth carried over 30 minutes: %.0f kB (goal: under %.0f kB)\n", projectedKb, kGoalKb);
        memoryOk = projectedKb < kGoalKb;
    } else {
        std::printf("soak: too few heap figures for a memory verdict (%zu samples, %ld missed)\n", samples.size(),
                    missedSamples);
    }
    std::printf("soak: memory: %s\n", memoryOk ? "ok" : "FAILED");
    if (died) std::printf("soak: FAILED: the viewer died (status %d)\n%s", code, viewer.Output().c_str());
    if (!died && !ended) std::printf("soak: FAILED: the viewer did not end on Esc\n");
    if (ended) std::printf("soak: the viewer ended on Esc with status %d\n", code);
    bool ok = !died && ended && code == 0 && stalls == 0 && memoryOk;
    std::printf("soak: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
