// The viewer under faults a user meets: started with standard error closed on a server without
// GLX, its window destroyed by another client, no usable font, an 8-bit colour screen, a window
// that is resized, and a full run checked for leaks. Servers with odd set-ups are private Xvfb
// instances of these tests; the viewer's environment and descriptors are changed by a small shell
// wrapper that execs it (so the process id, and the windows' _NET_WM_PID, stay the viewer's).
#include "e2e_common.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ctime>
#include <string>
#include <algorithm>
#include <functional>
#include <vector>

namespace e2e {
namespace {

// ---- a private X server -------------------------------------------------------------------

// Xvfb on a free display number (it reports the number through -displayfd), with a screen of
// the given depth and extra arguments; stopped when the object goes.
class PrivateServer {
public:
    PrivateServer() = default;
    ~PrivateServer() { Stop(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Start(int depth, const std::vector<std::string>& extra) {
        int fds[2];
        if (pipe(fds) != 0) return Fail("pipe failed");
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         "1280x1024x" + std::to_string(depth), "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid < 0) return Fail("fork failed");
        if (m_pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The number is complete once its line ends.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAppearMs);
        while (number.find('\n') == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) break;
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return Fail("Xvfb did not report a display number");
        m_name = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            bool gone = xdriver::WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                           kAppearMs, 20);
            if (!gone) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
    }

    // Ends the server at once, as a crash or a kill would.
    void KillNow() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const char* what) {
        m_error = what;
        return false;
    }

    pid_t m_pid = -1;
    std::string m_name;
    std::string m_error;
};

// Points DISPLAY at a private server while the object lives.
class DisplayOverride {
public:
    explicit DisplayOverride(const std::string& name) {
        const char* old = std::getenv("DISPLAY");
        m_bHadOld = old != nullptr;
        if (old) m_old = old;
        if (!name.empty()) setenv("DISPLAY", name.c_str(), 1);
    }
    ~DisplayOverride() {
        if (m_bHadOld) setenv("DISPLAY", m_old.c_str(), 1); else unsetenv("DISPLAY");
    }
    DisplayOverride(const DisplayOverride&) = delete;
    DisplayOverride& operator=(const DisplayOverride&) = delete;

private:
    bool m_bHadOld = false;
    std::string m_old;
};

// The set-ups of the private servers.
struct ServerWithoutGlx {
    static int Depth() { return 24; }
    static std::vector<std::string> Extra() { return {"-extension", "GLX"}; }
};
struct EightBitServer {
    static int Depth() { return 8; }
    static std::vector<std::string> Extra() { return {}; }
};

// Starts the private server before the viewer fixture opens its connection (base classes are
// made in the order they are listed), and points DISPLAY at it until the fixture is gone.
template <class Setup>
struct ServerFirst {
    ServerFirst() : started(server.Start(Setup::Depth(), Setup::Extra())), display(server.Name()) {}
    PrivateServer server;
    bool started;
    DisplayOverride display;
};

template <class Setup>
class OnPrivateServer : protected ServerFirst<Setup>, public ViewerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(this->started) << "cannot start a private X server: " << this->server.Error();
        ViewerTest::SetUp();
    }
};

// ---- the viewer with a changed start ------------------------------------------------------

// A shell script that execs the viewer with shell redirections and environment assignments,
// written to a scratch directory for ViewerProcess to start in the viewer's place; the scratch
// directory also holds files the assignments name (as $DIR/name).
class Wrapper {
public:
    Wrapper(const std::string& assignments, const std::string& redirections,
            const std::vector<xdriver::ViewerProcess::File>& files = {}) {
        char tmpl[] = "/tmp/msaaviewer-faults.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        m_dir = tmpl;
        for (const auto& f : files) {
            std::ofstream file(m_dir + "/" + f.relativePath, std::ios::binary);
            file << f.content;
        }
        m_path = m_dir + "/viewer.sh";
        std::ofstream out(m_path);
        out << "#!/bin/sh\nDIR='" << m_dir << "'\nexec env " << assignments << " '" << VIEWER_BINARY
            << "' " << redirections << "\n";
        out.close();
        chmod(m_path.c_str(), 0755);
    }
    ~Wrapper() {
        if (m_dir.empty()) return;
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) return;
    }
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    const std::string& Path() const { return m_path; }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_path;
};

