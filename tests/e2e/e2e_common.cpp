// Shared pieces of the end-to-end tests (see e2e_common.h).
#include "e2e_common.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "../unit/picture_test_images.h"
#include "support/writer3ds.h"

#ifndef VIEWER_BINARY
#error "VIEWER_BINARY must name the viewer program"
#endif
#ifndef VIEWER_DEMO_DIR
#error "VIEWER_DEMO_DIR must name the demo folder"
#endif

namespace {

// Tests run side by side need an X display each (its keyboard focus and pointer are the test's).
// When the run offers several (E2E_DISPLAYS=":71 :72 ...", E2E_LOCK_DIR a folder for their
// locks), each test takes one that no other test holds: a lock on a file of the display's, held
// while the test runs and closed on exec, so the programs it starts do not keep it. The test and
// every program it starts then use that display. Set before main, so before any connection.
[[maybe_unused]] const bool g_bDisplayClaimed = [] {
    // Without both variables the function leaves DISPLAY as it is, and the test uses the display
    // it was started with.
    const char* pszList = std::getenv("E2E_DISPLAYS");
    const char* pszLockDir = std::getenv("E2E_LOCK_DIR");
    if (!pszList || !pszLockDir) return false;
    std::vector<std::string> displays;
    std::istringstream words(pszList);
    for (std::string word; words >> word;) displays.push_back(word);
    if (displays.empty()) return false;
    // As many tests run at once as there are displays: one is free as soon as a test has ended.
    for (int round = 0; round < 3000; ++round) {
        // Displays are tried in list order in each round, so the first one whose lock can be had
        // wins.
        for (const std::string& display : displays) {
            std::string name = display;
            // The display name becomes part of a file name: ":71" gives "display_71.lock", and
            // "host:0.1" gives "displayhost_0_1.lock".
            for (char& c : name)
                if (c == ':' || c == '/' || c == '.') c = '_';
            const int fd = open((std::string(pszLockDir) + "/display" + name + ".lock").c_str(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            // Held for the life of the process: the descriptor is never closed.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return setenv("DISPLAY", display.c_str(), 1) == 0;
            // Another process holds this lock. Closing here keeps the repeated rounds from using
            // up the descriptors.
            close(fd);
        }
        // 3000 rounds of 20 ms make a wait of about a minute.
        usleep(20000);
    }
    // No lock came free in that time: the first display is used without holding its lock.
    return setenv("DISPLAY", displays.front().c_str(), 1) == 0;
}();

}  // namespace

namespace e2e {

const char* const kDialogTitle = "选择采样参数";
const char* const kQuestionTitle = "RederTest Selection";
// AnswerQuestion compares the box's text with this for equality, so the two blanks in the middle
// count as well.
const char* const kQuestionText = "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)";
const char* const kFrameTitle = "MFC OpenGL";

Vec3 operator+(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero.
Vec3 Normalized(Vec3 a) {
    double n = std::sqrt(Dot(a, a));
    return n > 0 ? a * (1.0 / n) : a;
}

// Follows gluPerspective and gluLookAt by hand: the point is split along the camera's axes,
// divided by its depth and scaled to pixels. A point at or before the near plane returns early
// with only eyeDepth set, so callers must look at visible or eyeDepth before using x and y.
ScreenPoint Project(const View& v, Vec3 p) {
    // gluLookAt's frame: forward f, side s = f x up, true up u = s x f.
    Vec3 f = Normalized(v.target - v.eye);
    // When the view direction is parallel to up, the cross product is zero, Normalized leaves it
    // so, and every point in front lands in the middle of the picture.
    Vec3 s = Normalized(Cross(f, v.up));
    Vec3 u = Cross(s, f);
    Vec3 d = p - v.eye;
    double xe = Dot(s, d), ye = Dot(u, d), depth = Dot(f, d);
    // fovyDeg is the full vertical angle in degrees. Dividing by 360 rather than 180 takes its
    // half in the same step as the change to radians.
    double focal = 1.0 / std::tan(v.fovyDeg * M_PI / 360.0);
    double aspect = static_cast<double>(v.width) / v.height;
    ScreenPoint sp;
    sp.eyeDepth = depth;
    if (depth <= v.zNear) return sp;
    double ndcX = focal / aspect * xe / depth;
    double ndcY = focal * ye / depth;
    sp.x = (ndcX + 1.0) * 0.5 * v.width;
    // OpenGL counts rows from the bottom, the captured image from the top: ndcY = 1 gives row 0
    // and ndcY = -1 gives v.height.
    sp.y = v.height - (ndcY + 1.0) * 0.5 * v.height;
    sp.visible = sp.x >= 0 && sp.y >= 0 && sp.x < v.width && sp.y < v.height && depth < v.zFar;
    return sp;
}

// The size in pixels of a length r held at the depth of p. It leaves out the stretching of a
// sphere away from the view axis, so it is an approximation there.
double ProjectedRadius(const View& v, Vec3 p, double r) {
    ScreenPoint sp = Project(v, p);
    if (sp.eyeDepth <= 0) return 0;
    double focal = 1.0 / std::tan(v.fovyDeg * M_PI / 360.0);
    return r / sp.eyeDepth * focal * 0.5 * v.height;
}

// The whole title must match, with exactly three decimals, two blanks before the mode text and
// three before FPS. A title with "nan" or "inf", or with anything after the frame rate, therefore
// returns with ok not set to true, which callers check first.
StatusLine ParseStatusLine(const std::string& title) {
    static const std::regex re(
        "^Talvex - 3D图形学 Eye:x:(-?[0-9]+\\.[0-9]{3}), y:(-?[0-9]+\\.[0-9]{3}), z:(-?[0-9]+\\.[0-9]{3}), "
        "Lookat:(-?[0-9]+\\.[0-9]{3}), (-?[0-9]+\\.[0-9]{3}), (-?[0-9]+\\.[0-9]{3})  "
        "光源目标绑定:([^ ]+)   FPS:(-?[0-9]+)$");
    StatusLine s;
    std::smatch m;
    if (!std::regex_match(title, m, re)) return s;
    auto number = [&](int i) { return std::atof(m[i].str().c_str()); };
    s.eye = Vec3{number(1), number(2), number(3)};
    s.lookAt = Vec3{number(4), number(5), number(6)};
    s.mode = m[7].str();
    s.fps = std::atoi(m[8].str().c_str());
    s.ok = true;
    return s;
}

// Computes the look-at point after a drag of (dx, dy) pixels, for a camera that looked at the
// origin before it. Yaw starts at 0, facing -z, so the eye must have x = 0 and z > 0, and must not
// be the origin. From (0, 5, 25), a drag of 100 pixels gives a yaw of 100 x 0.16 x K = 0.1396 and
// the point (3.479, 0, 0.243). The distance from eye to look-at point stays d.
Vec3 LookAtAfterDrag(Vec3 eye, int dx, int dy) {
    const double K = 3.1415926 / 360.0;
    // The float literal is widened, so its single-precision rounding stays in the result.
    const double speed = static_cast<double>(0.16f);
    const double d = std::sqrt(Dot(eye, eye));
    double yaw = dx * speed * K;
    // The starting pitch is the one that points from the eye to the origin: for (0, 5, 25) it is
    // asin(-5 / 25.495), about -0.197.
    double pitch = std::asin(-eye.y / d) - dy * speed * K;
    Vec3 dir{std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
    return eye + dir * d;
}

View ModelSceneView() {
    View v;
    v.eye = Vec3{0, 5, 25};
    return v;
}

// The sphere's centre after n steps. The angles are added up in float, step by step, because n *
// 0.006f would round differently and drift away from a running sum as n grows. n = 0 gives (-3, 0,
// 17).
Vec3 FirstSphereAt(int n) {
    float a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        a += 0.006f;
        b += 0.008f;
    }
    return Vec3{-3.0, 4.0 * std::sin(a), 2.0 * std::cos(b) + 15.0};
}

// Uses the same stepwise float sums as FirstSphereAt; n = 0 gives (4, 2, 10).
Vec3 SecondSphereAt(int n) {
    float a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        a += 0.006f;
        b += 0.008f;
    }
    return Vec3{1.8 * std::sin(a) + 4.0, 4.0 * std::cos(b) - 2.0, 2.0 * std::sin(a) + 10.0};
}

// Hues lie on a circle: 350 and 10 are 340 apart by subtraction but 20 by the shorter way round.
double HueDistance(double a, double b) {
    double d = std::fabs(a - b);
    return d > 180 ? 360 - d : d;
}

// The chroma floor of 20 keeps out near greys, whose hue swings widely when a channel changes by a
// few levels.
bool HueNear(Rgb c, double hue, double tol) {
    double h = Hue(c);
    return h >= 0 && Chroma(c) >= 20 && HueDistance(h, hue) <= tol;
}

// Takes the median of each channel on its own, so a few stray pixels do not shift the result,
// though it may be a colour that no single pixel has. Pixels outside the image are skipped; a
// patch wholly outside returns a default Rgb.
Rgb MedianPatch(const Image& img, int x, int y, int r) {
    std::vector<int> rs, gs, bs;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (!img.Contains(x + dx, y + dy)) continue;
            Rgb c = img.At(x + dx, y + dy);
            rs.push_back(c.r);
            gs.push_back(c.g);
            bs.push_back(c.b);
        }
    }
    if (rs.empty()) return Rgb{};
    auto med = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return Rgb{med(rs), med(gs), med(bs)};
}

double ColourDistance(Rgb a, Rgb b) {
    double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Green must lead both other channels by more than 100: (40, 150, 40) passes, (60, 150, 40) does
// not.
bool IsMarkerGreen(Rgb c) { return c.g >= 150 && c.g > c.r + 100 && c.g > c.b + 100; }

int Intensity(Rgb c) { return c.r + c.g + c.b; }

int Chroma(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Returns degrees from 0 up to 360, or -1 when the channels lie less than 8 apart and the colour
// counts as grey.
double Hue(Rgb c) {
    int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    if (mx - mn < 8) return -1;
    double d = mx - mn, h;
    if (mx == c.r) {
        // Adding 6 before fmod keeps reds that lean to blue from going negative: (200, 0, 50)
        // gives -0.25 + 6 = 5.75, which is 345 degrees.
        h = 60.0 * std::fmod((c.g - c.b) / d + 6.0, 6.0);
    } else if (mx == c.g) {
        h = 60.0 * ((c.b - c.r) / d + 2.0);
    } else {
        h = 60.0 * ((c.r - c.g) / d + 4.0);
    }
    return h;
}

// The order of the tests matters: (255, 160, 160) meets the conditions for white and for red, and
// is White because that test comes first. A dark colour such as (120, 0, 0) reaches no threshold
// and is Other.
Family Classify(Rgb c) {
    if (Intensity(c) < 24) return Family::Black;
    if (c.r > 150 && c.g > 150 && c.b > 150) return Family::White;
    if (c.r > 140 && c.r > c.g + 60 && c.r > c.b + 60) return Family::Red;
    if (c.g > 110 && c.g > c.r + 40 && c.g > c.b + 40) return Family::Green;
    if (c.b > 110 && c.b > c.r + 40 && c.b > c.g + 40) return Family::Blue;
    return Family::Other;
}

const char* FamilyName(Family f) {
    switch (f) {
        case Family::Black: return "black";
        case Family::Red: return "red";
        case Family::Green: return "green";
        case Family::Blue: return "blue";
        case Family::White: return "white";
        default: return "other";
    }
}

// Counts the left and right borders between black and a shape along each row, and how many have a
// pixel of in-between brightness, as multisampling leaves there. The intensities 0, 0, 150, 300,
// 300 make one transition, and a partial one, since 150 is below four fifths of 300. With 300 in
// the middle it would be a transition only. Shapes too narrow to have two interior pixels beside
// the border are not counted.
EdgeStats MeasureEdges(const Image& img) {
    EdgeStats st;
    const int kBlack = 12, kInterior = 90;
    // The two interior pixels may differ by at most an eighth of the nearer one, so that a shading
    // gradient is not taken for a blended border: 300 beside 270 passes, 300 beside 260 does not.
    auto smooth = [](int a, int b) { return std::abs(a - b) * 8 <= a; };
    for (int y = 0; y < img.height; ++y) {
        for (int x = 2; x + 2 < img.width; ++x) {
            int i = Intensity(img.At(x, y));
            if (i <= kBlack) continue;
            int l1 = Intensity(img.At(x - 1, y)), l2 = Intensity(img.At(x - 2, y));
            int r1 = Intensity(img.At(x + 1, y)), r2 = Intensity(img.At(x + 2, y));
            // Into a shape from the left.
            if (l1 <= kBlack && r1 >= kInterior && r2 >= kInterior && smooth(r1, r2)) {
                ++st.transitions;
                if (i * 5 < r1 * 4) ++st.partial;
            }
            // Out of a shape to the right.
            if (r1 <= kBlack && l1 >= kInterior && l2 >= kInterior && smooth(l1, l2)) {
                ++st.transitions;
                if (i * 5 < l1 * 4) ++st.partial;
            }
        }
    }
    return st;
}

// ---------------------------------------------------------------------------------------------
// ViewerTest

void ViewerTest::SetUp() {
    ASSERT_TRUE(x.Ok()) << "the end-to-end tests need an X server with XTEST: " << x.Error();
}

// GoogleTest runs this after a failed SetUp or test body too, so the viewer is ended in those
// cases as well.
void ViewerTest::TearDown() {
    if (HasFailure()) {
        std::printf("viewer working directory: %s\nviewer output:\n%s\n", viewer.WorkDir().c_str(),
                    viewer.Output().c_str());
    }
    viewer.Kill();
}

// A failed ASSERT leaves only this method, so callers must check HasFatalFailure before they go
// on.
void ViewerTest::StartViewer(const xdriver::ViewerProcess::Options& options) {
    ASSERT_TRUE(viewer.Start(viewerBinary, VIEWER_DEMO_DIR, options)) << viewer.Error();
}

// Uses EXPECT because ASSERT cannot return a value; on failure the result is 0 and the caller has
// to stop by itself.
Window ViewerTest::WaitDialog() {
    Window dlg = x.WaitForWindow(kDialogTitle, kAppearMs, false, viewer.Pid());
    EXPECT_NE(dlg, 0u) << "the sample-count dialog did not appear";
    return dlg;
}

// Gives the centre of a control relative to the dialog, or (0, 0) when the id is in neither the
// layer's list nor the template.
void ViewerTest::ControlCentre(Window dialog, int id, int* px, int* py) {
    // Template 103: the dialog is 98 x 168 dialog units; control rectangles by id.
    struct Item {
        int id, x, y, cx, cy;
    };
    static const Item kItems[] = {
        {1003, 39, 29, 36, 17}, {1004, 39, 49, 35, 17}, {1005, 39, 68, 36, 17},
        {1006, 39, 90, 31, 17}, {1007, 39, 111, 38, 17}, {1008, 30, 135, 40, 14},
    };
    *px = *py = 0;
    // The layer lists its controls' rectangles; without that list, scale the template.
    for (const xdriver::Control& c : x.Controls(dialog)) {
        if (c.id == id) {
            *px = c.x + c.width / 2;
            *py = c.y + c.height / 2;
            return;
        }
    }
    xdriver::Rect r;
    if (!x.Geometry(dialog, &r)) return;
    // For id 1008 in a dialog 196 pixels wide, the centre is (30 + 40 / 2) * 196 / 98 = 100.
    for (const Item& it : kItems) {
        if (it.id != id) continue;
        // Controls and the dialog are scaled by the same dialog base units.
        *px = static_cast<int>((it.x + it.cx / 2.0) * r.width / 98.0);
        *py = static_cast<int>((it.y + it.cy / 2.0) * r.height / 168.0);
    }
}

// Any count other than 1, 2, 4 or 8 selects the control 1007.
void ViewerTest::ClickSamples(Window dialog, int samples) {
    int id = samples == 1 ? 1003 : samples == 2 ? 1004 : samples == 4 ? 1005 : samples == 8 ? 1006 : 1007;
    int cx = 0, cy = 0;
    ControlCentre(dialog, id, &cx, &cy);
    x.ClickIn(dialog, cx, cy);
}

void ViewerTest::ClickOk(Window dialog) {
    int cx = 0, cy = 0;
    ControlCentre(dialog, 1008, &cx, &cy);
    x.ClickIn(dialog, cx, cy);
}

Window ViewerTest::WaitMessageBox(const char* caption) {
    Window box = x.WaitForWindow(caption, kAppearMs, false, viewer.Pid());
    EXPECT_NE(box, 0u) << "no message box with the caption \"" << caption << "\" appeared";
    return box;
}

void ViewerTest::AnswerQuestion(bool yes) {
    Window box = WaitMessageBox(kQuestionTitle);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(x.MessageText(box), kQuestionText);
    // Keys go to the window that has the focus, so Tab and Return sent earlier could miss the box.
    ASSERT_TRUE(x.WaitForFocus(box, kAppearMs)) << "the question box did not get the keyboard focus";
    // Return presses the button that has the focus; Tab first moves it from Yes to No.
    if (!yes) x.Key(XK_Tab);
    x.Key(XK_Return);
}

Window ViewerTest::WaitFrame() {
    Window frame = x.WaitForWindow(kFrameTitle, kAppearMs, false, viewer.Pid());
    EXPECT_NE(frame, 0u) << "the rendering window did not appear";
    return frame;
}

bool ViewerTest::StartThroughDialog(int samples, const xdriver::ViewerProcess::Options& options) {
    StartViewer(options);
    if (HasFatalFailure()) return false;
    Window dlg = WaitDialog();
    if (!dlg) return false;
    ClickSamples(dlg, samples);
    ClickOk(dlg);
    return true;
}

// Returns 0 as soon as one step fails, so tests check the window before using it. The window may
// still be empty at this point; CaptureDrawn waits for the picture.
Window ViewerTest::StartToFrame(int samples, bool quadGrid, const xdriver::ViewerProcess::Options& options) {
    if (!StartThroughDialog(samples, options)) return 0;
    AnswerQuestion(quadGrid);
    if (HasFatalFailure()) return 0;
    return WaitFrame();
}

Image ViewerTest::CaptureDrawn(Window frame) {
    Image img;
    bool drawn = xdriver::WaitUntil(
        [&] {
            img = x.Capture(frame);
            if (img.Empty()) return false;
            // Looks at every 97th pixel to keep the polling quick. The step is a multiple of 3, so
            // i stays on a red byte, and as 97 does not divide a width such as 1024, the columns
            // looked at shift from row to row.
            for (size_t i = 0; i < img.rgb.size(); i += 3 * 97) {
                if (img.rgb[i] + img.rgb[i + 1] + img.rgb[i + 2] > 30) return true;
            }
            return false;
        },
        kAppearMs, 5);
    EXPECT_TRUE(drawn) << "the window showed no picture";
    return img;
}

// Waits for a capture in which at least one channel of one pixel differs from before by more than
// 20. A capture of another size is passed over, which also keeps the index within before.rgb.
Image ViewerTest::CaptureNewFrame(Window frame, const Image& before) {
    Image img;
    bool drawn = xdriver::WaitUntil(
        [&] {
            img = x.Capture(frame);
            if (img.Empty() || img.width != before.width || img.height != before.height) return false;
            for (size_t i = 0; i < img.rgb.size(); ++i) {
                if (std::abs(img.rgb[i] - before.rgb[i]) > 20) return true;
            }
            return false;
        },
        kAppearMs, 5);
    EXPECT_TRUE(drawn) << "no new frame was drawn";
    return img;
}

int ViewerTest::ExpectExit(int timeoutMs) {
    int code = -1;
    EXPECT_TRUE(viewer.WaitExit(timeoutMs, &code)) << "the viewer did not end";
    return code;
}

// Must be called while a test runs, since GoogleTest has no current test info otherwise.
// Parameterized tests have slashes in their names, which would be read as folders and so become
// underscores.
void ViewerTest::Shot(const Image& img, const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = std::string(info->test_suite_name()) + "." + info->name() + "-" + name;
    std::replace(base.begin(), base.end(), '/', '_');
    img.SavePng(xdriver::ShotsDir() + "/" + base + ".png");
}

// Finds the "modes:" line only when a line break stands before and after it, and splits it at
// commas: "a, b" gives "a" and "b". Without such a line the list is empty.
std::vector<std::string> ListedModes(const std::string& listFormatsOutput) {
    std::vector<std::string> words;
    std::smatch m;
    static const std::regex re(R"(\nmodes: ([^\n]*)\n)");
    if (!std::regex_search(listFormatsOutput, m, re)) return words;
    std::stringstream in(m[1].str());
    std::string w;
    while (std::getline(in, w, ',')) {
        w.erase(0, w.find_first_not_of(' '));
        words.push_back(w);
    }
    return words;
}

// Writes a scene of one box, 10 units wide, with the same texture on all six sides. Its texels
// alternate between black and white in both directions, the finest pattern a texture can hold.
void WriteCheckerScene(const std::string& dir) {
    w3ds::BoxOptions box;
    box.half = 5.0f;
    box.sideMaterials = std::vector<std::string>(6, "CHECKER");
    const w3ds::Bytes file = w3ds::SceneFile(
        {w3ds::SimpleMaterial("CHECKER", 255, 255, 255, "check.bmp"), w3ds::BoxObject("box", box)});
    const testimg::Bytes bmp = testimg::MakeBmp(128, 128, testimg::Pattern(128, 128, [](int x, int y, unsigned char* p) {
        p[0] = p[1] = p[2] = ((x + y) & 1) ? 255 : 0;
    }));
    std::filesystem::create_directories(dir + "/3DS");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next one is written.
    std::ofstream(dir + "/3DS/SCENE.3ds", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                   static_cast<std::streamsize>(file.size()));
    std::ofstream(dir + "/3DS/check.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                                   static_cast<std::streamsize>(bmp.size()));
}

// stdErr is called only when the wait fails, so the message holds the program's output up to that
// moment. When several mapped windows belong to pid, the last one listed is taken.
Window ViewerTest::WaitProgramWindow(long pid, const std::function<std::string()>& stdErr) {
    Window w = 0;
    EXPECT_TRUE(xdriver::WaitUntil([&] {
        for (Window t : x.TitledWindows())
            if (x.IsMapped(t) && x.WindowPid(t) == pid) w = t;
        return w != 0;
    }, kAppearMs)) << stdErr();
    if (!w) return 0;
    EXPECT_TRUE(x.WaitForKeys(w, kAppearMs));
    CaptureDrawn(w);
    return w;
}

}  // namespace e2e
