// The GL part of the platform layer under a real X server: device contexts, pixel formats, the
// window's GL surface, contexts, the WGL extension functions and what a swap puts on the screen.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/offscreen_gl.h"
#include "frame/MainFrame.h"
#include "multisample/Multisample.h"
#include "platform/pixel_format.h"
#include "platform/platform_internal.h"
#include "platform/wingl.h"
#include "gl_window.h"

namespace {

using gltest::AttachContext;
using gltest::CloseGLWindow;
using gltest::DispatchAvailable;
using gltest::GLWindow;

// Runs the platform layer's window, pixel format and context calls against a live X server and
// checks them from two sides: the layer's own answers, and what a second X connection sees. A
// typical test opens a frame with CreateFrame, lets AttachContext give it a format and a current
// context, and ends with CloseGLWindow. Format numbers are 1-based positions in
// ScreenFBConfigRecords, so a number from QueryFormats can go straight into OpenGLWindow. That
// query needs a current context, which is why several tests open a probe window first and the
// window under test second.
const int kWidth = 320;
const int kHeight = 240;

// A frame with its own DC class style, placed at the screen origin, that notes left clicks.
class GLFrame : public CFrameWnd {
public:
    // Static, so the message map entry and the tests reach it without a frame pointer. Entries
    // pile up across frames until SetUp clears them; each is a raw lParam with x in the low 16
    // bits and y in the high 16.
    static std::vector<LPARAM> s_clicks;

    // The base class runs first, so the position, size, style and class set below are the ones
    // that last.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        cs.x = 0;
        cs.y = 0;
        cs.cx = kWidth;
        cs.cy = kHeight;
        cs.style = WS_OVERLAPPEDWINDOW;
        // CS_OWNDC asks for one private DC per window; SetPixelFormatTakesOneValidNumberPerWindow
        // relies on a second GetDC giving the same one.
        cs.lpszClass = AfxRegisterWndClass(CS_OWNDC | CS_HREDRAW | CS_VREDRAW,
                                           LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
std::vector<LPARAM> GLFrame::s_clicks;

// The click is noted and then still handed to the default handling, so recording it does not
// swallow the message.
BEGIN_MESSAGE_MAP(GLFrame, CFrameWnd)
    AFX_ENTRY(WM_LBUTTONDOWN, GLFrame::s_clicks.push_back(lParam); return pThis->Default();)
END_MESSAGE_MAP()

// A second connection that looks at the windows as another client (the user's screen) would.
Display* Viewer() {
    // Opened on the first call and kept for the rest of the run. A failed open is not retried: it
    // stays null, and SetUp stops the test on it.
    static Display* dpy = XOpenDisplay(nullptr);
    return dpy;
}

// Runs the queue until the condition holds or two seconds have passed.
bool PumpUntil(const std::function<bool()>& condition) {
    // The steady clock keeps the limit at two seconds even when the system time is changed
    // meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        // Makes the server finish what the viewer connection has asked for, such as a resize or a
        // fake click, before the layer's queue is emptied. False keeps the viewer's own events
        // queued.
        XSync(Viewer(), False);
        DispatchAvailable();
        // Tested before the deadline, so a condition that already holds succeeds at once, and one
        // that comes true during a slow last round still counts.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(2000);
    }
}

bool Viewable(Window xwin) {
    XWindowAttributes attrs{};
    // The window may already be gone, and Xlib's default handler ends the process on such an
    // error. The query waits for its reply, so an error arrives while the trap is still set.
    BeginErrorTrap();
    Status ok = XGetWindowAttributes(Viewer(), xwin, &attrs);
    int error = EndErrorTrap();
    // IsViewable asks for more than a mapped window: all its ancestors must be mapped too.
    return ok && error == 0 && attrs.map_state == IsViewable;
}

// Only the handle is returned; code that needs the frame object gets it back with
// CWnd::FromHandle. A null handle passes through AttachContext as a GLWindow without a context, so
// callers need to check only rc.
HWND CreateFrame() {
    GLFrame* frame = new GLFrame;
    if (!frame->Create(nullptr, "gl test")) return nullptr;  // a failed frame deletes itself
    return frame->m_hWnd;
}

// The frame window's own descriptor (32 colour bits, as the frame asks for).
PIXELFORMATDESCRIPTOR ViewerDescriptor() { return FrameDescriptor(32); }

// Makes a frame with the given format (0: ChoosePixelFormat's) and its context current.
GLWindow OpenGLWindow(int format = 0) { return AttachContext(CreateFrame(), format); }

// The viewer's multisample query: the formats wglChoosePixelFormatARB returns for a sample count.
bool QueryFormats(HDC dc, int samples, std::vector<int>* formats) {
    // The lookup gives null while no context is current, so this function then returns false.
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        wglGetProcAddress("wglChoosePixelFormatARB"));
    if (!choose) return false;
    const auto attribs = MultisampleAttributes(samples);
    // An empty list of float attributes: the zero pair is its end mark.
    const float floats[] = {0, 0};
    int found[20];
    // A start value above the capacity of found. Should the call succeed without writing the
    // count, 1234 fails the check against 20 and no unset entries are copied.
    UINT count = 1234;
    if (!choose(dc, attribs.data(), floats, 20, found, &count)) return false;
    if (count > 20) return false;
    // Replaces what the caller had in the vector. Finding nothing is still a success: the result
    // is true and the vector is empty.
    formats->assign(found, found + count);
    return true;
}

// Lines of the layer's error reports in a stretch of standard error.
int ErrorReports(const std::string& err) {
    int n = 0;
    // The search resumes one character after the last hit, so the same prefix is not found twice.
    for (size_t p = err.find("msaaviewer:"); p != std::string::npos; p = err.find("msaaviewer:", p + 1))
        ++n;
    return n;
}

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(PlatformDisplay(), nullptr) << "these tests need an X display (DISPLAY)";
        ASSERT_NE(Viewer(), nullptr);
        // Empties the queue of what an earlier test left before the clicks are cleared; a late
        // click is thus recorded first and then dropped.
        DispatchAvailable();
        GLFrame::s_clicks.clear();
    }
    // Also runs when a failed ASSERT leaves a test before its CloseGLWindow, so the next test does
    // not start with this one's context current.
    void TearDown() override {
        wglMakeCurrent(nullptr, nullptr);
        DispatchAvailable();
    }
};