// A fontconfig configuration that offers no font at all.
const char kEmptyFontConfig[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n";

// ---- what the boxes show ------------------------------------------------------------------

// Pixels dark enough to be text drawn in black on the light face (not the grey borders, the blue
// focus frame or the light face itself).
int CountTextPixels(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!img.Contains(x, y)) continue;
            Rgb c = img.At(x, y);
            if (std::max({c.r, c.g, c.b}) < 90) ++n;
        }
    }
    return n;
}

// Pixels of the light face around the text.
int CountFacePixels(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!img.Contains(x, y)) continue;
            Rgb c = img.At(x, y);
            if (std::min({c.r, c.g, c.b}) > 200) ++n;
        }
    }
    return n;
}

// Enough dark pixels for a few glyphs of even the smallest font.
constexpr int kMinTextPixels = 12;

// The longest run of dark pixels along a row: glyph strokes of a dialog font are a few pixels
// long, a bar of solid colour behind or instead of the glyphs spans the whole text.
int LongestDarkRun(const Image& img, int x0, int y0, int x1, int y1) {
    int longest = 0;
    for (int y = y0; y < y1; ++y) {
        int run = 0;
        for (int x = x0; x < x1; ++x) {
            Rgb c = img.At(x, y);
            run = img.Contains(x, y) && std::max({c.r, c.g, c.b}) < 90 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}
constexpr int kMaxStroke = 14;

// Captures a box once it shows its face and drawn(img) holds. The face appears when the box is
// mapped and its texts are drawn after it, on a busy machine much later: the caller says what a
// finished picture holds, and the last capture is returned when the deadline passes without it.
Image CaptureBox(xdriver::XDriver& x, Window box, const std::function<bool(const Image&)>& drawn) {
    Image img;
    xdriver::WaitUntil(
        [&] {
            img = x.Capture(box);
            return !img.Empty() &&
                   CountFacePixels(img, 0, 0, img.width, img.height) > img.width * img.height / 2 &&
                   drawn(img);
        },
        kAppearMs, 20);
    return img;
}

// The controls that a box lists, once it lists at least n of them.
std::vector<xdriver::Control> ControlsOf(xdriver::XDriver& x, Window w, size_t n) {
    std::vector<xdriver::Control> controls;
    xdriver::WaitUntil(
        [&] {
            controls = x.Controls(w);
            return controls.size() >= n;
        },
        kAppearMs, 20);
    return controls;
}

// The dark pixels inside a button, away from its border and the dotted focus frame 3 pixels
// inside it.
int ButtonLabelPixels(const Image& img, const xdriver::Control& c) {
    const int inset = 5;
    return CountTextPixels(img, c.x + inset, c.y + inset, c.x + c.width - inset, c.y + c.height - inset);
}

// The dark pixels of a message box's text column: right of its 32-pixel icon, above its buttons.
int MessageTextPixels(const Image& img, const std::vector<xdriver::Control>& buttons) {
    if (buttons.empty()) return 0;
    return CountTextPixels(img, 60, 4, img.width - 4, buttons.front().y - 4);
}

// A message box is drawn once its text and every label that no focus frame covers show.
std::function<bool(const Image&)> MessageBoxDrawn(const std::vector<xdriver::Control>& buttons) {
    return [buttons](const Image& img) {
        if (MessageTextPixels(img, buttons) < kMinTextPixels) return false;
        for (const xdriver::Control& b : buttons) {
            if (!b.focused && ButtonLabelPixels(img, b) < kMinTextPixels) return false;
        }
        return true;
    };
}

// Checks that a button of a box shows a label: dark pixels inside it, away from its border and
// the dotted focus frame 3 pixels inside it.
void ExpectButtonLabel(const Image& img, const xdriver::Control& c, const char* what) {
    int inset = 5;
    int n = ButtonLabelPixels(img, c);
    EXPECT_GE(n, kMinTextPixels) << what << " (\"" << c.text << "\") shows no label";
    EXPECT_LT(LongestDarkRun(img, c.x + inset, c.y + inset, c.x + c.width - inset, c.y + c.height - inset),
              kMaxStroke)
        << what << " (\"" << c.text << "\") shows a solid bar instead of its label";
}

// Checks the text column of a message box: right of its 32-pixel icon, above its buttons, dark
// glyphs on the light face (not on solid bars).
void ExpectMessageText(const Image& img, const std::vector<xdriver::Control>& buttons) {
    ASSERT_FALSE(buttons.empty());
    int top = 4, bottom = buttons.front().y - 4;
    int left = 60, right = img.width - 4;
    int text = MessageTextPixels(img, buttons);
    int face = CountFacePixels(img, left, top, right, bottom);
    int area = std::max(1, (right - left) * (bottom - top));
    EXPECT_GE(text, kMinTextPixels) << "the message text shows no glyphs";
    EXPECT_LT(LongestDarkRun(img, left, top, right, bottom), kMaxStroke)
        << "the message text is a solid bar, not glyphs";
    EXPECT_GT(face, area / 2) << "the message text does not sit on the box's light face";
}

using FaultsTest = ViewerTest;
using NoGlxTest = OnPrivateServer<ServerWithoutGlx>;
using EightBitTest = OnPrivateServer<EightBitServer>;

// ---- standard error closed ----------------------------------------------------------------

// Started as `viewer 2>&-` on a server without GLX: the viewer still reports the missing pixel
// format in its box (instead of writing its error line into the X connection and waiting forever)
// and ends with a failure status once the box is confirmed.
TEST_F(NoGlxTest, StandardErrorClosedStillShowsTheErrorAndEnds) {
    Wrapper wrapper("", "2>&-");
    ASSERT_FALSE(wrapper.Path().empty());
    ASSERT_TRUE(viewer.Start(wrapper.Path(), VIEWER_DEMO_DIR, {})) << viewer.Error();
    Window box = WaitMessageBox("ERROR");
    ASSERT_NE(box, 0u) << "output: " << viewer.Output();
    EXPECT_EQ(x.MessageText(box), "Can't Find A Suitable PixelFormat.");
    ASSERT_TRUE(x.WaitForKeys(box, kAppearMs));
    x.Key(XK_Return);
    int code = ExpectExit();
    EXPECT_NE(code, 0);
    EXPECT_LT(code, 128) << "the viewer was ended by a signal";
}

// ---- the X server gone during start-up ----------------------------------------------------

// A viewer started on a private server's display, in a scratch folder of its own with its
// output in a log there.
class ViewerOnServer {
public:
    ViewerOnServer(const std::string& display, const std::vector<std::string>& args) {
        m_bMade = mkdtemp(m_dir) != nullptr;
        if (!m_bMade) return;
        const std::string log = std::string(m_dir) + "/viewer.log";
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(m_dir) != 0) _exit(126);
            setenv("DISPLAY", display.c_str(), 1);
            int in = open("/dev/null", O_RDONLY);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in >= 0) dup2(in, 0);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char*> argv{const_cast<char*>(VIEWER_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VIEWER_BINARY, argv.data());
            _exit(127);
        }
    }
    ViewerOnServer(const ViewerOnServer&) = delete;
    ViewerOnServer& operator=(const ViewerOnServer&) = delete;
    ~ViewerOnServer() {
        if (m_pid > 0 && !m_bReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        if (m_bMade) std::filesystem::remove_all(m_dir, ignored);
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Waits for the viewer to end (killed after the deadline): whether it ended by itself, its
    // wait status and what it wrote.
    bool Finish(int* pStatus, std::string* pOutput) {
        const bool ended = xdriver::WaitUntil([&] { return waitpid(m_pid, pStatus, WNOHANG) == m_pid; }, kAppearMs, 10);
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, pStatus, 0);
        }
        m_bReaped = true;
        std::ifstream in(std::string(m_dir) + "/viewer.log");
        pOutput->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ended;
    }

private:
    char m_dir[32] = "/tmp/msaaviewer-loss.XXXXXX";
    bool m_bMade = false;
    pid_t m_pid = -1;
    bool m_bReaped = false;
};

