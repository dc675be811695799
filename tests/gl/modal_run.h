// Runs one of the layer's modal windows (a dialog, a message box) on the test's thread while a
// second thread, with an X connection of its own, answers it as a user would through the X
// driver: finds the window by its UTF-8 title, waits for it to take the focus, runs a script.
#pragma once

// NOTE: gtest comes before the X headers, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/xdriver.h"

namespace modal_run {

using xdriver::Control;
using xdriver::Image;
using xdriver::XDriver;

// Deadline for a window, its focus or a repaint (llvmpipe and a busy machine can be slow).
constexpr int kWaitMs = 30000;

// The control with this id; a failure and an empty record when the window lists none.
inline Control ControlOf(XDriver& d, Window w, int id) {
    for (const Control& c : d.Controls(w))
        if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return Control{};
}

// The window of this process whose title is titleUtf8, once it is mapped; 0 after the deadline.
inline Window WaitForOwnWindow(XDriver& d, const std::string& titleUtf8) {
    return d.WaitForWindow(titleUtf8, kWaitMs, false, static_cast<long>(getpid()));
}

// Runs the modal call on this thread and `script` on a driver thread that first finds the window
// titled `titleUtf8` and waits for its focus; returns what the modal call returned. When the
// window never appears the process ends (a modal loop nobody answers would hang the run); when
// the script leaves the window open, it is destroyed after the deadline so the call returns.
// The driver keeps the layer's X error handler, so the layer's error traps stay its own.
template <typename Modal>
auto RunDriven(Modal modal, const std::string& titleUtf8, const std::function<void(XDriver&, Window)>& script)
    -> decltype(modal()) {
    std::thread driver([titleUtf8, script] {
        XDriver d;
        if (!d.Dpy()) {
            std::fprintf(stderr, "driver: no display\n");
            std::_Exit(2);
        }
        Window w = WaitForOwnWindow(d, titleUtf8);
        if (!w || !d.WaitForFocus(w, kWaitMs)) {
            std::fprintf(stderr, "driver: window \"%s\" did not appear or take the focus\n", titleUtf8.c_str());
            std::_Exit(3);
        }
        script(d, w);
        if (!xdriver::WaitUntil([&] { return !d.Exists(w); }, kWaitMs)) {
            ADD_FAILURE() << "the window stayed open after the script";
            XDestroyWindow(d.Dpy(), w);
            XSync(d.Dpy(), False);
        }
    });
    auto result = modal();
    driver.join();
    return result;
}

}  // namespace modal_run
