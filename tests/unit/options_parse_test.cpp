// The viewer's command line: what each option sets, the model scene implied by a model file,
// the defaults of a capture, "--" and every rejected form with the line that names it; the
// pixel-format list over made-up configs; screenshot names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"
#include "frame/FrameCapture.h"
#include "multisample/FormatList.h"
#include "support/temp_workdir.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

// Parses a command line given as words (the program name first).
ParseResult Parse(std::vector<std::string> words, ViewerOptions* options, std::string* error) {
    // The program name goes in before any pointer is taken, because inserting moves the strings
    // and would leave earlier pointers dangling. The list is taken by value, so the caller's words
    // stay as they were.
    words.insert(words.begin(), "msaaviewer");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // The array ends in a null pointer as main's argv does, but the count passed on is that of the
    // words and leaves it out: {"-s", "4"} gives a count of 3 and four pointers. The pointers are
    // valid only until this function returns.
    argv.push_back(nullptr);
    return ParseViewerOptions(static_cast<int>(words.size()), argv.data(), options, error);
}

// Walks a table of accepted command lines and compares every listed field, so an option that
// disturbs another one's field shows up too. In the expected values -1 stands for a sample or
// frame count that was not given, which keeps it apart from an explicit "--samples 0".
TEST(OptionsParse, EachOptionInLongAndShortForm) {
    struct Case {
        std::vector<std::string> words;
        std::string model;
        int samples;
        SceneChoice scene;
        std::string capture;
        int frames;
        bool list;
    };
    // A model file turns the scene from kAsk to kModel, but an explicit --scene wins, as in the
    // row with b.3ds and grid. A capture without --frames gets 1 frame; without a capture the
    // count stays -1.
    const Case cases[] = {
        {{}, "", -1, SceneChoice::kAsk, "", -1, false},
        {{"scene.3ds"}, "scene.3ds", -1, SceneChoice::kModel, "", -1, false},
        {{"--model", "a/b.3ds"}, "a/b.3ds", -1, SceneChoice::kModel, "", -1, false},
        {{"-m", "b.3ds", "--scene", "grid"}, "b.3ds", -1, SceneChoice::kGrid, "", -1, false},
        {{"--model=c.3ds"}, "c.3ds", -1, SceneChoice::kModel, "", -1, false},
        {{"--samples", "0"}, "", 0, SceneChoice::kAsk, "", -1, false},
        {{"-s", "16"}, "", 16, SceneChoice::kAsk, "", -1, false},
        {{"--samples=8", "-S", "model"}, "", 8, SceneChoice::kModel, "", -1, false},
        {{"--scene", "grid"}, "", -1, SceneChoice::kGrid, "", -1, false},
        {{"-l"}, "", -1, SceneChoice::kAsk, "", -1, true},
        {{"--list-formats"}, "", -1, SceneChoice::kAsk, "", -1, true},
        {{"--capture", "x.png"}, "", -1, SceneChoice::kAsk, "x.png", 1, false},
        {{"-c", "x.png", "-f", "250"}, "", -1, SceneChoice::kAsk, "x.png", 250, false},
        {{"--frames", "7", "--capture", "y.png", "-s", "4"}, "", 4, SceneChoice::kAsk, "y.png", 7, false},
        // Options after the model path are still options; after "--" nothing is.
        {{"m.3ds", "-s", "2"}, "m.3ds", 2, SceneChoice::kModel, "", -1, false},
        {{"-s", "2", "--", "-s"}, "-s", 2, SceneChoice::kModel, "", -1, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.words) shown += w + " ";
        // Fresh options for each row, so the fields a row does not set show the defaults and not
        // values of the row before.
        ViewerOptions o;
        std::string error;
        // A failed parse ends the test here, since the field checks below would mean nothing;
        // those use EXPECT so that one run reports each differing field.
        ASSERT_EQ(Parse(c.words, &o, &error), ParseResult::kRun) << shown << error;
        EXPECT_EQ(o.strModelPath, c.model) << shown;
        EXPECT_EQ(o.nSamples, c.samples) << shown;
        EXPECT_EQ(o.scene, c.scene) << shown;
        EXPECT_EQ(o.strCapturePath, c.capture) << shown;
        EXPECT_EQ(o.nFrames, c.frames) << shown;
        EXPECT_EQ(o.bListFormats, c.list) << shown;
        EXPECT_EQ(error, "") << shown;
    }
}