// The viewer ended by the loss of its server: by itself, with a failure status of its own, never
// with a signal (a crash inside the GL driver included).
void ExpectEndedByItself(bool ended, int status, const std::string& output) {
    ASSERT_TRUE(ended) << "the viewer kept running without its X server; output: " << output;
    EXPECT_FALSE(WIFSIGNALED(status)) << "the viewer was ended by signal " << WTERMSIG(status) << "; output: " << output;
    if (WIFEXITED(status)) {
        EXPECT_NE(WEXITSTATUS(status), 0) << "output: " << output;
    }
}

// The X server killed at moments spread over the viewer's first milliseconds (its connection,
// the GLX set-up, the first window): whatever step the loss hits, the viewer ends with a failure
// status of its own and never with a signal. The moments only spread the faults; the outcome
// asked for is the same at every moment, so the machine's speed does not matter. No window of
// the test is on that server: its connection would go too.
TEST(ServerLossTest, ServerKilledDuringStartUpEndsTheViewerWithoutACrash) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        PrivateServer server;
        ASSERT_TRUE(server.Start(24, {})) << server.Error();
        ViewerOnServer viewer(server.Name(), {});
        ASSERT_TRUE(viewer.Started());
        // The fault's moment: 0 to 44 ms after the start, in steps of 4 ms.
        timespec moment{0, attempt * 4000000L};
        nanosleep(&moment, nullptr);
        server.KillNow();
        int status = 0;
        std::string output;
        const bool ended = viewer.Finish(&status, &output);
        ExpectEndedByItself(ended, status, output);
    }
}

