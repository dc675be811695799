// The X driver in the same process as the layer (as the modal-window tests run it): Xlib's error
// handler is one for the process, so a driver that installed its own would leave the layer's
// error traps blind. The layer's trap must still report the failure of its own request.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <X11/Xlib.h>

#include "platform/platform_internal.h"
#include "support/xdriver.h"

namespace {

TEST(XDriverBesideTheLayer, TheLayersErrorTrapStillSeesItsErrors) {
    Display* dpy = PlatformDisplay();
    ASSERT_NE(dpy, nullptr) << "these tests need an X display (DISPLAY)";
    xdriver::XDriver driver;
    ASSERT_TRUE(driver.Ok()) << driver.Error();

    // A window id that names no window any more: mapping it is a BadWindow error.
    Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    BeginErrorTrap();
    XMapWindow(dpy, gone);
    EXPECT_EQ(EndErrorTrap(), BadWindow);

    // The driver's own questions about that window make no error either.
    EXPECT_FALSE(driver.Exists(gone));
}

}  // namespace