TEST_F(GLContextTest, MultisampleQueryFindsOnlyTheFourSampleFormatsHere) {
    GLWindow probe = OpenGLWindow();
    ASSERT_NE(probe.rc, nullptr);
    auto extensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
        wglGetProcAddress("wglGetExtensionsStringARB"));
    ASSERT_NE(extensions, nullptr);
    // Compares the whole string, so a newly announced extension has to be added here too.
    EXPECT_STREQ(extensions(wglGetCurrentDC()),
                 "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample");

    const std::vector<FBConfigRecord>& records = ScreenFBConfigRecords();
    // The sample count is a minimum: requests for 1 and 2 are expected to find the four-sample
    // formats as well, while 8 and 16 ask for more than there is and must come back empty.
    const struct {
        int samples;
        bool expectFormats;
    } cases[] = {{1, true}, {2, true}, {4, true}, {8, false}, {16, false}};
    for (const auto& c : cases) {
        // The -1 shows whether the vector was really replaced: with 8 samples an untouched vector
        // would not be empty and the check below would fail.
        std::vector<int> formats{-1};
        ASSERT_TRUE(QueryFormats(probe.dc, c.samples, &formats)) << c.samples;
        EXPECT_EQ(!formats.empty(), c.expectFormats) << c.samples << " samples";
        for (int f : formats) {
            // These two stop the test before a number out of range is used as an index.
            ASSERT_GE(f, 1);
            ASSERT_LE(f, static_cast<int>(records.size()));
            // Format numbers start at 1 and the records at 0, so format 1 is records[0].
            const FBConfigRecord& r = records[static_cast<size_t>(f - 1)];
            EXPECT_EQ(r.samples, 4) << "format " << f;
            EXPECT_TRUE(r.doubleBuffer && r.rgba && r.alphaBits >= 8 && r.depthBits >= 16 &&
                        r.redBits + r.greenBits + r.blueBits >= 24)
                << "format " << f;
        }
    }
    CloseGLWindow(probe);
}