// The X server killed while the viewer runs: drawing its frames, waiting in the sample-count
// dialog, waiting in the scene question. Each time the viewer ends at once with a failure status
// of its own and the line saying that the connection was lost (no hang, no crash, no busy loop
// in the modal loops). The test's own look at the server is closed before the kill.
TEST(ServerLossTest, ServerKilledWhileTheViewerRunsEndsItWithAMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* title;  // a window of the viewer that shows the moment has come (UTF-8)
    };
    const Case cases[] = {
        {"while drawing", {"-s", "4", "-S", "grid"}, "MFC OpenGL"},
        {"in the sample-count dialog", {}, "\xe9\x80\x89\xe6\x8b\xa9\xe9\x87\x87\xe6\xa0\xb7\xe5\x8f\x82\xe6\x95\xb0"},
        {"in the scene question", {"-s", "4"}, "RederTest Selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateServer server;
        ASSERT_TRUE(server.Start(24, {})) << server.Error();
        ViewerOnServer viewer(server.Name(), c.args);
        ASSERT_TRUE(viewer.Started());
        bool shown = false;
        {
            DisplayOverride display(server.Name());
            xdriver::XDriver look;
            ASSERT_NE(look.Dpy(), nullptr);
            shown = look.WaitForWindow(c.title, kAppearMs, true, static_cast<long>(viewer.Pid())) != 0;
        }
        server.KillNow();
        int status = 0;
        std::string output;
        const bool ended = viewer.Finish(&status, &output);
        ASSERT_TRUE(shown) << "the window never showed; output: " << output;
        ExpectEndedByItself(ended, status, output);
        EXPECT_NE(output.find("the connection to the X server was lost"), std::string::npos) << output;
    }
}

// ---- a window destroyed by another client -------------------------------------------------

// Another client destroys the rendering window (as `xdotool windowclose` does): the viewer ends as
// after a close, with status 0, whether it was drawing or waiting without the focus. The same when
// only the window's GL surface (the child window the picture is drawn in) is destroyed: nothing
// could be drawn any more, and the viewer says why it closed instead of failing every frame.
TEST_F(FaultsTest, MainWindowDestroyedByAnotherClientEndsTheProgram) {
    struct Case {
        const char* what;
        bool surfaceOnly;
        bool focused;
    };
    for (const Case& c : {Case{"while drawing", false, true}, Case{"while inactive", false, false},
                          Case{"its GL surface while drawing", true, true}}) {
        SCOPED_TRACE(c.what);
        viewer.Reset();
        Window frame = StartToFrame(1, true);
        ASSERT_NE(frame, 0u);
        CaptureDrawn(frame);
        if (!c.focused) {
            // Focus leaves the program: it stops drawing and waits for messages.
            XSetInputFocus(x.Dpy(), PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync(x.Dpy(), False);
            ASSERT_TRUE(xdriver::WaitUntil([&] { return !x.HasFocus(frame); }, kAppearMs));
        }
        Window target = frame;
        if (c.surfaceOnly) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            ASSERT_TRUE(XQueryTree(x.Dpy(), frame, &root, &parent, &children, &count));
            ASSERT_EQ(count, 1u) << "the frame has no GL surface child";
            target = children[0];
            XFree(children);
        }
        XDestroyWindow(x.Dpy(), target);
        XSync(x.Dpy(), False);
        int code = ExpectExit();
        EXPECT_EQ(code, 0) << "output: " << viewer.Output();
        if (c.surfaceOnly) {
            EXPECT_NE(viewer.Output().find("GL surface"), std::string::npos) << "output: " << viewer.Output();
        }
        for (Window w : x.TitledWindows()) {
            EXPECT_NE(x.WindowPid(w), viewer.Pid()) << "a window of the viewer is left: " << x.Title(w);
        }
    }
}

