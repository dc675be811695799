// Extension-string matching, the choice of the string searched, the multisample query's
// attribute list and outcomes, and the sample-count dialog's button bindings; the WGL entry
// points and the GL string are stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "multisample/Multisample.h"
#include "multisample/SampleDlg.h"

namespace {

// What the stand-ins report.
const char* g_pszWglExtensions = nullptr;  // result of wglGetExtensionsStringARB
// The switches and results below are put back by SetUp before each test; the recorded attributes
// and the format limit are not, and keep what the last choose call left.
bool g_bHaveWglEntry = true;               // wglGetProcAddress yields wglGetExtensionsStringARB
bool g_bHaveChooseEntry = true;            // wglGetProcAddress yields wglChoosePixelFormatARB
const char* g_pszGlExtensions = nullptr;   // glGetString(GL_EXTENSIONS)
BOOL g_bChooseResult = TRUE;
std::vector<int> g_aMatches;               // formats wglChoosePixelFormatARB finds
std::vector<int> g_aSeenAttributes;
std::vector<float> g_aSeenFloatAttributes;
UINT g_nSeenMaxFormats = 0;
int g_nChooseCalls = 0;

// A null result stands for an entry point that exists but yields no string, which differs from
// g_bHaveWglEntry being false.
const char* StandInExtensionsString(HDC) { return g_pszWglExtensions; }

BOOL StandInChoose(HDC, const int* piAttribIList, const float* pfAttribFList, UINT nMaxFormats,
                   int* piFormats, UINT* nNumFormats) {
    ++g_nChooseCalls;
    g_aSeenAttributes.clear();
    // The list is read in pairs and the terminating pair is recorded before the loop stops, so the
    // caller has to end its list with two zeros, not one.
    for (const int* p = piAttribIList; ; p += 2) {
        g_aSeenAttributes.push_back(p[0]);
        g_aSeenAttributes.push_back(p[1]);
        if (p[0] == 0) break;
    }
    // Two floats are copied without a null check, so the query must pass a real float list of at
    // least two entries.
    g_aSeenFloatAttributes.assign(pfAttribFList, pfAttribFList + 2);
    g_nSeenMaxFormats = nMaxFormats;
    // Leaves piFormats and nNumFormats unwritten, so a caller cannot rely on them after a failure.
    if (!g_bChooseResult) return FALSE;
    UINT n = 0;
    for (int format : g_aMatches) {
        // The count reported is that of the formats written, not of those found: 30 matches with a
        // limit of 20 report 20.
        if (n == nMaxFormats) break;
        piFormats[n++] = format;
    }
    *nNumFormats = n;
    return TRUE;
}

PROC StandInGetProcAddress(LPCSTR name) {
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0 && g_bHaveWglEntry) {
        // PROC is only a generic function pointer; the code under test has to cast it back to the
        // exact signature before calling.
        return reinterpret_cast<PROC>(StandInExtensionsString);
    }
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0 && g_bHaveChooseEntry) {
        return reinterpret_cast<PROC>(StandInChoose);
    }
    // Any other name, or an entry switched off by its flag, is answered with null, as a driver
    // does for a function it lacks.
    return nullptr;
}

const unsigned char* StandInGetString(unsigned int) {
    return reinterpret_cast<const unsigned char*>(g_pszGlExtensions);
}

struct MultisampleFixture : ::testing::Test {
    PROC (*m_pfnSavedGetProcAddress)(LPCSTR) = g_pfnMultisampleGetProcAddress;
    const unsigned char* (*m_pfnSavedGetString)(unsigned int) = g_pfnMultisampleGetString;
    void SetUp() override {
        g_pfnMultisampleGetProcAddress = StandInGetProcAddress;
        g_pfnMultisampleGetString = StandInGetString;
        g_pszWglExtensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample";
        g_pszGlExtensions = nullptr;
        g_bHaveWglEntry = true;
        g_bHaveChooseEntry = true;
        g_bChooseResult = TRUE;
        // Two matches in a known order let a test tell "the first is chosen" (7) from "the last is
        // chosen" (9).
        g_aMatches = {7, 9};
        g_nChooseCalls = 0;
    }
    void TearDown() override {
        g_pfnMultisampleGetProcAddress = m_pfnSavedGetProcAddress;
        g_pfnMultisampleGetString = m_pfnSavedGetString;
    }
};

