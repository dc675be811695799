// The pixel-format choice rules on made-up config lists: ChoosePixelFormat's descriptor match and
// wglChoosePixelFormatARB's attribute match, its order and its output cap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/MainFrame.h"
#include "multisample/Multisample.h"
#include "platform/pixel_format.h"

namespace {

// A double-buffered single-sample RGBA8 window config with a 24-bit depth buffer on a TrueColor
// visual of the screen's depth: the kind of config every test starts from.
FBConfigRecord Config(int depth = 24) {
    FBConfigRecord c;
    c.rgba = true;
    c.drawableTypes = kDrawWindow | kDrawPbuffer;
    c.doubleBuffer = true;
    c.bufferBits = 32;
    c.redBits = c.greenBits = c.blueBits = c.alphaBits = 8;
    c.depthBits = depth;
    c.hasVisual = true;
    c.visualKind = VisualKind::kTrueColor;
    c.screenDepth = true;
    return c;
}

FBConfigRecord Multisample(int samples, int depth = 24) {
    FBConfigRecord c = Config(depth);
    c.sampleBuffers = 1;
    c.samples = samples;
    return c;
}

// Numbers the configs 1..n in list order and gives them ids 100+position.
std::vector<FBConfigRecord> Numbered(std::vector<FBConfigRecord> configs) {
    for (size_t i = 0; i < configs.size(); ++i) {
        configs[i].position = static_cast<int>(i) + 1;
        configs[i].id = 100 + static_cast<int>(i) + 1;
    }
    return configs;
}

// The frame window's own descriptor (32 colour bits, as the frame asks for).
PIXELFORMATDESCRIPTOR ViewerDescriptor() { return FrameDescriptor(32); }

// The multisample query's attribute list with the given sample count.
std::vector<int> ViewerAttributes(int samples) {
    const auto list = MultisampleAttributes(samples);
    return std::vector<int>(list.begin(), list.end());
}

std::vector<int> Match(const std::vector<FBConfigRecord>& configs, const std::vector<int>& attribs,
                       bool* ok = nullptr) {
    std::vector<int> found;
    bool result = MatchPixelFormatAttributes(configs, attribs.data(), nullptr, &found);
    if (ok) *ok = result;
    return found;
}

// ---- ChoosePixelFormat ----

// One way a config can fail the viewer's descriptor.
struct Disqualifier {
    const char* name;
    std::function<void(FBConfigRecord&)> spoil;
};

TEST(ChoosePixelFormat, RejectsEveryConfigThatFailsTheDescriptor) {
    const std::vector<Disqualifier> cases = {
        {"multisample", [](FBConfigRecord& c) { c.sampleBuffers = 1; c.samples = 4; }},
        {"single-buffered", [](FBConfigRecord& c) { c.doubleBuffer = false; }},
        {"colour index", [](FBConfigRecord& c) { c.rgba = false; }},
        {"no window drawable", [](FBConfigRecord& c) { c.drawableTypes = kDrawPbuffer; }},
        {"no visual", [](FBConfigRecord& c) { c.hasVisual = false; }},
        {"no alpha", [](FBConfigRecord& c) { c.alphaBits = 0; }},
        {"depth too small", [](FBConfigRecord& c) { c.depthBits = 0; }},
        {"16 colour bits", [](FBConfigRecord& c) { c.redBits = 5; c.greenBits = 6; c.blueBits = 5; }},
        {"overlay plane", [](FBConfigRecord& c) { c.level = 1; }},
        {"stereo", [](FBConfigRecord& c) { c.stereo = true; }},
    };
    for (const Disqualifier& d : cases) {
        // The spoilt config would be the best one (exact depth); the worse valid one must win.
        FBConfigRecord spoilt = Config(16);
        d.spoil(spoilt);
        std::vector<FBConfigRecord> configs = Numbered({spoilt, Config(32)});
        EXPECT_EQ(ChooseDescriptorFormat(configs, ViewerDescriptor()), 2) << d.name;
        EXPECT_EQ(ChooseDescriptorFormat(Numbered({spoilt}), ViewerDescriptor()), 0) << d.name;
    }
}

TEST(ChoosePixelFormat, PrefersFewestExcessBitsThenNoCaveat) {
    FBConfigRecord withStencil = Config(24);
    withStencil.stencilBits = 8;
    FBConfigRecord slowExact = Config(16);
    slowExact.caveat = ConfigCaveat::Slow;
    FBConfigRecord deep = Config(24);
    FBConfigRecord exact = Config(16);
    // Depth 16 without stencil is the closest; a slow config loses against any plain one.
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({withStencil, deep, slowExact, exact}),
                                     ViewerDescriptor()),
              4);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({withStencil, slowExact, deep}), ViewerDescriptor()), 3);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({slowExact}), ViewerDescriptor()), 1);
    EXPECT_EQ(ChooseDescriptorFormat({}, ViewerDescriptor()), 0);
}