// ---- the picture follows the window -------------------------------------------------------

// Points of the quad grid whose colour family is known: near the four corners of the cells of
// the middle rows, in the cells' own frame (before their common turn).
struct GridPoint {
    int a, d;
    double u, v;
    Family expected;
};
std::vector<GridPoint> GridPoints() {
    std::vector<GridPoint> points;
    for (int a = -3; a <= 2; ++a) {
        for (int d = -3; d <= 3; ++d) {
            points.push_back({a, d, 0.3, 0.3, Family::Red});
            points.push_back({a, d, 1.7, 0.3, Family::Green});
            points.push_back({a, d, 1.7, 1.7, Family::Blue});
            points.push_back({a, d, 0.3, 1.7, Family::White});
        }
    }
    return points;
}

// How well a picture fits the quad grid drawn with a viewport and aspect of width x height, at
// the best turn of the cells (searched over the whole circle): matched of checked points.
struct GridFit {
    double angle = 0;
    int checked = 0;
    int matched = 0;
};
GridFit FitQuadGrid(const Image& img, int width, int height) {
    View view;
    view.width = width;
    view.height = height;
    const std::vector<GridPoint> points = GridPoints();
    GridFit best;
    for (int step = 0; step < 1440; ++step) {
        double angle = step * 0.25, t = angle * M_PI / 180.0;
        GridFit fit;
        fit.angle = angle;
        for (const GridPoint& g : points) {
            double qx = g.a + g.u, qy = g.d + g.v;
            Vec3 world{2.0 * g.a + std::cos(t) * qx - std::sin(t) * qy,
                       2.0 * g.d + std::sin(t) * qx + std::cos(t) * qy, -5.0};
            ScreenPoint p = Project(view, world);
            if (!p.visible || p.x < 4 || p.y < 4 || p.x > img.width - 5 || p.y > img.height - 5) continue;
            ++fit.checked;
            if (Classify(img.At(static_cast<int>(p.x), static_cast<int>(p.y))) == g.expected) ++fit.matched;
        }
        if (fit.checked > 0 && (best.checked == 0 || fit.matched * best.checked > best.matched * fit.checked)) {
            best = fit;
        }
    }
    return best;
}

// Resizes the window and waits until it shows the quad grid drawn over its whole w x h client
// area (a frame of the old viewport may still be on screen for a moment); the last picture and
// its fit.
bool ResizeAndWaitForTheGridToFit(xdriver::XDriver& x, Window frame, int w, int h, Image* pShown, GridFit* pFit) {
    XResizeWindow(x.Dpy(), frame, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(x.Dpy(), False);
    return xdriver::WaitUntil(
        [&] {
            *pShown = x.Capture(frame);
            if (pShown->width != w || pShown->height != h) return false;
            *pFit = FitQuadGrid(*pShown, w, h);
            return pFit->checked > 60 && pFit->matched * 100 >= pFit->checked * 95;
        },
        kAppearMs, 50);
}

// Resized (larger, smaller, of another shape, and back), the window shows the quad grid drawn
// over its whole client area with the client's aspect: the viewport and the projection follow
// the window instead of staying at the first 1024x768.
TEST_F(FaultsTest, PictureFollowsTheWindowSize) {
    Window frame = StartToFrame(4, true);
    ASSERT_NE(frame, 0u);
    Image start = CaptureDrawn(frame);
    ASSERT_EQ(start.width, 1024);
    ASSERT_EQ(start.height, 768);
    struct Size {
        int w, h;
    };
    // The window starts at (128, 128) on the 1280x1024 screen: the larger sizes still fit on it.
    for (Size size : {Size{1100, 825}, Size{640, 480}, Size{1100, 560}, Size{1024, 768}}) {
        std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(name);
        Image after;
        GridFit fit;
        const bool fits = ResizeAndWaitForTheGridToFit(x, frame, size.w, size.h, &after, &fit);
        Shot(after, name);
        EXPECT_TRUE(fits) << "the picture does not fill the " << name << " window: best turn " << fit.angle
                          << " degrees matched " << fit.matched << " of " << fit.checked << " grid points";
    }
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0);
}

