// The antialiasing modes from a table of driver answers, the sample counts from the query or
// from tries, the mode words, the lens's place, and the one GL version reading.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compare/CompareView.h"
#include "compare/ModeList.h"
#include "platform/gl_functions.h"

namespace {

std::vector<std::string> Words(const std::vector<AaMode>& modes) {
    std::vector<std::string> words;
    for (const AaMode& m : modes) words.push_back(m.Word());
    return words;
}

TEST(CompareModes, ModeListFollowsTheDriversAnswers) {
    struct Case {
        const char* what;
        bool fbo, shading, shaders;
        std::vector<int> counts;
        std::vector<std::string> words;
    } cases[] = {
        {"maximum 4, sample shading, GLSL", true, true, true, {4}, {"window", "off", "msaa4", "ssaa4", "fxaa"}},
        {"maximum 8", true, true, true, {2, 4, 8},
         {"window", "off", "msaa2", "msaa4", "msaa8", "ssaa2", "ssaa4", "ssaa8", "fxaa"}},
        {"maximum 8 without sample shading", true, false, true, {2, 4, 8},
         {"window", "off", "msaa2", "msaa4", "msaa8", "fxaa"}},
        {"no GLSL", true, true, false, {4}, {"window", "off", "msaa4", "ssaa4"}},
        {"framebuffers without multisampling", true, true, true, {}, {"window", "off", "fxaa"}},
        {"no framebuffer objects", false, true, true, {4, 8}, {"window", "off"}},
        // Answers out of order, repeated, or of one sample are taken once, in order.
        {"untidy answers", true, false, false, {8, 1, 4, 8, 0}, {"window", "off", "msaa4", "msaa8"}},
        // A count that is no power of two is offered too; one beyond a mode word's reach is not.
        {"odd counts", true, true, false, {6, 2, 128}, {"window", "off", "msaa2", "msaa6", "ssaa2", "ssaa6"}},
    };
    for (const Case& c : cases) {
        DriverAnswers a;
        a.bFramebufferObjects = c.fbo;
        a.bSampleShading = c.shading;
        a.bShaders = c.shaders;
        a.sampleCounts = c.counts;
        EXPECT_EQ(Words(BuildModeList(a)), c.words) << c.what;
        // Every mode listed can be named on the command line.
        for (const std::string& w : Words(BuildModeList(a))) EXPECT_TRUE(IsModeWord(w)) << c.what << ": " << w;
    }
}

TEST(CompareModes, NamesAndWordsOfEachKind) {
    struct Case {
        AaMode mode;
        const char* name;
        const char* word;
    } cases[] = {{{AaKind::kWindow, 0}, "window", "window"}, {{AaKind::kOff, 0}, "off", "off"},
                 {{AaKind::kMsaa, 4}, "MSAA 4", "msaa4"},    {{AaKind::kSsaa, 16}, "SSAA 16", "ssaa16"},
                 {{AaKind::kFxaa, 0}, "FXAA", "fxaa"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode.Name(), c.name);
        EXPECT_EQ(c.mode.Word(), c.word);
    }
}

TEST(CompareModes, CountsFromTriesKeepEachObtainedCountOnce) {
    // A driver that rounds 2 up to 4 and caps at 8; one that fails above 4; none at all.
    std::map<int, int> rounding = {{2, 4}, {4, 4}, {8, 8}, {16, 8}};
    std::vector<int> asked;
    auto tried = SampleCountsFromTries(16, [&](int n) {
        asked.push_back(n);
        return rounding[n];
    });
    EXPECT_EQ(tried, (std::vector<int>{4, 8}));
    EXPECT_EQ(asked, (std::vector<int>{2, 4, 8, 16})) << "the powers of two up to the maximum";
    EXPECT_EQ(SampleCountsFromTries(8, [](int n) { return n <= 4 ? n : 0; }), (std::vector<int>{2, 4}));
    EXPECT_TRUE(SampleCountsFromTries(0, [](int n) { return n; }).empty());
    EXPECT_TRUE(SampleCountsFromTries(1, [](int n) { return n; }).empty());
}

TEST(CompareModes, WordsAreFoundAndCheckedForForm) {
    DriverAnswers a;
    a.bFramebufferObjects = a.bSampleShading = a.bShaders = true;
    a.sampleCounts = {4};
    std::vector<AaMode> modes = BuildModeList(a);
    EXPECT_EQ(FindModeByWord(modes, "window"), 0);
    EXPECT_EQ(FindModeByWord(modes, "MSAA4"), 2) << "case is ignored";
    EXPECT_EQ(FindModeByWord(modes, "fxaa"), 4);
    EXPECT_EQ(FindModeByWord(modes, "msaa8"), -1);
    EXPECT_EQ(ModeWords(modes), "window, off, msaa4, ssaa4, fxaa");
    for (const char* w : {"window", "off", "fxaa", "msaa2", "msaa6", "ssaa64", "MSAA4"}) EXPECT_TRUE(IsModeWord(w)) << w;
    for (const char* w : {"", "msaa", "msaa65", "msaa1", "msaa04", "msaa128", "ssaa-4", "msaa4x", "on", "fxaa2"})
        EXPECT_FALSE(IsModeWord(w)) << w;
}

// The viewer lists its modes with ModeWords; reading the list back gives the same modes, and an
// entry that names no mode is named.
TEST(CompareModes, ModeWordsReadBack) {
    DriverAnswers a;
    a.bFramebufferObjects = a.bSampleShading = a.bShaders = true;
    a.sampleCounts = {2, 4, 8, 64};
    const std::vector<AaMode> modes = BuildModeList(a);
    std::vector<AaMode> read;
    std::string bad = "untouched";
    ASSERT_TRUE(ModesFromWords(ModeWords(modes), &read, &bad));
    EXPECT_EQ(read, modes);
    ASSERT_TRUE(ModesFromWords(" Window ,OFF,\tmsaa16 ", &read, &bad));
    EXPECT_EQ(read, (std::vector<AaMode>{{AaKind::kWindow, 0}, {AaKind::kOff, 0}, {AaKind::kMsaa, 16}}));
    ASSERT_TRUE(ModesFromWords("  ", &read, &bad));
    EXPECT_TRUE(read.empty());
    struct Case {
        const char* list;
        const char* bad;
    } cases[] = {
        {"window, off, ../x", "../x"},
        {"window,, off", ""},
        {"window, off,", ""},
        {"off, msaa65", "msaa65"},
        {"window (no GL context to ask for more)", "window (no GL context to ask for more)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ModesFromWords(c.list, &read, &bad)) << c.list;
        EXPECT_EQ(bad, c.bad) << c.list;
    }
}

TEST(CompareModes, LensSitsInTheCornerAwayFromThePointerAndReadsInsideTheWindow) {
    struct Case {
        int px, py, left, top, srcLeft, srcTop;
    } cases[] = {
        {10, 10, 1024 - 8 - 256, 768 - 8 - 256, 0, 0},     // top left: lens bottom right
        {1000, 20, 8, 768 - 8 - 256, 984, 4},              // top right: lens bottom left
        {300, 700, 1024 - 8 - 256, 8, 284, 684},           // bottom left: lens top right
        {1020, 766, 8, 8, 1024 - 32, 768 - 32},            // the corner: the square stays inside
        {600, 500, 8, 8, 584, 484},                        // bottom right: lens top left
    };
    for (const Case& c : cases) {
        int left = 0, top = 0, srcLeft = 0, srcTop = 0;
        LensPlacement(1024, 768, c.px, c.py, &left, &top);
        LensSource(1024, 768, c.px, c.py, &srcLeft, &srcTop);
        EXPECT_EQ(left, c.left) << c.px << "," << c.py;
        EXPECT_EQ(top, c.top) << c.px << "," << c.py;
        EXPECT_EQ(srcLeft, c.srcLeft) << c.px << "," << c.py;
        EXPECT_EQ(srcTop, c.srcTop) << c.px << "," << c.py;
    }
}

TEST(CompareModes, StepsWrapBothWaysAndTheTitleNamesWhatIsShown) {
    CompareView view;  // before any probe: window and off
    EXPECT_TRUE(view.Plain());
    EXPECT_EQ(view.TitleText(), "");
    view.StepCurrent(-1);
    EXPECT_EQ(view.Current(), 1);
    EXPECT_EQ(view.TitleText(), "  off");
    view.StepCurrent(1);
    EXPECT_EQ(view.Current(), 0);
    view.SetSplit(true);
    EXPECT_FALSE(view.Plain());
    EXPECT_EQ(view.TitleText(), "  off | window");
    view.StepLeft();
    EXPECT_EQ(view.TitleText(), "  window | window");
    EXPECT_EQ(view.DividerX(1024), 512) << "the middle until moved";
    view.SetDividerX(2000);
    EXPECT_EQ(view.DividerX(1024), 1024);
    view.SetDividerX(100);
    EXPECT_EQ(view.DividerX(1024), 100);
    // Dragged past the left edge (the pointer left of the window), the divider stays at it.
    for (int x : {-1, -500}) {
        view.SetDividerX(x);
        EXPECT_EQ(view.DividerX(1024), 0) << "dragged to " << x;
    }
    // The window shrunk under the divider keeps it inside, and grown again gives it back.
    view.SetDividerX(900);
    EXPECT_EQ(view.DividerX(300), 300);
    EXPECT_EQ(view.DividerX(1024), 900);
}

TEST(GLVersion, OneReadingOfTheVersionString) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
        {"2.1.2 NVIDIA 340.108", true, 2, 1},
        {"1.5", true, 1, 5},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
        {"10.12", true, 10, 12},
        {"3", false, 0, 0},
        {"3.", false, 0, 0},
        {".5", false, 0, 0},
        {"", false, 0, 0},
        {"version 4.5", false, 0, 0},
        {"99999999999999999999.1", true, 100000, 1},
    };
    for (const Case& c : cases) {
        int major = -1, minor = -1;
        EXPECT_EQ(ParseGLVersion(c.text, &major, &minor), c.ok) << c.text;
        if (c.ok && std::string(c.text).rfind("9999", 0) == 0) {
            EXPECT_GE(major, 10000) << "a huge number stays large without overflowing";
        } else {
            EXPECT_EQ(major, c.major) << c.text;
        }
        EXPECT_EQ(minor, c.minor) << c.text;
    }
    int major = -1, minor = -1;
    EXPECT_FALSE(ParseGLVersion(nullptr, &major, &minor));
    EXPECT_EQ(major, 0);
}

}  // namespace
