// Shared pieces of the end-to-end tests: the fixture that runs the viewer and walks it through
// its start-up as a person would, the camera projection that tells where scene points land on
// screen, and colour and edge measures on captured pictures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "xdriver.h"

namespace e2e {

using xdriver::Image;
using xdriver::Rgb;

// Window titles and texts as X shows them (UTF-8).
extern const char* const kDialogTitle;    // the sample-count dialog, titled with its prompt
extern const char* const kQuestionTitle;  // the scene question
extern const char* const kQuestionText;
extern const char* const kFrameTitle;     // the rendering window before any mouse move

// Deadline for a window or picture to appear (llvmpipe under load can be slow).
constexpr int kAppearMs = 30000;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
double Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalized(Vec3 a);

// The viewer's projection: gluPerspective(45, 1024/768, 0.1f, 100) and gluLookAt, viewport
// 1024x768 at the window's lower left.
struct View {
    Vec3 eye{0, 5, 10};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};
    double fovyDeg = 45.0;
    double zNear = 0.10000000149011612;
    double zFar = 100.0;
    int width = 1024;
    int height = 768;
};

// Where a world point lands in window pixels (x right, y down from the top-left corner).
struct ScreenPoint {
    double x = 0, y = 0;
    double eyeDepth = 0;  // distance in front of the eye along the view axis
    bool visible = false; // in front of the near plane and inside the viewport
};
ScreenPoint Project(const View& v, Vec3 p);
// The pixel radius of a sphere of radius r at world point p.
double ProjectedRadius(const View& v, Vec3 p, double r);

// What the title's status line says (the viewer writes it after a mouse move).
struct StatusLine {
    bool ok = false;  // false when the title is not a status line
    Vec3 eye;
    Vec3 lookAt;
    std::string mode;  // the light-target text
    int fps = -1;
};
// Parses "Talvex - 3D图形学 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  光源目标绑定:%s   FPS:%d".
StatusLine ParseStatusLine(const std::string& title);

// The look-at point of the camera set up at eye (in the plane x = 0) looking at the origin, after
// a drag of (dx, dy) pixels at the rotate speed 0.16f: the yaw grows by dx x 0.16f x K and the
// pitch falls by dy x 0.16f x K (K = 3.1415926 / 360); the distance stays.
Vec3 LookAtAfterDrag(Vec3 eye, int dx, int dy);

// The model scene's camera: eye (0, 5, 25) looking at the origin.
View ModelSceneView();
// The light's set-up position, where the marker sphere is drawn.
constexpr double kLightX = 0.5, kLightY = 5.0, kLightZ = 23.0;
// Centres of the two orbiting spheres after n frames (phases A = 0.006 n, B = 0.008 n).
Vec3 FirstSphereAt(int n);
Vec3 SecondSphereAt(int n);
constexpr double kFirstSphereRadius = 0.6, kSecondSphereRadius = 0.8;
// Lit hues of the spheres' colours (0.1, 0.84, 0.53) and (0.56, 0.84, 0.13).
constexpr double kFirstSphereHue = 155.0, kSecondSphereHue = 83.0;

// Colour families of the quad grid's corners.
enum class Family { Black, Red, Green, Blue, White, Other };
Family Classify(Rgb c);
const char* FamilyName(Family f);
int Intensity(Rgb c);
// Hue in degrees (0 red, 120 green, 240 blue); -1 for greys.
double Hue(Rgb c);
// Saturation-like spread: max channel minus min channel.
int Chroma(Rgb c);
// The difference of two hues in degrees (0 to 180).
double HueDistance(double a, double b);
// True when c is coloured (not grey) with a hue within tol degrees of hue.
bool HueNear(Rgb c, double hue, double tol);
// The channel-wise median of the (2r+1)^2 pixels around (x, y).
Rgb MedianPatch(const Image& img, int x, int y, int r);
// Euclidean distance of two colours.
double ColourDistance(Rgb a, Rgb b);
// Pure, unlit green as the light marker and its line are drawn (with some edge blending).
bool IsMarkerGreen(Rgb c);

// Edge measure: along every row, each step from background black into a shape whose next pixels
// are smooth interior is one transition; it is partial when the first pixel is clearly darker
// than the interior next to it, as a pixel only partly covered by the shape is when samples
// resolve. Steps out of a shape are counted the same way from the other side.
struct EdgeStats {
    int transitions = 0;
    int partial = 0;
    double Fraction() const { return transitions ? static_cast<double>(partial) / transitions : 0.0; }
};
EdgeStats MeasureEdges(const Image& img);

// The words of the "modes: ..." line of the viewer's --list-formats output (none without it).
std::vector<std::string> ListedModes(const std::string& listFormatsOutput);

// Writes into dir/3DS the model scene of a box wearing a checker of one-texel squares
// (check.bmp, 128 x 128), seen from afar: multisampling takes one texel per pixel, sample
// shading one per sample.
void WriteCheckerScene(const std::string& dir);

// Fixture: an X connection, the viewer process and helpers for its start-up.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the viewer in a fresh working directory.
    void StartViewer(const xdriver::ViewerProcess::Options& options = {});
    // The program that StartViewer starts: this build's viewer unless a test names another.
    std::string viewerBinary = VIEWER_BINARY;
    // Waits for the sample-count dialog.
    Window WaitDialog();
    // The centre of a control of template 103, from its dialog units, in dialog pixels.
    void ControlCentre(Window dialog, int id, int* x, int* y);
    // Clicks the radio of the sample count (1, 2, 4, 8 or 16).
    void ClickSamples(Window dialog, int samples);
    void ClickOk(Window dialog);
    // Waits for a message box with this caption; fails the test when none appears.
    Window WaitMessageBox(const char* caption);
    // Answers the scene question by keyboard: Enter on the focused Yes, or Tab to No and Enter.
    void AnswerQuestion(bool yes);
    // Waits for the rendering window and for its first drawn picture.
    Window WaitFrame();
    // Start-up through the dialog (samples by click, OK); false (the test failed) when it does not
    // show.
    bool StartThroughDialog(int samples, const xdriver::ViewerProcess::Options& options = {});
    // Start-up through the dialog (samples by click, OK) and the question up to the first picture.
    Window StartToFrame(int samples, bool quadGrid, const xdriver::ViewerProcess::Options& options = {});
    // Waits for the titled window of the program with this process id, for its keyboard and for
    // its first drawn picture; 0 (the test failed, with what stdErr gives) when it does not
    // appear within the deadline.
    Window WaitProgramWindow(long pid, const std::function<std::string()>& stdErr);
    // A capture that is not all black (the scene has been drawn), within the deadline.
    Image CaptureDrawn(Window frame);
    // A capture of a frame drawn after the one in before: the first that differs from it.
    Image CaptureNewFrame(Window frame, const Image& before);
    // Waits for the viewer to end; fails when it does not within the deadline; the exit code.
    int ExpectExit(int timeoutMs = 20000);
    // Saves a picture for looking at later (named after the test).
    void Shot(const Image& img, const std::string& name);

    // A process of its own: errors of the viewer's windows vanishing under a look are ignored.
    xdriver::XDriver x{xdriver::XDriver::Errors::IgnoreInThisProcess};
    xdriver::ViewerProcess viewer;
};

}  // namespace e2e