// Another client (no window manager stops it) makes the window far larger than the screen, up
// to the largest size X carries: the viewer goes on drawing, over at least the part of the
// window the screen shows, instead of asking the GL driver for a surface of gigabytes; made
// small again, the picture fits the window as before.
TEST_F(FaultsTest, WindowMadeFarLargerThanTheScreenKeepsDrawing) {
    Window frame = StartToFrame(4, true);
    ASSERT_NE(frame, 0u);
    Image start = CaptureDrawn(frame);
    xdriver::Rect at;
    ASSERT_TRUE(x.Geometry(frame, &at));
    const int screenWidth = DisplayWidth(x.Dpy(), DefaultScreen(x.Dpy()));
    const int screenHeight = DisplayHeight(x.Dpy(), DefaultScreen(x.Dpy()));
    // The largest viewport: the screen's size, or the window's first size when that is larger.
    const int viewWidth = std::max(screenWidth, start.width);
    const int viewHeight = std::max(screenHeight, start.height);
    // The part of the window on the screen.
    const xdriver::Rect visible{at.x, at.y, screenWidth - at.x, screenHeight - at.y};
    for (int side : {32767, 20000}) {
        SCOPED_TRACE(side);
        XResizeWindow(x.Dpy(), frame, static_cast<unsigned>(side), static_cast<unsigned>(side));
        XSync(x.Dpy(), False);
        // The viewport stays within the screen's size: the screen shows the grid drawn for a
        // viewport of the screen's size (a frame of the old viewport may still show for a moment).
        Image shown;
        GridFit fit;
        bool fits = xdriver::WaitUntil(
            [&] {
                if (!viewer.Running()) return true;
                shown = x.CaptureRect(visible);
                if (shown.Empty()) return false;
                fit = FitQuadGrid(shown, viewWidth, viewHeight);
                return fit.checked > 60 && fit.matched * 100 >= fit.checked * 95;
            },
            kAppearMs, 50);
        ASSERT_TRUE(viewer.Running()) << "the viewer ended; output: " << viewer.Output();
        Shot(shown, "huge-" + std::to_string(side));
        EXPECT_TRUE(fits) << "the screen does not show the grid of a screen-sized viewport: best turn "
                          << fit.angle << " degrees matched " << fit.matched << " of " << fit.checked;
    }
    Image after;
    GridFit fit;
    EXPECT_TRUE(ResizeAndWaitForTheGridToFit(x, frame, 1024, 768, &after, &fit))
        << "the picture does not fill the window made small again";
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0) << "output: " << viewer.Output();
}

// ---- a full run under the leak checker ----------------------------------------------------

// Sets an environment variable while the object lives (the viewer inherits it).
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_bHadOld = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (m_bHadOld) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string m_name;
    bool m_bHadOld = false;
    std::string m_old;
};