// Positions of glXChooseFBConfig's result for a GLX attribute list, in its order.
std::vector<int> GlxOrder(const std::vector<int>& glxAttribs) {
    Display* dpy = PlatformDisplay();
    int count = 0;
    // The list has no length, so it must end with None, which the caller appends. The returned
    // array belongs to the caller and is released with XFree below.
    GLXFBConfig* configs = glXChooseFBConfig(dpy, PlatformScreen(), glxAttribs.data(), &count);
    std::vector<int> order;
    for (int i = 0; configs && i < count; ++i) {
        int id = 0;
        glXGetFBConfigAttrib(dpy, configs[i], GLX_FBCONFIG_ID, &id);
        // Config ids link the two sides. A config without a record adds nothing, which leaves this
        // list shorter and makes the comparison in the test fail.
        for (const FBConfigRecord& r : ScreenFBConfigRecords())
            if (r.id == id) order.push_back(r.position);
    }
    if (configs) XFree(configs);
    return order;
}

TEST_F(GLContextTest, MatchOrderIsTheOrderOfGlxChooseFBConfig) {
    // The same requests through GLX itself, mapped back to positions by config id. GLX treats
    // sample buffers as a minimum, so the lists name them only where exact and minimum agree.
    const std::vector<int> common = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_X_RENDERABLE, True, GLX_CONFIG_CAVEAT,
                                     GLX_NONE, GLX_DOUBLEBUFFER, True};
    const struct {
        const char* name;
        std::vector<int> wgl;
        std::vector<int> glx;
    } cases[] = {
        {"the viewer's query (its own list, 2 samples)",
         {},
         {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE,
          16, GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 2}},
        {"single- and multisample together",
         {WGL_COLOR_BITS_ARB, 24, WGL_DEPTH_BITS_ARB, 24},
         {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24}},
        {"stencil", {WGL_STENCIL_BITS_ARB, 8, WGL_ALPHA_BITS_ARB, 1},
         {GLX_STENCIL_SIZE, 8, GLX_ALPHA_SIZE, 1}},
    };
    for (const auto& c : cases) {
        // The GLX request is the common part, then the case's own part, then the None that ends
        // it.
        std::vector<int> glx = common;
        glx.insert(glx.end(), c.glx.begin(), c.glx.end());
        glx.push_back(None);
        // The WGL wording of the common GLX part: drawable to windows, full acceleration for the
        // missing caveat, and double buffered.
        std::vector<int> wgl = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_ACCELERATION_ARB,
                                WGL_FULL_ACCELERATION_ARB, WGL_DOUBLE_BUFFER_ARB, 1};
        wgl.insert(wgl.end(), c.wgl.begin(), c.wgl.end());
        // Attributes come in pairs, so the end mark is a pair of zeros.
        wgl.push_back(0);
        wgl.push_back(0);
        // An empty list stands for the program's own query, which replaces everything built above,
        // including the common part.
        if (c.wgl.empty()) {
            const auto query = MultisampleAttributes(2);
            wgl.assign(query.begin(), query.end());
        }
        std::vector<int> ours;
        ASSERT_TRUE(MatchPixelFormatAttributes(ScreenFBConfigRecords(), wgl.data(), nullptr, &ours));
        // Without this, two empty lists would count as agreement.
        EXPECT_FALSE(ours.empty()) << c.name;
        // Compares the order as well as the members, because callers such as the tests here take
        // the first format of the list.
        EXPECT_EQ(ours, GlxOrder(glx)) << c.name;
    }
}

