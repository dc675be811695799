// Code page 936 <-> UTF-8: the program's own texts both ways, and what happens to bytes and
// characters that have no counterpart.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

struct ProgramText {
    const char* codePage;  // as the program holds it
    const char* utf8;      // as X must show it
};

// Texts the user sees, in both forms.
const ProgramText kProgramTexts[] = {
    // "选择采样参数"
    {"\xd1\xa1\xd4\xf1\xb2\xc9\xd1\xf9\xb2\xce\xca\xfd", "选择采样参数"},
    // "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)"
    {"\xe4\xd6\xc8\xbe\xd2\xbb\xb6\xd1\xc8\xfd\xbd\xc7\xd0\xce(YES)  \xe4\xd6\xc8\xbe\xbc\xb8\xb8\xf6\xd2\xbb"
     "\xb0\xe3\xbc\xb8\xba\xce\xc4\xa3\xd0\xcd(NO)",
     "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)"},
    // "无法找到文件: %s!"
    {"\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: %s!", "无法找到文件: %s!"},
    // "原点", "相机焦点"
    {"\xd4\xad\xb5\xe3", "原点"},
    {"\xcf\xe0\xbb\xfa\xbd\xb9\xb5\xe3", "相机焦点"},
    // The title format "Talvex - 3D图形学 Eye:... 光源目标绑定:%s   FPS:%d"
    {"Talvex - 3D\xcd\xbc\xd0\xce\xd1\xa7 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  "
     "\xb9\xe2\xd4\xb4\xc4\xbf\xb1\xea\xb0\xf3\xb6\xa8:%s   FPS:%d",
     "Talvex - 3D图形学 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  光源目标绑定:%s   FPS:%d"},
    // ASCII passes unchanged, blanks included.
    {"RederTest Selection", "RederTest Selection"},
    {" Can't Create A GL Rendering Context.", " Can't Create A GL Rendering Context."},
    {"", ""},
};

TEST(TextConversion, ProgramTextsConvertBothWays) {
    for (const ProgramText& t : kProgramTexts) {
        EXPECT_EQ(CodePageToUtf8(t.codePage), t.utf8) << t.utf8;
        EXPECT_EQ(Utf8ToCodePage(t.utf8), t.codePage) << t.utf8;
    }
}

TEST(TextConversion, NullTextIsEmpty) { EXPECT_EQ(CodePageToUtf8(nullptr), ""); }

// Code page 936 is Windows' form of GBK: 0x80 is the euro sign.
TEST(TextConversion, EuroSignOfCodePage936) {
    EXPECT_EQ(CodePageToUtf8("\x80"), "€");
    EXPECT_EQ(Utf8ToCodePage("€"), "\x80");
}

TEST(TextConversion, BytesThatDoNotConvertBecomeReplacementCharacters) {
    struct Case {
        const char* codePage;
        const char* utf8;
    } cases[] = {
        {"\xff", "\xEF\xBF\xBD"},                        // never a GBK byte
        {"A\xff" "B", "A\xEF\xBF\xBD" "B"},              // text on both sides survives
        {"\xd4", "\xEF\xBF\xBD"},                        // lead byte cut off at the end
        {"\xd4\xad\xb5", "原\xEF\xBF\xBD"},              // a good pair, then a cut-off one
        {"\x81 x", "\xEF\xBF\xBD x"},                    // bad pair: the ASCII byte after it is kept
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageToUtf8(c.codePage), c.utf8) << c.utf8;
}

TEST(TextConversion, CharactersWithoutGbkFormBecomeQuestionMarks) {
    struct Case {
        std::string utf8;
        std::string codePage;
    } cases[] = {
        {"x\xF0\x9F\x98\x80y", "x?y"},       // an emoji: one '?' for the whole character
        {"\xE2\x98\x83 \xd0\x96", "? \xa7\xa8"},  // snowman has no GBK form; Cyrillic Zhe has
        {"a\xC3(b", "a?(b"},                 // a broken sequence is replaced, the rest kept
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCodePage(c.utf8), c.codePage) << c.utf8;
}

// Texts longer than any internal buffer convert whole, in both directions.
TEST(TextConversion, LongTextsConvertWhole) {
    std::string codePage, utf8;
    for (int i = 0; i < 3000; ++i) {
        codePage += "\xd4\xad\xb5\xe3 ";
        utf8 += "原点 ";
    }
    codePage += "\xff";
    utf8 += "\xEF\xBF\xBD";
    EXPECT_EQ(CodePageToUtf8(codePage.c_str()), utf8);
    std::string back = utf8.substr(0, utf8.size() - 3);
    EXPECT_EQ(Utf8ToCodePage(back), codePage.substr(0, codePage.size() - 1));
}

}  // namespace