// The leaks of a LeakSanitizer report that the project's own code made: those whose allocation
// stack has a frame in the source tree among its first frames after the allocator (deeper
// frames of ours only call into a library that keeps its own memory, such as the GL driver),
// and those made inside GLU, whose objects (quadrics) only the project's calls create.
// NOTE: the fast unwinder stops in libraries built without frame pointers, so a GLU allocation
// shows no caller; the slow one makes the driver's start-up too slow to run.
std::vector<std::string> ProjectLeaks(const std::string& output, const std::string& sourceDir) {
    std::vector<std::string> leaks;
    size_t pos = 0;
    for (;;) {
        size_t start = output.find(" leak of ", pos);
        if (start == std::string::npos) break;
        size_t lineStart = output.rfind('\n', start);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        size_t end = output.find("\n\n", start);
        if (end == std::string::npos) end = output.size();
        std::string block = output.substr(lineStart, end - lineStart);
        pos = end;
        int counted = 0;
        bool ours = false;
        size_t line = 0;
        while ((line = block.find("\n    #", line)) != std::string::npos) {
            ++line;
            size_t eol = block.find('\n', line);
            std::string frame = block.substr(line, eol == std::string::npos ? std::string::npos : eol - line);
            bool allocator = frame.find("libasan") != std::string::npos ||
                             frame.find("asan_") != std::string::npos ||
                             frame.find(" in malloc") != std::string::npos ||
                             frame.find(" in calloc") != std::string::npos ||
                             frame.find(" in realloc") != std::string::npos ||
                             frame.find(" in operator new") != std::string::npos;
            if (allocator) continue;
            if (++counted > 3) break;
            if (frame.find(sourceDir) != std::string::npos || frame.find("libGLU.so") != std::string::npos) {
                ours = true;
            }
        }
        if (ours) leaks.push_back(block);
    }
    return leaks;
}

// A short full run of the model scene (start-up, drags, wheel, the bound keys, the right button,
// Esc) of the viewer built with the sanitizers ends with status 0, and the leak checker finds
// nothing that the project's code allocated: the model, its arrays and the sphere cache are
// freed when the window goes. Runs on the viewer built with the sanitizers that
// E2E_SANITIZED_VIEWER names (tools/run-tests.sh names build-asan's).
TEST_F(FaultsTest, FullRunUnderTheLeakCheckerLeaksNothingOfItsOwn) {
    const char* sanitized = std::getenv("E2E_SANITIZED_VIEWER");
    if (!sanitized || !*sanitized) {
        GTEST_SKIP() << "E2E_SANITIZED_VIEWER names no viewer built with the sanitizers; the "
                        "leak-check step of tools/run-tests.sh sets it";
    }
    viewerBinary = sanitized;
    // The exit status stays the program's own; the report is read from the output.
    EnvOverride asan("ASAN_OPTIONS", "detect_leaks=1:halt_on_error=1");
    EnvOverride lsan("LSAN_OPTIONS", "exitcode=0:report_objects=0");
    xdriver::ViewerProcess::Options options;
    options.copyDemo = true;
    Window frame = StartToFrame(4, false, options);
    ASSERT_NE(frame, 0u);
    CaptureDrawn(frame);
    x.MoveIn(frame, 500, 400);
    x.ButtonDown(1);
    for (int i = 1; i <= 10; ++i) x.MoveIn(frame, 500 + 8 * i, 400 + 3 * i);
    x.ButtonUp(1);
    for (int i = 0; i < 3; ++i) x.Wheel(i % 2 == 0);
    x.Click(3);
    for (unsigned long key : {XK_Left, XK_Right, XK_Up, XK_Down, XK_Prior, XK_Next, XK_space}) x.Key(key);
    x.Click(3);
    std::string title;
    ASSERT_TRUE(x.WaitForTitle(frame, [](const std::string& t) { return t.find("Eye") != std::string::npos; },
                               kAppearMs, &title))
        << "the title never showed the status line: " << title;
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(60000), 0) << viewer.Output();
    std::string sourceDir = VIEWER_DEMO_DIR;
    sourceDir = sourceDir.substr(0, sourceDir.rfind('/') + 1);
    std::vector<std::string> leaks = ProjectLeaks(viewer.Output(), sourceDir);
    for (const std::string& leak : leaks) ADD_FAILURE() << "a leak of the project's own code:\n" << leak;
    EXPECT_EQ(viewer.Output().find("ERROR: AddressSanitizer"), std::string::npos) << viewer.Output();
}

// ---- no usable font -----------------------------------------------------------------------

