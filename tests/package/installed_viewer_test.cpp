// An installed viewer started as its desktop entry says: the Exec line run in the Path folder,
// as a desktop's menu starts it. The sample-count dialog, the scene question and the rendering
// window appear with the installed icon, and the model scene shows the demo model in its room.
//
// Run by tests/package/package-test.sh with DISPLAY set and
//   MSAAVIEWER_DESKTOP_FILE  the installed desktop entry,
//   MSAAVIEWER_ICON_DIR      the installed hicolor theme folder,
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_common.h"
#include "package_common.h"
#include "support/writer3ds.h"

namespace {

using e2e::Rgb;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The value of a key of the [Desktop Entry] group; empty when absent.
std::string DesktopValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
        if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// The command line of an Exec value: blank-separated words (the entry quotes none), %f replaced
// by the file or dropped when there is none, %% by %.
std::vector<std::string> ExpandExec(const std::string& exec, const std::string& file) {
    std::vector<std::string> argv;
    std::istringstream words(exec);
    std::string w;
    while (words >> w) {
        if (w == "%f") {
            if (!file.empty()) argv.push_back(file);
            continue;
        }
        std::string out;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') ++i;
            out += w[i];
        }
        argv.push_back(out);
    }
    return argv;
}

class InstalledViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << "needs an X server with XTEST: " << x.Error();
        desktop = Env("MSAAVIEWER_DESKTOP_FILE");
        ASSERT_FALSE(desktop.empty()) << "MSAAVIEWER_DESKTOP_FILE is not set";
        std::string error;
        icon = package::WindowIconFromPngs(Env("MSAAVIEWER_ICON_DIR"), &error);
        ASSERT_FALSE(icon.empty()) << error;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (HasFailure()) {
            std::ifstream in(log);
            std::printf("viewer output:\n%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        }
        if (!log.empty()) unlink(log.c_str());
    }

    // Starts Exec (with %f expanded) in the Path folder, output into a log file.
    void StartAsTheMenuDoes(const std::string& file) {
        std::string exec = DesktopValue(desktop, "Exec");
        std::string path = DesktopValue(desktop, "Path");
        ASSERT_FALSE(exec.empty()) << "the desktop entry has no Exec";
        ASSERT_FALSE(path.empty()) << "the desktop entry has no Path";
        std::vector<std::string> args = ExpandExec(exec, file);
        ASSERT_FALSE(args.empty());
        char tmpl[] = "/tmp/msaaviewer-installed.XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        log = tmpl;
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(path.c_str()) != 0) _exit(126);
            int in = open("/dev/null", O_RDONLY);
            if (in >= 0) dup2(in, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fd);
    }

    // The centre of a control of a dialog, from the control list the layer publishes.
    bool ControlCentre(Window w, int id, int* cx, int* cy) {
        for (const xdriver::Control& c : x.Controls(w)) {
            if (c.id == id) {
                *cx = c.x + c.width / 2;
                *cy = c.y + c.height / 2;
                return true;
            }
        }
        return false;
    }

    // 4X and OK in the dialog, No (the model scene) in the question when it is asked; the
    // rendering window.
    Window StartModelScene(bool question = true) {
        Window dialog = x.WaitForWindow(e2e::kDialogTitle, e2e::kAppearMs, false, pid);
        EXPECT_NE(dialog, 0u) << "the sample-count dialog did not appear";
        if (!dialog) return 0;
        package::ExpectTopLevelProperties(x, dialog, pid, icon, true, "the sample-count dialog");
        int cx = 0, cy = 0;
        EXPECT_TRUE(ControlCentre(dialog, 1005, &cx, &cy)) << "the dialog lists no 4X control";
        x.ClickIn(dialog, cx, cy);
        EXPECT_TRUE(ControlCentre(dialog, 1008, &cx, &cy)) << "the dialog lists no OK button";
        x.ClickIn(dialog, cx, cy);
        if (!question) return WaitFrame();

        Window questionBox = x.WaitForWindow(e2e::kQuestionTitle, e2e::kAppearMs, false, pid);
        EXPECT_NE(questionBox, 0u) << "the scene question did not appear";
        if (!questionBox) return 0;
        package::ExpectTopLevelProperties(x, questionBox, pid, icon, true, "the scene question");
        EXPECT_TRUE(x.WaitForFocus(questionBox, e2e::kAppearMs)) << "the question did not get the focus";
        x.Key(XK_Tab);
        x.Key(XK_Return);
        return WaitFrame();
    }

    Window WaitFrame() {
        Window frame = x.WaitForWindow(e2e::kFrameTitle, e2e::kAppearMs, false, pid);
        EXPECT_NE(frame, 0u) << "the rendering window did not appear";
        if (frame) package::ExpectTopLevelProperties(x, frame, pid, icon, false, "the rendering window");
        return frame;
    }

    // Waits until the window shows the model scene: its lit walls where the camera puts them
    // and, at the centre of the room, a model in front of the back wall.
    // centreHue < 0: any model that hides the back wall; otherwise a model of that hue.
    void ExpectModelScene(Window frame, double centreHue = -1) {
        struct WallPoint {
            const char* wall;
            e2e::Vec3 p;
            double hue;
        };
        const WallPoint walls[] = {
            {"back wall", {-12, 12, -25}, 300}, {"back wall", {12, 12, -25}, 300},
            {"floor", {0, -15, -12}, 0},        {"left wall", {-20, 2, -18}, 0},
            {"right wall", {20, 2, -18}, 240},
        };
        e2e::View v = e2e::ModelSceneView();
        std::string last;
        xdriver::Image img;
        bool seen = xdriver::WaitUntil(
            [&] {
                img = x.Capture(frame);
                if (img.Empty()) return false;
                for (const WallPoint& w : walls) {
                    e2e::ScreenPoint s = e2e::Project(v, w.p);
                    Rgb c = e2e::MedianPatch(img, static_cast<int>(s.x), static_cast<int>(s.y), 4);
                    if (!e2e::HueNear(c, w.hue, 30)) {
                        last = std::string(w.wall) + " shows rgb(" + std::to_string(c.r) + "," +
                               std::to_string(c.g) + "," + std::to_string(c.b) + ")";
                        return false;
                    }
                }
                // The model sits at the origin: there the back wall's magenta must be hidden.
                e2e::ScreenPoint o = e2e::Project(v, {0, 0, 0});
                Rgb c = e2e::MedianPatch(img, static_cast<int>(o.x), static_cast<int>(o.y), 2);
                bool model = centreHue < 0 ? !e2e::HueNear(c, 300, 30) : e2e::HueNear(c, centreHue, 30);
                if (!model || e2e::Intensity(c) < 20) {
                    last = "no model at the centre: rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                           std::to_string(c.b) + ")";
                    return false;
                }
                return true;
            },
            e2e::kAppearMs, 50);
        EXPECT_TRUE(seen) << "the window does not show the demo model scene: " << last;
        if (!seen && !img.Empty()) img.SavePng(xdriver::ShotsDir() + "/installed-viewer-model-scene.png");
    }

    // Waits until the window shows the colours of the installed demo model's own: its crate's
    // violet and rose sides and its teal spikes, each in a few hundred pixels around the centre
    // (the room and the spheres have none of them).
    void ExpectDemoColours(Window frame) {
        struct Paint {
            const char* what;
            double hue;
            bool seen;
        };
        Paint paints[] = {{"violet", 266, false}, {"rose", 333, false}, {"teal", 186, false}};
        xdriver::Image img;
        xdriver::WaitUntil(
            [&] {
                img = x.Capture(frame);
                if (img.Empty()) return false;
                bool all = true;
                for (Paint& p : paints) {
                    int n = 0;
                    for (int y = 384 - 190; y <= 384 + 190; ++y)
                        for (int x0 = 512 - 190; x0 <= 512 + 190; ++x0) {
                            const Rgb c = img.At(x0, y);
                            n += e2e::Chroma(c) >= 60 && e2e::HueNear(c, p.hue, 12);
                        }
                    p.seen = p.seen || n >= 300;
                    all = all && p.seen;
                }
                return all;
            },
            e2e::kAppearMs, 30);
        for (const Paint& p : paints) EXPECT_TRUE(p.seen) << "the demo model's " << p.what << " never showed";
    }

    // No message box of the viewer says the model could not be read.
    void ExpectNoModelError() {
        for (Window w : x.TitledWindows()) {
            if (x.WindowPid(w) != pid || !x.IsMapped(w)) continue;
            std::string title = x.Title(w);
            EXPECT_TRUE(title != "Error" && title != "Warning")
                << "the viewer says \"" << x.MessageText(w) << "\" (" << title << ")";
        }
    }

    // Esc ends the viewer with status 0.
    void ExpectCleanExit(Window frame) {
        ASSERT_TRUE(x.WaitForKeys(frame, e2e::kAppearMs)) << "the rendering window does not get the keys";
        x.Key(XK_Escape);
        int status = 0;
        bool ended = xdriver::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000, 20);
        ASSERT_TRUE(ended) << "the viewer did not end after Esc";
        pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    // A test process of its own: errors of windows that vanish while it looks are ignored.
    xdriver::XDriver x{xdriver::XDriver::Errors::IgnoreInThisProcess};
    std::string desktop;
    std::vector<long> icon;
    pid_t pid = -1;
    std::string log;
};

