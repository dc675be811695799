// The program's one name setting and the spellings the layer derives from it: the class part of
// WM_CLASS and the names of the layer's own window properties.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform_internal.h"

namespace {

// Without an application object the build's name holds; an application object's name replaces
// it everywhere, and its spellings stay valid X names whatever characters it has.
TEST(PlatformAppName, OneSettingFeedsClassAndPropertyNames) {
    ASSERT_EQ(AfxGetApp(), nullptr) << "the unit tests have no application object of their own";
    EXPECT_STREQ(AfxGetAppName(), "msaaviewer");
    EXPECT_EQ(PlatformAppClassName(), "Msaaviewer");
    EXPECT_EQ(PlatformPropertyName("CONTROLS"), "_MSAAVIEWER_CONTROLS");

    struct Case {
        const char* name;
        const char* className;
        const char* textProperty;
    };
    const Case cases[] = {
        {"viewer", "Viewer", "_VIEWER_TEXT"},
        {"my-viewer 2", "My-viewer 2", "_MY_VIEWER_2_TEXT"},
        {"Already", "Already", "_ALREADY_TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWinApp app(c.name);
        EXPECT_STREQ(AfxGetAppName(), c.name);
        EXPECT_EQ(PlatformAppClassName(), c.className);
        EXPECT_EQ(PlatformPropertyName("TEXT"), c.textProperty);
    }
    // An empty name is no name: the build's one is used.
    {
        CWinApp unnamed("");
        EXPECT_STREQ(AfxGetAppName(), "msaaviewer");
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_STREQ(AfxGetAppName(), "msaaviewer");
}

}  // namespace
