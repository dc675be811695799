// msaa-compare as a user runs it: one sheet with the frame at 0 samples and at every count the
// display offers, each the viewer's own capture of that frame, and the table of what was obtained
// and how many edge pixels are partly covered; usage errors and a missing viewer fail.
#include "e2e_common.h"
#include "run_program.h"

#include <GL/glx.h>

#include <filesystem>
#include <regex>
#include <set>

#ifndef MSAA_COMPARE_BINARY
#error "MSAA_COMPARE_BINARY must name the comparison tool"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The sample counts of double-buffered multisample configs with the colour, alpha and depth the
// viewer's query asks for, as GLX reports them to the test's own connection.
std::set<int> OfferedCounts(Display* dpy) {
    std::set<int> counts;
    int n = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, DefaultScreen(dpy), &n);
    for (int i = 0; configs && i < n; ++i) {
        auto get = [&](int a) {
            int v = 0;
            glXGetFBConfigAttrib(dpy, configs[i], a, &v);
            return v;
        };
        bool window = (get(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) && get(GLX_VISUAL_ID) != 0;
        if (window && get(GLX_SAMPLE_BUFFERS) == 1 && get(GLX_DOUBLEBUFFER) && get(GLX_ALPHA_SIZE) >= 8 &&
            get(GLX_RED_SIZE) + get(GLX_GREEN_SIZE) + get(GLX_BLUE_SIZE) >= 24 && get(GLX_DEPTH_SIZE) >= 16 &&
            get(GLX_CONFIG_CAVEAT) != GLX_SLOW_CONFIG)
            counts.insert(get(GLX_SAMPLES));
    }
    if (configs) XFree(configs);
    return counts;
}

using MsaaCompareTest = ViewerTest;

TEST_F(MsaaCompareTest, WritesTheSheetAndTheTable) {
    ScratchDir dir("msaa-compare");
    std::set<int> offered = OfferedCounts(x.Dpy());
    RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--scene", "grid", "--frames", "20", dir / "sheet.png"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The table: one row per run, 0 samples first, then every offered count the viewer can ask for.
    struct Row {
        int asked, got, format, partial;
    };
    std::vector<Row> rows;
    static const std::regex re(R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*$)");
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, re))
            rows.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
    }
    std::vector<int> expectedAsked = {0};
    for (int n : offered)
        if (n == 1 || n == 2 || n == 4 || n == 8 || n == 16) expectedAsked.push_back(n);
    ASSERT_EQ(rows.size(), expectedAsked.size()) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].asked, expectedAsked[i]) << r.out;
        if (rows[i].asked == 0) {
            EXPECT_EQ(rows[i].got, 0) << r.out;
            EXPECT_EQ(rows[i].partial, 0) << "partly covered pixels without multisampling:\n" << r.out;
        } else {
            EXPECT_GE(rows[i].got, rows[i].asked) << r.out;
            EXPECT_GT(rows[i].partial, 1000) << r.out;
        }
    }

    // The sheet holds each run's frame as the viewer captures it, side by side from the left.
    Image sheet = LoadPng(dir / "sheet.png");
    ASSERT_FALSE(sheet.Empty());
    int x0 = 16;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        RunResult c = RunToEnd(VIEWER_BINARY, {"-s", std::to_string(row.asked), "-S", "grid", "-f", "20", "-c",
                                               dir / "frame.png"}, dir.Path());
        ASSERT_EQ(c.exitCode, 0) << c.err;
        Image frame = LoadPng(dir / "frame.png");
        ASSERT_FALSE(frame.Empty());
        ASSERT_GE(sheet.width, x0 + frame.width);
        ASSERT_GE(sheet.height, 16 + frame.height + 8 * 48);
        long same = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int xx = 0; xx < frame.width; ++xx) {
                Rgb a = frame.At(xx, y), b = sheet.At(x0 + xx, 16 + y);
                same += a.r == b.r && a.g == b.g && a.b == b.b;
            }
        // All but the box that marks the crop.
        EXPECT_GE(same, static_cast<long>(frame.width) * frame.height - 400);
        x0 += frame.width + 16;
    }
    if (HasFailure()) Shot(sheet, "sheet");
}

TEST_F(MsaaCompareTest, UsageErrorsAndAMissingViewerFail) {
    ScratchDir dir("msaa-compare");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {{}, 2, "give one output file"},
        {{"a.png", "b.png"}, 2, "give one output file"},
        {{"--scene", "cube", "a.png"}, 2, "'cube' for --scene"},
        {{"--frames", "0", "a.png"}, 2, "'0' for --frames"},
        // Integers are read as the viewer reads them: no sign but a minus, no blanks.
        {{"--frames", "+5", "a.png"}, 2, "'+5' for --frames"},
        {{"--frames", " 5", "a.png"}, 2, "' 5' for --frames"},
        {{"--frames", "5 ", "a.png"}, 2, "'5 ' for --frames"},
        {{"--bogus", "a.png"}, 2, "unknown option '--bogus'"},
        {{"--viewer", "/no/such/viewer", "a.png"}, 1, "no viewer at /no/such/viewer"},
    };
    for (const Case& c : cases) {
        RunResult r = RunToEnd(MSAA_COMPARE_BINARY, c.args, dir.Path());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
    RunResult help = RunToEnd(MSAA_COMPARE_BINARY, {"--help"}, dir.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: msaa-compare"), std::string::npos);
}

}  // namespace
}  // namespace e2e