// A cube of 16 units centred at the origin, of one cyan material, written as a 3DS file.
w3ds::Bytes CyanCube() {
    std::vector<Vector3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 8.f : -8.f, i & 2 ? 8.f : -8.f, i & 4 ? 8.f : -8.f});
    const std::vector<std::array<uint16_t, 3>> faces = {
        {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5},
    };
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < faces.size(); ++i) all.push_back(i);
    return w3ds::SceneFile({
        w3ds::SimpleMaterial("cyan", 30, 200, 200),
        w3ds::Object("cube", {w3ds::Mesh({w3ds::VertexList(v),
                                          w3ds::FaceList(faces, {w3ds::FaceMaterial("cyan", all)})})}),
    });
}

TEST_F(InstalledViewerTest, FromTheMenuShowsTheDemoModelScene) {
    StartAsTheMenuDoes("");
    ASSERT_FALSE(HasFatalFailure());
    Window frame = StartModelScene();
    ASSERT_NE(frame, 0u);
    ExpectModelScene(frame);
    ExpectDemoColours(frame);
    ExpectNoModelError();
    ExpectCleanExit(frame);
}

// A file manager opening a model of another folder: Exec with %f standing for its path, run in
// the demo folder; the window shows that model, not the demo's.
TEST_F(InstalledViewerTest, OpensAModelOfAnotherFolderThroughPercentF) {
    char tmpl[] = "/tmp/msaaviewer-open.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = std::string(tmpl) + "/My Models";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string model = dir + "/Cyan Cube.3ds";
    ASSERT_TRUE(w3ds::WriteFile(model, CyanCube()));
    StartAsTheMenuDoes(model);
    ASSERT_FALSE(HasFatalFailure());
    Window frame = StartModelScene(false);
    if (frame) {
        ExpectModelScene(frame, 180);
        ExpectNoModelError();
        ExpectCleanExit(frame);
    }
    unlink(model.c_str());
    rmdir(dir.c_str());
    rmdir(tmpl);
    ASSERT_NE(frame, 0u);
}

}  // namespace