// --fit starts with the model framed; it takes no value and has no short form.
TEST(OptionsParse, FitFramesTheModelFromTheStart) {
    // The same options object serves all the parses: the second one, without --fit, must bring
    // bFit back to false after the first has set it.
    ViewerOptions o;
    std::string error;
    ASSERT_EQ(Parse({"--fit", "m.3ds"}, &o, &error), ParseResult::kRun) << error;
    EXPECT_TRUE(o.bFit);
    EXPECT_EQ(o.strModelPath, "m.3ds");
    ASSERT_EQ(Parse({"m.3ds"}, &o, &error), ParseResult::kRun) << error;
    EXPECT_FALSE(o.bFit);
    EXPECT_EQ(Parse({"--fit=yes"}, &o, &error), ParseResult::kError);
    EXPECT_EQ(error, "option '--fit' takes no value");
    EXPECT_NE(ViewerUsage("msaaviewer").find("--fit"), std::string::npos);
}

// The mode and split names are kept as typed, so "FXAA" is expected in capitals, and the lens text
// splits at the comma: "12,34" gives x 12 and y 34. A lens that was not given is -1,-1, which
// leaves 0,0 usable as a real position.
TEST(OptionsParse, ModeSplitAndLensStartTheCompareView) {
    struct Case {
        std::vector<std::string> words;
        std::string mode, split;
        int lensX, lensY;
    } cases[] = {
        {{}, "", "", -1, -1},
        {{"--mode", "msaa4"}, "msaa4", "", -1, -1},
        {{"--mode=FXAA", "--split", "off"}, "FXAA", "off", -1, -1},
        {{"--split=ssaa8", "--lens", "12,34"}, "", "ssaa8", 12, 34},
        {{"--lens=0,0", "--mode", "window"}, "window", "", 0, 0},
    };
    for (const Case& c : cases) {
        ViewerOptions o;
        std::string error;
        ASSERT_EQ(Parse(c.words, &o, &error), ParseResult::kRun) << error;
        EXPECT_EQ(o.strMode, c.mode);
        EXPECT_EQ(o.strSplitMode, c.split);
        EXPECT_EQ(o.nLensX, c.lensX);
        EXPECT_EQ(o.nLensY, c.lensY);
    }
    // The usage text must mention each of these options, so one dropped from the help is noticed.
    for (const char* name : {"--mode", "--split", "--lens"})
        EXPECT_NE(ViewerUsage("msaaviewer").find(name), std::string::npos) << name;
}

TEST(OptionsParse, HelpAndVersionWinOverEverythingButBadOptions) {
    ViewerOptions o;
    std::string error;
    EXPECT_EQ(Parse({"--help"}, &o, &error), ParseResult::kHelp);
    EXPECT_EQ(Parse({"-s", "4", "-h"}, &o, &error), ParseResult::kHelp);
    EXPECT_EQ(Parse({"--version"}, &o, &error), ParseResult::kVersion);
    // Two model files alone are an error, yet here the version request wins over them.
    EXPECT_EQ(Parse({"-V", "a.3ds", "b.3ds"}, &o, &error), ParseResult::kVersion);
    // An option's value is still checked after --help has been seen: 3 is no accepted sample
    // count, so the result is an error and not the help.
    EXPECT_EQ(Parse({"--help", "--samples", "3"}, &o, &error), ParseResult::kError);
    EXPECT_NE(ViewerUsage("msaaviewer").find("--capture"), std::string::npos);
    EXPECT_NE(ViewerUsageHint("msaaviewer").find("msaaviewer --help"), std::string::npos);
}