TEST_F(MultisampleFixture, NameMustOccurAsAWholeBlankSeparatedWord) {
    struct Case {
        const char* extensions;
        bool expected;
    } cases[] = {
        {"WGL_ARB_multisample", true},
        {"WGL_ARB_pixel_format WGL_ARB_multisample", true},                 // last, no blank after
        {"WGL_ARB_multisample WGL_ARB_pixel_format", true},                 // first
        {"WGL_ARB_multisample_ext WGL_ARB_multisample", true},              // longer name first
        {"WGL_ARB_multisample_ext WGL_ARB_multisample ", true},
        {"XWGL_ARB_multisample", false},                                    // tail of a longer name
        {"WGL_ARB_multisample_ext", false},
        {"WGL_ARB_multisampl", false},
        {"WGL_ARB_pixel_format\tWGL_ARB_multisample", false},               // tab is no separator
        {"WGL_ARB_multisample\tWGL_ARB_pixel_format", false},
        {"WGL_ARB_multisample,", false},
        {"", false},
        {"  WGL_ARB_multisample  ", true},
    };
    for (const Case& c : cases) {
        // The rows with the longer name first show that a search must go on after a failed hit:
        // the first occurrence is followed by "_ext", and only the second is a whole word.
        EXPECT_EQ(ExtensionListHasWord(c.extensions, "WGL_ARB_multisample"), c.expected)
            << '"' << c.extensions << '"';
        // The same list again through the WGL string, which proves that the lookup applies the
        // same whole-word rule.
        g_pszWglExtensions = c.extensions;
        EXPECT_EQ(IsWglExtensionSupported("WGL_ARB_multisample"), c.expected)
            << '"' << c.extensions << '"';
    }
}

