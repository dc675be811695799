// The process's one X connection with the atoms it uses, the X error trap and the layer's one
// reporting path.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform_internal.h"

namespace {

// The connection record; its display opens on first use.
PlatformConnection g_x;

// Handles X protocol errors: recorded while a trap is active, reported otherwise.
int HandleXError(Display* dpy, XErrorEvent* event) {
    if (g_x.trapActive) {
        if (g_x.trapError == 0) g_x.trapError = event->error_code;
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

// A segmentation fault after the X server went away ends the program as a lost connection does.
// NOTE: Mesa's GLX talks to the server through XCB and follows the null reply of a request whose
// server has gone, so a server that dies during a GLX call crashes the driver instead of reaching
// the I/O error handler. With the connection alive the fault is a real crash: the previous
// handling (the default, or a sanitizer's report) comes back and the faulting instruction runs
// again under it.
struct FaultGuard {
    int connectionFd = -1;
    struct sigaction previousAction {};
    char line[256] = {0};  // made before the handler is installed: the handler may only write it
    size_t lineLength = 0;
};
FaultGuard g_faultGuard;

void HandleFaultAfterServerLoss(int) {
    int saved = errno;
    if (ConnectionGone(g_faultGuard.connectionFd)) {
        ssize_t written = write(2, g_faultGuard.line, g_faultGuard.lineLength);
        (void)written;
        _exit(1);
    }
    sigaction(SIGSEGV, &g_faultGuard.previousAction, nullptr);
    errno = saved;
}

void InstallFaultGuard(int fd) {
    g_faultGuard.connectionFd = fd;
    int length = std::snprintf(g_faultGuard.line, sizeof g_faultGuard.line,
                               "%s: X connection: the connection to the X server was lost; exiting\n",
                               AfxGetAppName());
    g_faultGuard.lineLength =
        length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof g_faultGuard.line - 1);
    struct sigaction action {};
    action.sa_handler = HandleFaultAfterServerLoss;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_faultGuard.previousAction);
}

// Interns every atom of the record in one round trip.
void InternAtoms(Display* dpy, PlatformAtoms* atoms) {
    const std::string controls = PlatformPropertyName("CONTROLS");
    const std::string text = PlatformPropertyName("TEXT");
    struct Entry {
        const char* name;
        Atom* atom;
    };
    const Entry entries[] = {
        {"UTF8_STRING", &atoms->utf8String},
        {"WM_PROTOCOLS", &atoms->wmProtocols},
        {"WM_DELETE_WINDOW", &atoms->wmDeleteWindow},
        {"_NET_WM_NAME", &atoms->netWmName},
        {"_NET_WM_PID", &atoms->netWmPid},
        {"_NET_WM_ICON", &atoms->netWmIcon},
        {"_NET_WM_WINDOW_TYPE", &atoms->netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &atoms->netWmWindowTypeDialog},
        {"_NET_WM_STATE", &atoms->netWmState},
        {"_NET_WM_STATE_MODAL", &atoms->netWmStateModal},
        {"_NET_SUPPORTING_WM_CHECK", &atoms->netSupportingWmCheck},
        {"_NET_ACTIVE_WINDOW", &atoms->netActiveWindow},
        {"_MOTIF_WM_HINTS", &atoms->motifWmHints},
        {controls.c_str(), &atoms->controlsProperty},
        {text.c_str(), &atoms->textProperty},
    };
    const int count = static_cast<int>(sizeof entries / sizeof entries[0]);
    char* names[count];
    Atom values[count];
    for (int i = 0; i < count; ++i) names[i] = const_cast<char*>(entries[i].name);
    if (!XInternAtoms(dpy, names, count, False, values)) {
        // NOTE: XInternAtoms reports failure when any one name fails; take them one by one then.
        for (int i = 0; i < count; ++i) values[i] = XInternAtom(dpy, names[i], False);
    }
    for (int i = 0; i < count; ++i) *entries[i].atom = values[i];
}

}  // namespace

// Writes one line about a failure of the layer to standard error.
void ReportPlatformError(const char* where, const char* what) {
    std::fprintf(stderr, "%s: %s: %s\n", AfxGetAppName(), where ? where : "platform", what ? what : "");
}

// The connection record; the first call opens the display, sets the error handlers, interns the
// atoms and makes the record context.
PlatformConnection& PlatformX() {
    if (g_x.openTried) return g_x;
    g_x.openTried = true;
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleXIOError);
    g_x.display = XOpenDisplay(nullptr);
    if (!g_x.display) {
        const char* name = std::getenv("DISPLAY");
        char line[300];
        std::snprintf(line, sizeof line, "cannot open display \"%s\"", name ? name : "");
        ReportPlatformError("X connection", line);
        return g_x;
    }
    g_x.screen = DefaultScreen(g_x.display);
    InstallFaultGuard(ConnectionNumber(g_x.display));
    InternAtoms(g_x.display, &g_x.atoms);
    g_x.recordContext = XUniqueContext();
    // NOTE: without detectable auto-repeat X sends a KeyRelease before every repeated KeyPress;
    // with it, a held key gives repeated presses only, which become repeated key-down messages.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(g_x.display, True, &supported);
    return g_x;
}

// Makes one round trip to the server, so that a connection lost since the last request ends the
// program through the I/O error handler now, before a start-up step hands the connection to GLX.
// NOTE: Mesa's GLX talks to the server through XCB and does not check for a lost connection: a
// server gone during its requests makes it follow a null reply and crash, where Xlib would have
// called our handler. A check before each GLX step narrows that window to the step itself.
void PlatformCheckConnection() {
    if (g_x.display) XSync(g_x.display, False);
}
// Opens the display on first use; later calls return the same connection (or null).
Display* PlatformDisplay() { return PlatformX().display; }

// The default screen of the connection.
int PlatformScreen() { return PlatformX().screen; }

// The atoms, interned when the connection opened.
const PlatformAtoms& PlatformAtom() { return PlatformX().atoms; }

// WM_PROTOCOLS carrying WM_DELETE_WINDOW, as a window manager's close box sends it.
bool PlatformIsCloseRequest(const XEvent& event) {
    const PlatformAtoms& atoms = PlatformAtom();
    return event.type == ClientMessage && atoms.wmProtocols != 0 &&
           event.xclient.message_type == atoms.wmProtocols && event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == atoms.wmDeleteWindow;
}

// Starts recording X protocol errors instead of reporting them.
void BeginErrorTrap() {
    Display* dpy = PlatformDisplay();
    // NOTE: errors of earlier requests still in flight must not land in this trap.
    if (dpy) XSync(dpy, False);
    g_x.trapError = 0;
    g_x.trapActive = true;
}

// Waits for the trapped requests to be processed and returns the first error code (0 for none).
int EndErrorTrap() {
    Display* dpy = PlatformDisplay();
    if (dpy) XSync(dpy, False);
    g_x.trapActive = false;
    int code = g_x.trapError;
    g_x.trapError = 0;
    return code;
}