TEST(OptionsParse, RejectedFormsNameTheProblem) {
    struct Case {
        std::vector<std::string> words;
        // A part of the message that must appear, not the whole of it, so the wording around the
        // quoted option or value may change without breaking the row.
        const char* named;
    };
    // The rows with " 4", "+4" and a form feed before the 4 hold the number reading to plain
    // digits: strtol would skip the white space and take the sign. The twenty-digit value does not
    // fit in 64 bits and must be refused, not wrapped or clamped. Scene names are case-sensitive,
    // so "Grid" fails where "grid" is accepted.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-q"}, "unknown option '-q'"},
        {{"--version=2"}, "'--version' takes no value"},
        {{"--samples"}, "--samples (-s) needs a value"},
        {{"-s"}, "--samples (-s) needs a value"},
        {{"--capture"}, "--capture (-c) needs a value"},
        {{"--samples", "3"}, "'3' for --samples"},
        {{"--samples", "32"}, "'32' for --samples"},
        {{"--samples", ""}, "'' for --samples"},
        {{"--samples", " 4"}, "' 4' for --samples"},
        {{"--samples", "+4"}, "'+4' for --samples"},
        {{"--samples", "\f4"}, "'\f4' for --samples"},
        {{"--samples", "4 "}, "'4 ' for --samples"},
        {{"--samples", "--4"}, "'--4' for --samples"},
        {{"--samples", "99999999999999999999"}, "for --samples"},
        {{"--scene", "Grid"}, "'Grid' for --scene"},
        {{"--capture", "a.png", "--frames", "0"}, "'0' for --frames"},
        {{"--capture", "a.png", "--frames", "-5"}, "'-5' for --frames"},
        {{"--capture", "a.png", "--frames", "100000001"}, "'100000001' for --frames"},
        {{"--capture", ""}, "empty file name for --capture"},
        {{"--model", ""}, "empty file name for --model"},
        {{"--frames", "3"}, "--frames needs --capture"},
        {{"a.3ds", "b.3ds"}, "more than one model file: 'a.3ds' and 'b.3ds'"},
        {{"--model", "a.3ds", "b.3ds"}, "given twice"},
        {{"--model", "a.3ds", "--model", "b.3ds"}, "--model given twice"},
        {{"--", ""}, "empty model file name"},
        {{"--mode", "msaa65"}, "'msaa65' for --mode"},
        {{"--mode", "on"}, "'on' for --mode"},
        {{"--mode"}, "--mode needs a value"},
        {{"--split", "ssaa"}, "'ssaa' for --split"},
        {{"--lens", "10"}, "'10' for --lens"},
        {{"--lens", "10,-1"}, "'10,-1' for --lens"},
        {{"--lens", "a,b"}, "'a,b' for --lens"},
        {{"--lens", "5,99999"}, "'5,99999' for --lens"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets around each word keep empty words and stray spaces visible in a failure
        // message.
        for (const std::string& w : c.words) shown += "[" + w + "] ";
        ViewerOptions o;
        std::string error;
        // EXPECT lets the remaining rows run even when one bad form is accepted.
        EXPECT_EQ(Parse(c.words, &o, &error), ParseResult::kError) << shown;
        EXPECT_NE(error.find(c.named), std::string::npos) << shown << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "not one line: " << error;
    }
}

// Each parse starts afresh: an earlier run's state does not leak into the next.
TEST(OptionsParse, RepeatedParsesDoNotInfluenceEachOther) {
    // One options object and one error string pass through all three parses on purpose. The last
    // parse, of an empty command line, must clear both the values set by the first and the message
    // left by the failed second.
    ViewerOptions o;
    std::string error;
    ASSERT_EQ(Parse({"-s", "4", "m.3ds", "--capture", "a.png"}, &o, &error), ParseResult::kRun);
    ASSERT_EQ(Parse({"--bogus"}, &o, &error), ParseResult::kError);
    ASSERT_EQ(Parse({}, &o, &error), ParseResult::kRun);
    EXPECT_EQ(o.nSamples, -1);
    EXPECT_EQ(o.strModelPath, "");
    EXPECT_FALSE(o.Capture());
    EXPECT_EQ(error, "");
}

// Records of a made-up display: single-sample formats and multisample ones with 2, 4 and 8
// samples, one of them lacking alpha and one single-buffered.
std::vector<FBConfigRecord> MadeUpConfigs() {
    std::vector<FBConfigRecord> configs;
    auto add = [&](int samples, int alpha, bool doubleBuffer) {
        FBConfigRecord r;
        // Positions count from 1 in the order of adding, which leaves 0 free to mean that no
        // format was found. The ids start at 101, so code that returns an id in place of a
        // position fails the tests.
        r.position = static_cast<int>(configs.size()) + 1;
        r.id = 100 + r.position;
        r.rgba = true;
        r.drawableTypes = kDrawWindow;
        r.doubleBuffer = doubleBuffer;
        r.bufferBits = 32;
        r.redBits = r.greenBits = r.blueBits = 8;
        r.alphaBits = alpha;
        r.depthBits = 24;
        r.sampleBuffers = samples > 0 ? 1 : 0;
        r.samples = samples;
        r.hasVisual = true;
        r.visualKind = VisualKind::kTrueColor;
        r.screenDepth = true;
        configs.push_back(r);
    };
    // The sample counts are added out of order, 8 before 2 before 4, so neither sorted output nor
    // the right choice can come from list order alone.
    add(0, 8, true);   // 1
    add(8, 8, true);   // 2
    add(4, 0, true);   // 3: no alpha, not accepted
    add(2, 8, true);   // 4
    add(4, 8, false);  // 5: single-buffered, not accepted
    add(4, 8, true);   // 6
    return configs;
}

