// Line breaking of the texts that message boxes and static controls show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xft_text.h"

namespace {

// A monospaced stand-in for a font: every character (or stray byte) is 10 pixels wide.
int MeasureTenPerCharacter(const std::string& s) {
    int count = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count * 10;
}

std::vector<std::string> Wrap(const std::string& text, int width) {
    return WrapTextLines(text, width, MeasureTenPerCharacter);
}

TEST(TextWrap, BreaksAtBlanksBetweenCjkCharactersAndInsideOverlongWords) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world", 200, {"hello world"}},
        {"hello world", 60, {"hello", "world"}},
        {"hello world", 110, {"hello world"}},  // exactly fits
        {"选择采样参数", 35, {"选择采", "样参数"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"a\nb", 100, {"a", "b"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"", 100, {""}},
        // The scene question: CJK breaks anywhere, "(YES)" stays whole, the two blanks are kept
        // inside a line and dropped at a break.
        {"渲染一堆三角形(YES)  渲染几个", 100, {"渲染一堆三角形", "(YES)  渲染几", "个"}},
        {"word1   word2", 50, {"word1", "word2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.width), c.lines) << c.text << " @" << c.width;
}

// Whatever the text, no line is wider than the limit unless it holds a single character, and no
// character is lost except the blanks at breaks.
TEST(TextWrap, LinesFitAndKeepEveryCharacter) {
    const std::string texts[] = {
        "This 3DS file is over version 3 so it may load incorrectly",
        "Unable to load PRIMARY chuck from file: 3DS\\SCENE.3ds!",
        "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)",
        "\xff\xfe\x80 broken \xC3 bytes \xE2\x82",
        "averyveryveryverylongwordwithoutanyblank and more",
    };
    for (const std::string& text : texts) {
        for (int width : {1, 10, 35, 80, 1000}) {
            std::vector<std::string> lines = Wrap(text, width);
            std::string joined, original;
            for (const std::string& line : lines) {
                EXPECT_TRUE(MeasureTenPerCharacter(line) <= width || MeasureTenPerCharacter(line) == 10)
                    << text << " @" << width << ": " << line;
                for (char ch : line) if (ch != ' ') joined += ch;
            }
            for (char ch : text) if (ch != ' ') original += ch;
            EXPECT_EQ(joined, original) << text << " @" << width;
        }
    }
}

}  // namespace