TEST(ChoosePixelFormat, PrefersTrueColorVisualsOfTheScreenDepth) {
    FBConfigRecord direct = Config(16);
    direct.visualKind = VisualKind::kDirectColor;
    FBConfigRecord argb = Config(16);
    argb.screenDepth = false;
    FBConfigRecord plain = Config(24);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({direct, argb, plain}), ViewerDescriptor()), 3);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({argb, direct}), ViewerDescriptor()), 2);
}

TEST(ChoosePixelFormat, ColourBitsCountRedGreenBlueUpTo24) {
    FBConfigRecord rgb565 = Config(16);
    rgb565.redBits = 5;
    rgb565.greenBits = 6;
    rgb565.blueBits = 5;
    rgb565.alphaBits = 1;
    FBConfigRecord rgba8 = Config(16);
    std::vector<FBConfigRecord> configs = Numbered({rgb565, rgba8});
    PIXELFORMATDESCRIPTOR pfd = ViewerDescriptor();
    // 32 asks for 24 colour bits (alpha is counted apart): only RGBA8 has them.
    EXPECT_EQ(ChooseDescriptorFormat(configs, pfd), 2);
    // 16 is met by both; 5-6-5 has no excess.
    pfd.cColorBits = 16;
    EXPECT_EQ(ChooseDescriptorFormat(configs, pfd), 1);
}

TEST(ChoosePixelFormat, WithoutDoubleBufferFlagPrefersSingleButTakesDouble) {
    FBConfigRecord single = Config(16);
    single.doubleBuffer = false;
    PIXELFORMATDESCRIPTOR pfd = ViewerDescriptor();
    pfd.dwFlags &= ~static_cast<DWORD>(PFD_DOUBLEBUFFER);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({Config(16), single}), pfd), 2);
    EXPECT_EQ(ChooseDescriptorFormat(Numbered({Config(16)}), pfd), 1);
}

// ---- wglChoosePixelFormatARB ----

// Positions: 1 single-sample, 2 four samples, 3 eight samples, 4 four samples single-buffered,
// 5 four samples slow, 6 four samples without alpha, 7 four samples 5-6-5.
std::vector<FBConfigRecord> MixedConfigs() {
    FBConfigRecord single = Multisample(4);
    single.doubleBuffer = false;
    FBConfigRecord slow = Multisample(4);
    slow.caveat = ConfigCaveat::Slow;
    FBConfigRecord noAlpha = Multisample(4);
    noAlpha.alphaBits = 0;
    FBConfigRecord rgb565 = Multisample(4);
    rgb565.redBits = 5;
    rgb565.greenBits = 6;
    rgb565.blueBits = 5;
    rgb565.bufferBits = 16;
    return Numbered({Config(), Multisample(4), Multisample(8), single, slow, noAlpha, rgb565});
}