TEST(FormatList, MarksAcceptedFormatsAndResolvesEachDialogChoice) {
    std::vector<FBConfigRecord> configs = MadeUpConfigs();
    // The counts come back ascending and without 0; the 4 is there because of format 6, as formats
    // 3 and 5 are not accepted.
    EXPECT_EQ(OfferedSampleCounts(configs), (std::vector<int>{2, 4, 8}));
    // No accepted format has fewer than 2 samples, so a request for 1 gets format 4 with 2
    // samples, although format 2 with 8 samples comes earlier in the list.
    EXPECT_EQ(FormatForSampleCount(configs, 1), 4);
    // Formats 3 and 5 also have 4 samples and come first, but only format 6 is accepted.
    EXPECT_EQ(FormatForSampleCount(configs, 4), 6);
    EXPECT_EQ(FormatForSampleCount(configs, 8), 2);
    // Nothing reaches 16 samples, and the result is 0 instead of a smaller format.
    EXPECT_EQ(FormatForSampleCount(configs, 16), 0);

    std::string text = DescribePixelFormats(configs, true);
    std::vector<std::string> marked, unmarked;
    size_t start = 0;
    // Cuts the text at its newlines and sorts the table rows by their first character; the
    // stepping relies on the last line ending in a newline too.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        int number = 0, samples = 0;
        // After the marker column a table row starts with two integers. The summary lines do not:
        // in "  1X: format 4" the first number reads as 1 and the second stops at the X, so sscanf
        // returns 1 and the line is passed over.
        if (std::sscanf(line.c_str() + 1, "%d %d", &number, &samples) == 2 && line.size() > 10)
            (line[0] == '*' ? marked : unmarked).push_back(std::to_string(number));
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"2", "4", "6"})) << text;
    EXPECT_EQ(unmarked, (std::vector<std::string>{"1", "3", "5"})) << text;
    // The printed choices must agree with FormatForSampleCount above: 1X and 2X both land on
    // format 4.
    EXPECT_NE(text.find("  1X: format 4 (2 samples)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  2X: format 4 (2 samples)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  4X: format 6 (4 samples)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  8X: format 2 (8 samples)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  16X: none\n"), std::string::npos) << text;

    // Without the multisample extension the query accepts nothing.
    std::string bare = DescribePixelFormats(configs, false);
    // A marked row has '*' as its first character, so a newline followed by '*' finds it anywhere
    // below the first line.
    EXPECT_EQ(bare.find("\n*"), std::string::npos) << bare;
    EXPECT_NE(bare.find("  1X: none\n"), std::string::npos) << bare;
}

TEST(Screenshot, NamesCarryDateTimeAndSampleCountAndNeverRepeat) {
    std::tm when = {};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and must print as 12.
    // The one-digit hour, minute and second check the zero padding: 9, 5 and 7 become 090507.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 24;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(ScreenshotFileName(when, 4, 1), "msaaviewer-2026-12-24-090507-4x.png");
    EXPECT_EQ(ScreenshotFileName(when, 0, 1), "msaaviewer-2026-12-24-090507-0x.png");
    // The last argument adds a suffix only above 1: with 1 the name ends at the sample count, with
    // 3 it gains "-3".
    EXPECT_EQ(ScreenshotFileName(when, 8, 3), "msaaviewer-2026-12-24-090507-8x-3.png");
}

// The pictures folder when it exists, else ~/Pictures when that exists, else the working directory.
TEST(Screenshot, FolderFallsBackFromPicturesDirToHomePicturesToTheWorkingDirectory) {
    TempWorkDir dir("screenshot_folder");
    ASSERT_TRUE(dir.ok());
    const char* oldPictures = std::getenv("XDG_PICTURES_DIR");
    const char* oldHome = std::getenv("HOME");
    // The old values are copied before the first setenv, which may invalidate what getenv
    // returned. Afterwards the two pointers serve only to tell whether a variable was set at all.
    std::string savedPictures = oldPictures ? oldPictures : "", savedHome = oldHome ? oldHome : "";
    // The folders are made before the environment is touched, so an ASSERT that ends the test here
    // leaves nothing to restore.
    ASSERT_EQ(mkdir((dir.path() + "/shots").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path() + "/home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path() + "/home/Pictures").c_str(), 0755), 0);

    // From here to the restoring lines only EXPECT is used: an ASSERT would return early and leave
    // the changed variables to later tests in the same process.
    setenv("XDG_PICTURES_DIR", (dir.path() + "/shots").c_str(), 1);
    setenv("HOME", (dir.path() + "/home").c_str(), 1);
    EXPECT_EQ(ScreenshotFolder(), dir.path() + "/shots");
    // A variable that names a folder which does not exist counts the same as an unset one, checked
    // next.
    setenv("XDG_PICTURES_DIR", (dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(ScreenshotFolder(), dir.path() + "/home/Pictures");
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(ScreenshotFolder(), dir.path() + "/home/Pictures");
    // With the pictures variable still unset and no Pictures folder under HOME, only the working
    // directory is left.
    setenv("HOME", (dir.path() + "/nohome").c_str(), 1);
    EXPECT_EQ(ScreenshotFolder(), ".");

    // A variable that was unset is removed again, not set to an empty string, since programs can
    // tell the two apart.
    if (oldPictures) setenv("XDG_PICTURES_DIR", savedPictures.c_str(), 1); else unsetenv("XDG_PICTURES_DIR");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