TEST_F(GLContextTest, WindowsGetTheSampleCountOfTheirFormat) {
    GLWindow probe = OpenGLWindow();
    ASSERT_NE(probe.rc, nullptr);
    // The start values are ones the checks refuse: -1 is not the expected 0 samples, and 0 bits is
    // below both minimums. A query that fails and writes nothing therefore cannot pass.
    GLint samples = -1, sampleBuffers = -1, depth = 0, alpha = 0;
    GLboolean doubleBuffer = GL_FALSE;
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(sampleBuffers, 0);
    EXPECT_GE(depth, 16);
    EXPECT_GE(alpha, 1);
    EXPECT_TRUE(doubleBuffer);
    std::vector<int> formats;
    ASSERT_TRUE(QueryFormats(probe.dc, 4, &formats));
    ASSERT_FALSE(formats.empty());
    CloseGLWindow(probe);

    // A window keeps its first format, so the four-sample format needs a new window. The number
    // was fetched while the probe's context was current and stays usable after the probe is
    // closed.
    GLWindow shown = OpenGLWindow(formats[0]);
    ASSERT_NE(shown.rc, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), shown.rc);
    EXPECT_EQ(wglGetCurrentDC(), shown.dc);
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(sampleBuffers, 1);
    // OpenGL 1.1 entry points work in this context.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    CloseGLWindow(shown);
}

// Draws a white triangle with slanted edges on black, swaps, and reads the frame from the screen.
// Returns the number of grey (partly covered) pixels, or -1 when the picture is not the triangle.
int SwapAndCountEdgePixels(GLWindow& w) {
    GLFrame* frame = static_cast<GLFrame*>(CWnd::FromHandle(w.hwnd));
    frame->ShowWindow(SW_SHOW);
    // The drawing has to wait for this: XGetImage fails on a window that is not viewable.
    if (!PumpUntil([&] { return Viewable(w.hwnd->xwin); })) return -1;
    glViewport(0, 0, w.hwnd->clientWidth, w.hwnd->clientHeight);
    // With both matrices at identity the vertices are plain -1 to 1 coordinates: x = -0.8 lies a
    // tenth of the way across, at pixel 32 of a 320 pixel wide area.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Switched on for both kinds of window, so the format alone decides whether the edges are
    // smoothed.
    glEnable(GL_MULTISAMPLE);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    // None of the three edges is horizontal or vertical, so each of them cuts through pixels along
    // its length.
    glVertex2f(-0.8f, -0.8f);
    glVertex2f(0.8f, -0.55f);
    glVertex2f(-0.55f, 0.8f);
    glEnd();
    glDisable(GL_MULTISAMPLE);
    if (!SwapBuffers(w.dc)) return -1;
    // The swap goes out on the layer's connection and the picture is read on the viewer's.
    // Finishing GL and syncing first keeps the read from overtaking the swap.
    glFinish();
    XSync(PlatformDisplay(), False);
    int width = w.hwnd->clientWidth, height = w.hwnd->clientHeight;
    // Reads the frame's window and not glSurface, so the picture has to be where a user would see
    // it.
    XImage* image = XGetImage(Viewer(), w.hwnd->xwin, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int grey = 0;
    // X counts rows from the top, so two thirds down is the lower part of the GL picture. In a 320
    // by 240 area this is pixel (106, 160), about (-0.33, -0.34) in GL coordinates and well inside
    // the triangle; the point in the top right corner lies outside it.
    bool inside = (XGetPixel(image, width / 3, height * 2 / 3) & 0xffffff) == 0xffffff;
    bool outside = (XGetPixel(image, width - 3, 2) & 0xffffff) == 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // White on black gives equal channels, so the lowest byte is enough. Four samples can
            // cover a pixel by a quarter, a half or three quarters, roughly 64, 128 and 191, all
            // within these limits.
            unsigned long p = XGetPixel(image, x, y) & 0xff;
            if (p > 0x10 && p < 0xf0) ++grey;
        }
    }
    XDestroyImage(image);
    // The -1 keeps a missing picture apart from 0, which is the right answer for the single-sample
    // window.
    return inside && outside ? grey : -1;
}

TEST_F(GLContextTest, TheScreenShowsTheSwappedPictureAntialiasedOnlyWithSamples) {
    GLWindow probe = OpenGLWindow();
    ASSERT_NE(probe.rc, nullptr);
    std::vector<int> formats;
    ASSERT_TRUE(QueryFormats(probe.dc, 4, &formats));
    ASSERT_FALSE(formats.empty());
    // Drawn only after the format query, since closing the probe also takes away the context the
    // query needs.
    int hard = SwapAndCountEdgePixels(probe);
    CloseGLWindow(probe);

    GLWindow smooth = OpenGLWindow(formats[0]);
    ASSERT_NE(smooth.rc, nullptr);
    int soft = SwapAndCountEdgePixels(smooth);
    CloseGLWindow(smooth);

    EXPECT_EQ(hard, 0) << "single-sample window: hard edges only (-1: picture missing)";
    EXPECT_GT(soft, 100) << "four-sample window: grey edge pixels (-1: picture missing)";
}

