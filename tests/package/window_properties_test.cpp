// The viewer's windows as window managers and task bars see them: the sample-count dialog, the
// scene question and the rendering window each carry the program's class, process, machine,
// hints, title and the icon made of the very pixels of the installed PNGs.
#include <X11/keysym.h>

#include "e2e/e2e_common.h"
#include "package_common.h"

#include <X11/Xutil.h>

namespace {

class WindowPropertiesTest : public e2e::ViewerTest {};

TEST_F(WindowPropertiesTest, EveryTopLevelWindowCarriesClassProcessHintsTitleAndIcon) {
    std::string error;
    std::vector<long> icon = package::WindowIconFromPngs(VIEWER_ICON_DIR "/hicolor", &error);
    ASSERT_FALSE(icon.empty()) << error;

    xdriver::ViewerProcess::Options options;
    options.copyDemo = true;
    StartViewer(options);
    ASSERT_FALSE(HasFatalFailure());
    Window dialog = WaitDialog();
    ASSERT_NE(dialog, 0u);
    package::ExpectTopLevelProperties(x, dialog, viewer.Pid(), icon, true, "the sample-count dialog");
    ClickSamples(dialog, 4);
    ClickOk(dialog);

    Window question = WaitMessageBox(e2e::kQuestionTitle);
    ASSERT_NE(question, 0u);
    package::ExpectTopLevelProperties(x, question, viewer.Pid(), icon, true, "the scene question");
    AnswerQuestion(true);
    ASSERT_FALSE(HasFatalFailure());

    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);
    package::ExpectTopLevelProperties(x, frame, viewer.Pid(), icon, false, "the rendering window");
    XSizeHints size;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x.Dpy(), frame, &size, &supplied));
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
    // A title change (the status line) keeps both title properties in step.
    int step = 0;
    EXPECT_TRUE(xdriver::WaitUntil(
        [&] {
            x.MoveIn(frame, 500 + (step++ % 2), 400);
            return x.Title(frame) != e2e::kFrameTitle;
        },
        e2e::kAppearMs, 50))
        << "the status line did not replace the title";
    package::Property name = package::ReadProperty(x.Dpy(), frame, "WM_NAME");
    package::Property netName = package::ReadProperty(x.Dpy(), frame, "_NET_WM_NAME");
    EXPECT_EQ(name.bytes, netName.bytes);

    x.Key(XK_Escape);
    EXPECT_EQ(ExpectExit(), 0);
}

}  // namespace