TEST(WglChoosePixelFormat, SampleCountIsAMinimum) {
    const struct {
        int samples;
        std::vector<int> expected;
    } cases[] = {
        {2, {2, 3}}, {4, {2, 3}}, {8, {3}}, {16, {}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(Match(MixedConfigs(), ViewerAttributes(c.samples), &ok), c.expected)
            << c.samples << " samples";
        EXPECT_TRUE(ok);
    }
}

TEST(WglChoosePixelFormat, EachAttributeConstrainsAsDocumented) {
    const struct {
        const char* name;
        std::vector<int> attribs;
        std::vector<int> expected;
    } cases[] = {
        {"double buffering is exact", {WGL_DOUBLE_BUFFER_ARB, 0, 0, 0}, {4}},
        {"sample buffers are exact", {WGL_SAMPLE_BUFFERS_ARB, 0, 0, 0}, {1}},
        {"full acceleration rejects slow configs",
         {WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_SAMPLES_ARB, 4, WGL_DOUBLE_BUFFER_ARB, 1,
          WGL_ALPHA_BITS_ARB, 1, WGL_COLOR_BITS_ARB, 24, 0, 0},
         {2, 3}},
        {"no acceleration takes only slow configs", {WGL_ACCELERATION_ARB, WGL_NO_ACCELERATION_ARB, 0, 0},
         {5}},
        {"alpha is a minimum", {WGL_ALPHA_BITS_ARB, 1, WGL_SAMPLES_ARB, 8, 0, 0}, {3}},
        {"colour bits are red+green+blue", {WGL_COLOR_BITS_ARB, 17, WGL_SAMPLE_BUFFERS_ARB, 1,
                                           WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
                                           WGL_FULL_ACCELERATION_ARB, WGL_ALPHA_BITS_ARB, 8, 0, 0},
         {2, 3}},
        {"32 colour bits is more than RGBA8 has", {WGL_COLOR_BITS_ARB, 32, 0, 0}, {}},
        {"pixel type RGBA", {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_SAMPLES_ARB, 8, 0, 0}, {3}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        std::vector<int> found = Match(MixedConfigs(), c.attribs, &ok);
        EXPECT_TRUE(ok) << c.name;
        std::vector<int> expected = c.expected;
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << c.name;
    }
}

TEST(WglChoosePixelFormat, DrawToWindowNeedsAWindowConfigWithAVisual) {
    FBConfigRecord pbufferOnly = Config();
    pbufferOnly.drawableTypes = kDrawPbuffer;
    FBConfigRecord noVisual = Config();
    noVisual.hasVisual = false;
    std::vector<FBConfigRecord> configs = Numbered({pbufferOnly, noVisual, Config()});
    EXPECT_EQ(Match(configs, {WGL_DRAW_TO_WINDOW_ARB, 1, 0, 0}), (std::vector<int>{3}));
    // Without the attribute nothing is filtered.
    EXPECT_EQ(Match(configs, {0, 0}).size(), 3u);
}

TEST(WglChoosePixelFormat, RefusesUnknownAttributesAndValues) {
    const int kNumberPixelFormats = 0x2000;  // a real WGL attribute that this layer does not take
    const std::vector<std::vector<int>> refused = {
        {kNumberPixelFormats, 1, 0, 0},
        {WGL_SAMPLES_ARB, 4, 0x1234, 0, 0, 0},
        {WGL_ACCELERATION_ARB, 1, 0, 0},
    };
    for (const std::vector<int>& attribs : refused) {
        bool ok = true;
        std::vector<int> found = Match(MixedConfigs(), attribs, &ok);
        EXPECT_FALSE(ok) << std::hex << attribs[0];
        EXPECT_TRUE(found.empty());
    }
    // The float list is read with the same rules.
    const float floats[] = {static_cast<float>(kNumberPixelFormats), 1.0f, 0.0f, 0.0f};
    std::vector<int> found;
    EXPECT_FALSE(MatchPixelFormatAttributes(MixedConfigs(), nullptr, floats, &found));
    const float goodFloats[] = {static_cast<float>(WGL_SAMPLES_ARB), 8.0f, 0.0f, 0.0f};
    EXPECT_TRUE(MatchPixelFormatAttributes(MixedConfigs(), nullptr, goodFloats, &found));
    EXPECT_EQ(found, (std::vector<int>{3}));
}

TEST(WglChoosePixelFormat, SortsMatchesTheWayGlxDoes) {
    // Listed worst first; each neighbour pair differs in one sort key.
    FBConfigRecord argb = Multisample(4, 24);
    argb.screenDepth = false;
    FBConfigRecord slow = Multisample(4, 24);
    slow.caveat = ConfigCaveat::Slow;
    FBConfigRecord eight = Multisample(8, 24);
    FBConfigRecord stencil = Multisample(4, 24);
    stencil.stencilBits = 8;
    FBConfigRecord direct = Multisample(4, 24);
    direct.visualKind = VisualKind::kDirectColor;
    FBConfigRecord shallow = Multisample(4, 16);
    FBConfigRecord best = Multisample(4, 24);
    FBConfigRecord deeper = Multisample(4, 32);
    std::vector<FBConfigRecord> configs =
        Numbered({argb, slow, eight, stencil, direct, shallow, best, deeper});
    std::vector<int> attribs = {WGL_SAMPLES_ARB, 2, WGL_DEPTH_BITS_ARB, 16, 0, 0};
    // Screen depth, caveat, fewer samples, larger depth, less stencil, TrueColor before DirectColor.
    EXPECT_EQ(Match(configs, attribs), (std::vector<int>{8, 7, 5, 4, 6, 3, 2, 1}));
}

TEST(WglChoosePixelFormat, WritesAtMostTheMaximumAskedFor) {
    std::vector<FBConfigRecord> many;
    for (int i = 0; i < 30; ++i) many.push_back(Multisample(4, 16 + (i % 3) * 8));
    many = Numbered(many);
    std::vector<int> attribs = ViewerAttributes(4);
    int formats[21];
    std::fill(std::begin(formats), std::end(formats), -7);
    UINT count = 99;
    ASSERT_TRUE(ChooseFormatsFromRecords(many, attribs.data(), nullptr, 20, formats, &count));
    EXPECT_EQ(count, 20u);
    EXPECT_EQ(formats[20], -7) << "wrote past the maximum";
    // The first is the best of all thirty: a 32-bit depth config, lowest id.
    EXPECT_EQ(formats[0], 3);
    std::vector<int> all;
    MatchPixelFormatAttributes(many, attribs.data(), nullptr, &all);
    EXPECT_EQ(std::vector<int>(formats, formats + 20), std::vector<int>(all.begin(), all.begin() + 20));

    // No match is a success with no formats.
    attribs = ViewerAttributes(16);
    count = 99;
    EXPECT_TRUE(ChooseFormatsFromRecords(many, attribs.data(), nullptr, 20, formats, &count));
    EXPECT_EQ(count, 0u);
    // A missing count is refused.
    EXPECT_FALSE(ChooseFormatsFromRecords(many, attribs.data(), nullptr, 20, formats, nullptr));
}

// ---- extension string ----

TEST(WglExtensionString, AddsMultisampleOnlyForTheWholeGlxName) {
    const std::string base = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
    const std::string withMs = base + " WGL_ARB_multisample";
    const struct {
        const char* glx;
        std::string expected;
    } cases[] = {
        {nullptr, base},
        {"", base},
        {"GLX_ARB_multisample", withMs},
        {"GLX_EXT_visual_info GLX_ARB_multisample GLX_SGI_swap_control", withMs},
        {"GLX_EXT_visual_info GLX_ARB_multisample", withMs},
        {"GLX_ARB_multisample_extra GLX_ARB_multisample", withMs},
        {"GLX_ARB_multisample_extra", base},
        {"XGLX_ARB_multisample", base},
        {"GLX_EXT_visual_info\tGLX_ARB_multisample", base},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildWglExtensionString(c.glx), c.expected) << (c.glx ? c.glx : "(null)");
    }
}

}  // namespace