TEST_F(GLContextTest, ClicksOnTheGLSurfaceReachTheFrame) {
    GLWindow w = OpenGLWindow();
    ASSERT_NE(w.rc, nullptr);
    CWnd::FromHandle(w.hwnd)->ShowWindow(SW_SHOW);
    // Both windows must be viewable, because the server gives a pointer event to a window that is
    // on the screen under the pointer.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(w.hwnd->xwin) && Viewable(w.hwnd->glSurface); }));
    Window child = 0;
    int rootX = 0, rootY = 0;
    // Fake motion takes root window coordinates, so the point (40, 30) of the frame is translated
    // first; the test then holds wherever the frame ended up.
    XTranslateCoordinates(Viewer(), w.hwnd->xwin, DefaultRootWindow(Viewer()), 40, 30, &rootX,
                          &rootY, &child);
    XTestFakeMotionEvent(Viewer(), -1, rootX, rootY, 0);
    XTestFakeButtonEvent(Viewer(), 1, True, 0);
    // The release keeps button 1 from staying down for the tests that follow.
    XTestFakeButtonEvent(Viewer(), 1, False, 0);
    XSync(Viewer(), False);
    ASSERT_TRUE(PumpUntil([] { return !GLFrame::s_clicks.empty(); }));
    // The point must arrive in the frame's own coordinates: 30 * 65536 + 40 = 1966120 splits back
    // into x = 40 and y = 30.
    EXPECT_EQ(GLFrame::s_clicks[0] & 0xffff, 40);
    EXPECT_EQ((GLFrame::s_clicks[0] >> 16) & 0xffff, 30);
    CloseGLWindow(w);
}

TEST_F(GLContextTest, TheSurfaceFollowsTheClientArea) {
    GLWindow w = OpenGLWindow();
    ASSERT_NE(w.rc, nullptr);
    Window surface = w.hwnd->glSurface;
    // Asks the server for the size, so the check does not rest on the layer's own record of it.
    auto surfaceSize = [&](unsigned* width, unsigned* height) {
        Window root;
        int x, y;
        unsigned border, depth;
        XGetGeometry(Viewer(), surface, &root, &x, &y, width, height, &border, &depth);
    };
    unsigned width = 0, height = 0;
    surfaceSize(&width, &height);
    EXPECT_EQ(static_cast<int>(width), w.hwnd->clientWidth);
    EXPECT_EQ(static_cast<int>(height), w.hwnd->clientHeight);
    // Another client (a user with a window manager) resizes the frame.
    XResizeWindow(Viewer(), w.hwnd->xwin, 200, 150);
    XSync(Viewer(), False);
    EXPECT_TRUE(PumpUntil([&] {
        // Refreshes the outer variables on every round, so a failure message shows the last size
        // seen.
        surfaceSize(&width, &height);
        return width == 200 && height == 150;
    })) << width << "x" << height;
    CloseGLWindow(w);
}

TEST_F(GLContextTest, SetPixelFormatTakesOneValidNumberPerWindow) {
    HWND hwnd = CreateFrame();
    ASSERT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(hwnd), dc) << "a window has one DC for its life";
    PIXELFORMATDESCRIPTOR pfd = ViewerDescriptor();
    const int count = static_cast<int>(ScreenFBConfigRecords().size());
    ASSERT_GT(count, 1);
    EXPECT_EQ(wglCreateContext(dc), nullptr) << "no format yet";
    // Valid numbers run from 1 to count; these are zero, a negative one and the first past the
    // end.
    for (int bad : {0, -1, count + 1}) EXPECT_FALSE(SetPixelFormat(dc, bad, &pfd)) << bad;
    // A refused number must leave the window without a surface; the first accepted one creates it
    // below.
    EXPECT_EQ(hwnd->glSurface, 0u);

    int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_GT(format, 0);
    ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
    EXPECT_NE(hwnd->glSurface, 0u);
    EXPECT_TRUE(SetPixelFormat(dc, format, &pfd)) << "the same format again";
    // Another number that is itself valid, which the check for more than one record guarantees.
    // The refusal is therefore about the window already having a format.
    int other = format == 1 ? 2 : 1;
    EXPECT_FALSE(SetPixelFormat(dc, other, &pfd));
    EXPECT_EQ(hwnd->pixelFormat, format);

    // The screen DC chooses but has no surface to set a format on.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen, dc);
    EXPECT_EQ(ChoosePixelFormat(screen, &pfd), format);
    EXPECT_FALSE(SetPixelFormat(screen, format, &pfd));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // No context was made here, so the window is destroyed directly; the dispatch after it drops
    // the quit message.
    DestroyWindow(hwnd);
    DispatchAvailable();
}

