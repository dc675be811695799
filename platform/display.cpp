// The process's one X connection, the X error trap and the layer's one reporting path.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform_internal.h"

namespace {

Display* g_display = nullptr;
bool g_openTried = false;
int g_screen = 0;

bool g_trapActive = false;
int g_trapError = 0;

// Handles X protocol errors: recorded while a trap is active, reported otherwise.
int HandleXError(Display* dpy, XErrorEvent* event) {
    if (g_trapActive) {
        if (g_trapError == 0) g_trapError = event->error_code;
        return 0;
    }
    char text[256] = {0};
    XGetErrorText(dpy, event->error_code, text, sizeof text - 1);
    char line[400];
    std::snprintf(line, sizeof line, "%s (request %d.%d, resource 0x%lx)", text,
                  static_cast<int>(event->request_code), static_cast<int>(event->minor_code),
                  static_cast<unsigned long>(event->resourceid));
    ReportPlatformError("X protocol error", line);
    return 0;
}

// Handles the loss of the X connection: reports it; Xlib then ends the process.
// NOTE: Xlib exits as soon as this handler returns; nothing can continue once the connection is
// gone, so the best we can do is leave a line explaining why the program stopped.
int HandleXIOError(Display*) {
    ReportPlatformError("X connection", "the connection to the X server was lost; exiting");
    std::fflush(stderr);
    return 0;
}

// True when the server has closed the connection (or the connection was shut down): a peek at
// the socket sees its end. Only calls that are safe in a signal handler.
bool ConnectionGone(int fd) {
    if (fd < 0) return false;
    char byte;
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

int g_connectionFd = -1;

// A segmentation fault after the X server went away ends the program as a lost connection does.
// NOTE: Mesa's GLX talks to the server through XCB and follows the null reply of a request whose
// server has gone, so a server that dies during a GLX call crashes the driver instead of reaching
// the I/O error handler. With the connection alive the fault is a real crash: the previous
// handling (the default, or a sanitizer's report) comes back and the faulting instruction runs
// again under it.
struct sigaction g_previousFaultAction {};

void HandleFaultAfterServerLoss(int) {
    int saved = errno;
    if (ConnectionGone(g_connectionFd)) {
        static const char line[] = "msaaviewer: X connection: the connection to the X server was lost; exiting\n";
        ssize_t written = write(2, line, sizeof line - 1);
        (void)written;
        _exit(1);
    }
    sigaction(SIGSEGV, &g_previousFaultAction, nullptr);
    errno = saved;
}

void InstallFaultGuard(int fd) {
    g_connectionFd = fd;
    struct sigaction action {};
    action.sa_handler = HandleFaultAfterServerLoss;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_previousFaultAction);
}

}  // namespace

// Writes one line about a failure of the layer to standard error.
void ReportPlatformError(const char* where, const char* what) {
    std::fprintf(stderr, "%s: %s: %s\n", AfxGetAppName(), where ? where : "platform", what ? what : "");
}

// Opens the display on first use; later calls return the same connection (or null).
Display* PlatformDisplay() {
    if (g_openTried) return g_display;
    g_openTried = true;
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleXIOError);
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        const char* name = std::getenv("DISPLAY");
        char line[300];
        std::snprintf(line, sizeof line, "cannot open display \"%s\"", name ? name : "");
        ReportPlatformError("X connection", line);
        return nullptr;
    }
    g_screen = DefaultScreen(g_display);
    InstallFaultGuard(ConnectionNumber(g_display));
    // NOTE: without detectable auto-repeat X sends a KeyRelease before every repeated KeyPress;
    // with it, a held key gives repeated presses only, which become repeated key-down messages.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(g_display, True, &supported);
    return g_display;
}

// Makes one round trip to the server, so that a connection lost since the last request ends the
// program through the I/O error handler now, before a start-up step hands the connection to GLX.
// NOTE: Mesa's GLX talks to the server through XCB and does not check for a lost connection: a
// server gone during its requests makes it follow a null reply and crash, where Xlib would have
// called our handler. A check before each GLX step narrows that window to the step itself.
void PlatformCheckConnection() {
    if (g_display) XSync(g_display, False);
}

// The default screen of the connection.
int PlatformScreen() {
    PlatformDisplay();
    return g_screen;
}

// Starts recording X protocol errors instead of reporting them.
void BeginErrorTrap() {
    Display* dpy = PlatformDisplay();
    // NOTE: errors of earlier requests still in flight must not land in this trap.
    if (dpy) XSync(dpy, False);
    g_trapError = 0;
    g_trapActive = true;
}

// Waits for the trapped requests to be processed and returns the first error code (0 for none).
int EndErrorTrap() {
    Display* dpy = PlatformDisplay();
    if (dpy) XSync(dpy, False);
    g_trapActive = false;
    int code = g_trapError;
    g_trapError = 0;
    return code;
}
