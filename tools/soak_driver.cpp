// soak_driver VIEWER DEMO_DIR MINUTES [SEED]: starts the viewer in a scratch copy of the demo folder,
// walks it through its start-up into the model scene, then drives it for MINUTES with random
// synthetic input (drags, wheel, every bound key, the right button, focus changes, resizes and,
// when a window manager runs, minimise and restore). It samples the viewer's resident memory once
// a minute and watches the title while the pointer moves: every move refreshes it, so a gap of
// more than a second between a move and the title's next change is a stall. Prints a report;
// exits non-zero when the viewer dies, stalls, does not end on Esc or grows by 1 MB or more after
// its first minute. A measuring tool, not a test: its figures depend on the machine.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
        std::fprintf(stderr, "usage: soak_driver VIEWER DEMO_DIR MINUTES [SEED]\n");
        return 2;
    }
    const std::string viewerPath = argv[1], demoDir = argv[2];
    const double minutes = std::atof(argv[3]);
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u;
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
    std::printf("soak: viewer pid %ld, %.1f minutes, seed %u, window manager: %s\n", viewer.Pid(), minutes, seed,
                wm ? "yes (resize and minimise)" : "no (resize only)");

    // Samples compare like with like: the window back at its start size, the resize handled (a
    // move's title change comes after it), then the smallest of four readings taken at the
    // frame-rate updates of the title that follow (they come from the frame loop, a second
    // apart): the renderer's per-frame memory swings by tens of MB between readings.
    auto SettledResidentKb = [&]() -> long {
        XResizeWindow(x.Dpy(), frame, 1024, 768);
        XSync(x.Dpy(), False);
        xdriver::Rect now;
        long least = 0;
        if (x.Geometry(frame, &now)) {
            title.Drain();
            x.MoveTo(now.x + 100 + static_cast<int>(rng() % 50), now.y + 100);
            title.WaitChange(10000);
            for (int i = 0; i < 5; ++i) {
                title.Drain();
                title.WaitChange(10000);
                long kb = ResidentKb(viewer.Pid());
                if (i > 0 && (least == 0 || kb < least)) least = kb;
            }
        }
        return least ? least : ResidentKb(viewer.Pid());
    };
    const unsigned long keys[] = {XK_Left, XK_Right, XK_Up, XK_Down, XK_Prior, XK_Next, XK_space};
    std::vector<long> samples;
    long moves = 0, stalls = 0, actions = 0;
    int lastX = -1, lastY = -1;
    double worstGapMs = 0;
    const auto start = Clock::now();
    auto nextSample = start + std::chrono::minutes(1);
    const auto end = start + std::chrono::milliseconds(static_cast<long>(minutes * 60000.0));
    bool died = false;
    while (Clock::now() < end) {
        if (!viewer.Running()) {
            died = true;
            break;
        }
        if (Clock::now() >= nextSample) {
            samples.push_back(SettledResidentKb());
            std::printf("soak: minute %zu: resident %ld kB\n", samples.size(), samples.back());
            std::fflush(stdout);
            nextSample += std::chrono::minutes(1);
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
        samples.push_back(SettledResidentKb());
        std::printf("soak: end: resident %ld kB\n", samples.back());
        XSetInputFocus(x.Dpy(), frame, RevertToPointerRoot, CurrentTime);
        XSync(x.Dpy(), False);
        x.Key(XK_Escape);
    }
    int code = -1;
    bool ended = !died && viewer.WaitExit(30000, &code);
    if (died) viewer.WaitExit(1000, &code);

    long growth = samples.size() >= 2 ? samples.back() - samples.front() : 0;
    std::printf("soak: %ld actions, %ld title checks, %ld stalls over 1 s, worst title delay %.0f ms\n", actions,
                moves, stalls, worstGapMs);
    if (samples.size() >= 2) {
        std::printf("soak: resident memory %ld kB after the first minute, %ld kB at the end: growth %ld kB\n",
                    samples.front(), samples.back(), growth);
    } else {
        std::printf("soak: too short for a memory figure (samples start after the first minute)\n");
    }
    if (died) std::printf("soak: FAILED: the viewer died (status %d)\n%s", code, viewer.Output().c_str());
    if (!died && !ended) std::printf("soak: FAILED: the viewer did not end on Esc\n");
    if (ended) std::printf("soak: the viewer ended on Esc with status %d\n", code);
    bool ok = !died && ended && code == 0 && stalls == 0 && growth < 1024;
    std::printf("soak: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