TEST_F(MultisampleFixture, OnlyOneStringIsSearchedWglFirst) {
    struct Case {
        bool haveEntry;
        const char* wgl;
        const char* gl;
        bool expected;
    } cases[] = {
        {true, "WGL_ARB_pixel_format", "GL_ARB_x WGL_ARB_multisample", false},  // WGL wins
        {true, "WGL_ARB_multisample", nullptr, true},
        {true, nullptr, "GL_ARB_x WGL_ARB_multisample", true},  // entry gives no string
        {false, "WGL_ARB_multisample", "GL_ARB_multitexture", false},  // no entry: GL string
        {false, nullptr, "WGL_ARB_multisample GL_ARB_x", true},
        {false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // The three inputs decide which string is searched. In the first row the GL string holds
        // the name but is never consulted, because the WGL entry gave a string; in the fourth the
        // WGL list holds it but cannot be reached without the entry point.
        g_bHaveWglEntry = c.haveEntry;
        g_pszWglExtensions = c.wgl;
        g_pszGlExtensions = c.gl;
        // Null strings are shown as "null" in the message because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(IsWglExtensionSupported("WGL_ARB_multisample"), c.expected)
            << c.haveEntry << " " << (c.wgl ? c.wgl : "null") << " / " << (c.gl ? c.gl : "null");
    }
}

TEST_F(MultisampleFixture, QuerySendsTheFixedAttributeListWithTheRequestedSamples) {
    MultisampleInfo info;
    // Differs from the default of 16, so the 4 after 0x2042 in the expected list must come from
    // this field and not from a constant.
    info.m_nRequestedSamples = 4;
    EXPECT_TRUE(info.QueryMultisampleFormat(nullptr));
    const std::vector<int> expected = {
        0x2001, 1, 0x2010, 1, 0x2003, 0x2027, 0x2014, 24, 0x201B, 8,
        0x2022, 16, 0x2023, 0, 0x2011, 1, 0x2041, 1, 0x2042, 4, 0, 0,
    };
    // The comparison covers order as well as values, terminator included, so reordering the pairs
    // in the query fails here too.
    EXPECT_EQ(g_aSeenAttributes, expected);
    EXPECT_EQ(g_aSeenFloatAttributes, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(g_nSeenMaxFormats, 20u);
    EXPECT_TRUE(info.m_bSupported);
    EXPECT_EQ(info.m_nNumFormats, 2u);
    // The choice is the first format returned; the second stays available in the array.
    EXPECT_EQ(info.m_nChosenFormat, 7);
    EXPECT_EQ(info.m_aFormats[1], 9);
}

TEST_F(MultisampleFixture, QueryOutcomes) {
    // Defaults of the record.
    MultisampleInfo fresh;
    EXPECT_EQ(fresh.m_nRequestedSamples, 16);
    EXPECT_FALSE(fresh.m_bSupported);
    EXPECT_EQ(fresh.m_nChosenFormat, 0);

    // More than 20 matches: 20 are written and the first is chosen.
    g_aMatches.clear();
    // The matches are 100 to 129. With room for 20, index 19 holds 119 and the remaining ten are
    // dropped.
    for (int i = 0; i < 30; ++i) g_aMatches.push_back(100 + i);
    MultisampleInfo many;
    EXPECT_TRUE(many.QueryMultisampleFormat(nullptr));
    EXPECT_EQ(many.m_nNumFormats, 20u);
    EXPECT_EQ(many.m_nChosenFormat, 100);
    EXPECT_EQ(many.m_aFormats[19], 119);

    // No match (16 samples where the driver has at most 4): false, still supported, choice kept.
    g_aMatches.clear();
    MultisampleInfo none;
    // A value that is neither the default nor a match, so finding 5 afterwards proves the query
    // did not write the field.
    none.m_nChosenFormat = 5;
    EXPECT_FALSE(none.QueryMultisampleFormat(nullptr));
    // The call itself succeeded, so support is reported although the return value is false;
    // callers must not treat the two as the same.
    EXPECT_TRUE(none.m_bSupported);
    EXPECT_EQ(none.m_nChosenFormat, 5);

    // The choose call fails: not supported, choice kept.
    g_bChooseResult = FALSE;
    MultisampleInfo failed;
    failed.m_nChosenFormat = 5;
    EXPECT_FALSE(failed.QueryMultisampleFormat(nullptr));
    EXPECT_FALSE(failed.m_bSupported);
    EXPECT_EQ(failed.m_nChosenFormat, 5);

    // The extension is missing: nothing is chosen and nothing is called.
    g_bChooseResult = TRUE;
    // A match is on offer again, so a chosen format of 0 can only mean that the driver was not
    // asked.
    g_aMatches = {3};
    g_pszWglExtensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
    g_nChooseCalls = 0;
    MultisampleInfo missing;
    EXPECT_FALSE(missing.QueryMultisampleFormat(nullptr));
    EXPECT_FALSE(missing.m_bSupported);
    EXPECT_EQ(missing.m_nChosenFormat, 0);
    EXPECT_EQ(missing.m_nNumFormats, 0u);
    EXPECT_EQ(g_nChooseCalls, 0);

    // Listed, but without a choose entry point: false and the choice kept.
    g_pszWglExtensions = "WGL_ARB_multisample";
    g_bHaveChooseEntry = false;
    MultisampleInfo noEntry;
    noEntry.m_nChosenFormat = 5;
    EXPECT_FALSE(noEntry.QueryMultisampleFormat(nullptr));
    EXPECT_EQ(noEntry.m_nChosenFormat, 5);
    EXPECT_EQ(g_nChooseCalls, 0);
}

TEST(SampleDialog, EachRadioButtonSetsItsCountAndTheLastClickWins) {
    CSampleDlg dlg(nullptr);
    struct Case {
        int id;
        int samples;
    } cases[] = {{IDC_SAMPLE_16X, 16}, {IDC_SAMPLE_4X, 4}, {IDC_SAMPLE_1X, 1},
                 {IDC_SAMPLE_8X, 8},   {IDC_SAMPLE_2X, 2}, {IDC_SAMPLE_4X, 4}};
    for (const Case& c : cases) {
        // The low word of wParam carries the control id and the high word the notification; the
        // message map needs both to find the handler.
        dlg.WindowProc(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
        // Each click replaces the count. 4X appears twice, the second time after 2X, to show that
        // an earlier choice does not stick.
        EXPECT_EQ(dlg.m_nSamples, c.samples) << c.id;
    }
    // The label is not a button: its id changes nothing.
    dlg.WindowProc(WM_COMMAND, MAKEWPARAM(IDC_SAMPLE_PROMPT, BN_CLICKED), 0);
    EXPECT_EQ(dlg.m_nSamples, 4);
}

}  // namespace