// With a fontconfig configuration that offers no font, the dialog's radio and button labels and
// the question box's text and buttons still show text (X core fonts), so Yes and No can be told
// apart; standard error says which font was used.
TEST_F(FaultsTest, BoxesShowTextWithoutAnyFontconfigFont) {
    Wrapper wrapper("FONTCONFIG_FILE=\"$DIR/fonts.conf\"", "", {{"fonts.conf", kEmptyFontConfig}});
    ASSERT_FALSE(wrapper.Path().empty());
    ASSERT_TRUE(viewer.Start(wrapper.Path(), VIEWER_DEMO_DIR, {})) << viewer.Error();

    Window dlg = WaitDialog();
    ASSERT_NE(dlg, 0u) << "output: " << viewer.Output();
    std::vector<xdriver::Control> controls = ControlsOf(x, dlg, 5);
    // The dialog is drawn once each radio label and the OK label show.
    Image img = CaptureBox(x, dlg, [&](const Image& i) {
        for (const xdriver::Control& c : controls) {
            if (c.focused) continue;
            if (c.id >= 1004 && c.id <= 1007 &&
                CountTextPixels(i, c.x + 16, c.y, c.x + c.width, c.y + c.height) < kMinTextPixels)
                return false;
            if (c.id == 1008 && ButtonLabelPixels(i, c) < kMinTextPixels) return false;
        }
        return true;
    });
    Shot(img, "dialog");
    int checked = 0;
    for (const xdriver::Control& c : controls) {
        if (c.focused) continue;  // a focus frame could pass for text
        if (c.id >= 1004 && c.id <= 1007) {
            // A radio button: its label right of the circle (at most 13 pixels wide).
            int n = CountTextPixels(img, c.x + 16, c.y, c.x + c.width, c.y + c.height);
            EXPECT_GE(n, kMinTextPixels) << "radio \"" << c.text << "\" shows no label";
            ++checked;
        } else if (c.id == 1008) {
            ExpectButtonLabel(img, c, "the OK button");
            ++checked;
        }
    }
    EXPECT_GE(checked, 4) << "the dialog's labels were not found";

    ClickSamples(dlg, 4);
    ClickOk(dlg);
    Window box = WaitMessageBox(kQuestionTitle);
    ASSERT_NE(box, 0u);
    std::vector<xdriver::Control> buttons = ControlsOf(x, box, 2);
    ASSERT_EQ(buttons.size(), 2u);
    Image boxImg = CaptureBox(x, box, MessageBoxDrawn(buttons));
    Shot(boxImg, "question");
    ExpectMessageText(boxImg, buttons);
    for (const xdriver::Control& b : buttons) {
        if (!b.focused) ExpectButtonLabel(boxImg, b, "the question's button");
    }
    ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
    x.Key(XK_Return);
    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);
    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0);
    EXPECT_NE(viewer.Output().find("X core font"), std::string::npos)
        << "standard error does not say which font was used: " << viewer.Output();
}

// ---- an 8-bit screen ----------------------------------------------------------------------

// On an 8-bit PseudoColor screen (where no GL format exists) the error box is readable: its text
// and its OK label are dark glyphs on the light face, not bars of solid colour.
TEST_F(EightBitTest, ErrorBoxIsReadable) {
    StartViewer();
    Window box = WaitMessageBox("ERROR");
    ASSERT_NE(box, 0u) << "output: " << viewer.Output();
    std::vector<xdriver::Control> buttons = ControlsOf(x, box, 1);
    ASSERT_EQ(buttons.size(), 1u);
    Image img = CaptureBox(x, box, MessageBoxDrawn(buttons));
    Shot(img, "error");
    ExpectMessageText(img, buttons);
    ExpectButtonLabel(img, buttons.front(), "the OK button");
    // The button's face around its label is light too.
    const xdriver::Control& ok = buttons.front();
    int face = CountFacePixels(img, ok.x + 5, ok.y + 5, ok.x + ok.width - 5, ok.y + ok.height - 5);
    EXPECT_GT(face, (ok.width - 10) * (ok.height - 10) / 2) << "the OK label sits on a dark bar";
    ASSERT_TRUE(x.WaitForKeys(box, kAppearMs));
    x.Key(XK_Return);
    EXPECT_NE(ExpectExit(), 0);
}

}  // namespace
}  // namespace e2e