TEST_F(GLContextTest, ReleasingAfterTheWindowIsGoneSucceedsQuietly) {
    // Starts before the window exists, so error reports from its whole life are counted.
    testing::internal::CaptureStderr();
    GLWindow w = OpenGLWindow();
    ASSERT_NE(w.rc, nullptr);
    // Kept because the calls below must cope with a handle whose window is gone.
    HWND stale = w.hwnd;
    Window surface = w.hwnd->glSurface;
    // As at the viewer's shutdown: the window goes first, with its context still current.
    ASSERT_TRUE(DestroyWindow(w.hwnd));
    DispatchAvailable();
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "the surface's destruction released the context";
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(w.rc));
    EXPECT_FALSE(wglDeleteContext(w.rc)) << "already deleted";
    EXPECT_EQ(ReleaseDC(nullptr, w.dc), 1);
    EXPECT_EQ(ReleaseDC(stale, w.dc), 1);
    EXPECT_EQ(ReleaseDC(stale, w.dc), 1) << "releasing again";
    EXPECT_EQ(GetDC(stale), nullptr);
    EXPECT_FALSE(SwapBuffers(w.dc));
    EXPECT_FALSE(wglMakeCurrent(w.dc, w.rc));
    // X errors arrive late. Syncing before the capture ends brings reports caused by the calls
    // above into the captured text.
    XSync(PlatformDisplay(), False);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ErrorReports(err), 0) << err;
    XWindowAttributes attrs{};
    // Here an X error is the expected result: asking about a destroyed window must fail.
    BeginErrorTrap();
    XGetWindowAttributes(PlatformDisplay(), surface, &attrs);
    EXPECT_NE(EndErrorTrap(), 0) << "the surface window is destroyed";
}

TEST_F(GLContextTest, EntryPointsNeedACurrentContext) {
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    // With nothing current even a core name such as glBegin gives null.
    for (const char* name : {"wglGetExtensionsStringARB", "wglChoosePixelFormatARB", "glBegin"})
        EXPECT_EQ(wglGetProcAddress(name), nullptr) << name;

    GLWindow w = OpenGLWindow();
    ASSERT_NE(w.rc, nullptr);
    for (const char* name : {"wglGetExtensionsStringARB", "wglChoosePixelFormatARB",
                             "glActiveTextureARB"})
        EXPECT_NE(wglGetProcAddress(name), nullptr) << name;
    EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);
    // A second context on the same DC replaces the first as the current one.
    HGLRC second = wglCreateContext(w.dc);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(wglMakeCurrent(w.dc, second));
    EXPECT_EQ(wglGetCurrentContext(), second);
    EXPECT_TRUE(wglDeleteContext(second));
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "deleting the current context releases it";
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    // The first context still exists, though it is no longer current, and is deleted here with its
    // window.
    CloseGLWindow(w);
}

TEST_F(GLContextTest, OffscreenContextDrawsAndIsReportedCurrent) {
    wglMakeCurrent(nullptr, nullptr);
    // The second round shows that destroying the context leaves the layer able to create another.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(CreateOffscreenGLContext()) << round;
        EXPECT_NE(wglGetCurrentContext(), nullptr);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {0, 0, 0, 0};
        // Reads back from the context's own framebuffer, so no window is involved; the green clear
        // colour must come back as 0, 255, 0.
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        EXPECT_NE(texture, 0u);
        DestroyOffscreenGLContext();
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
}

}  // namespace
