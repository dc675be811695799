// FBConfig records of the screen and the pure rules that choose pixel formats among them.
#include "pixel_format.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform_internal.h"

namespace {

// Colour bits of a record that count as its colour depth: red, green and blue.
int ColorBits(const FBConfigRecord& c) { return c.redBits + c.greenBits + c.blueBits; }

// What an attribute list asks for; -1 marks an attribute the list does not name.
struct AttributeRequest {
    int drawToWindow = -1;
    int supportOpenGL = -1;
    int acceleration = -1;
    int doubleBuffer = -1;
    int pixelType = -1;
    int colorBits = -1;
    int redBits = -1;
    int greenBits = -1;
    int blueBits = -1;
    int alphaBits = -1;
    int depthBits = -1;
    int stencilBits = -1;
    int sampleBuffers = -1;
    int samples = -1;
};

// Stores one (attribute, value) pair in the request; false for an unknown attribute or value.
bool StoreAttribute(AttributeRequest* r, int attribute, int value) {
    switch (attribute) {
        case WGL_DRAW_TO_WINDOW_ARB: r->drawToWindow = value != 0; return true;
        case WGL_SUPPORT_OPENGL_ARB: r->supportOpenGL = value != 0; return true;
        case WGL_ACCELERATION_ARB:
            if (value != WGL_NO_ACCELERATION_ARB && value != WGL_GENERIC_ACCELERATION_ARB &&
                value != WGL_FULL_ACCELERATION_ARB)
                return false;
            r->acceleration = value;
            return true;
        case WGL_DOUBLE_BUFFER_ARB: r->doubleBuffer = value != 0; return true;
        case WGL_PIXEL_TYPE_ARB: r->pixelType = value; return true;
        case WGL_COLOR_BITS_ARB: r->colorBits = std::max(value, 0); return true;
        case WGL_RED_BITS_ARB: r->redBits = std::max(value, 0); return true;
        case WGL_GREEN_BITS_ARB: r->greenBits = std::max(value, 0); return true;
        case WGL_BLUE_BITS_ARB: r->blueBits = std::max(value, 0); return true;
        case WGL_ALPHA_BITS_ARB: r->alphaBits = std::max(value, 0); return true;
        case WGL_DEPTH_BITS_ARB: r->depthBits = std::max(value, 0); return true;
        case WGL_STENCIL_BITS_ARB: r->stencilBits = std::max(value, 0); return true;
        case WGL_SAMPLE_BUFFERS_ARB: r->sampleBuffers = std::max(value, 0); return true;
        case WGL_SAMPLES_ARB: r->samples = std::max(value, 0); return true;
        default: return false;
    }
}

// True when the record meets every constraint of the request.
bool MeetsRequest(const FBConfigRecord& c, const AttributeRequest& r) {
    if (r.drawToWindow >= 0 && r.drawToWindow != ((c.drawableTypes & kDrawWindow) != 0 && c.hasVisual))
        return false;
    if (r.supportOpenGL == 0) return false;  // every config here renders with OpenGL
    if (r.acceleration == WGL_FULL_ACCELERATION_ARB && c.caveat == ConfigCaveat::Slow) return false;
    if (r.acceleration == WGL_NO_ACCELERATION_ARB && c.caveat != ConfigCaveat::Slow) return false;
    if (r.acceleration == WGL_GENERIC_ACCELERATION_ARB) return false;  // no generic driver exists
    if (r.doubleBuffer >= 0 && r.doubleBuffer != (c.doubleBuffer ? 1 : 0)) return false;
    if (r.pixelType >= 0 && (r.pixelType == WGL_TYPE_RGBA_ARB) != c.rgba) return false;
    if (r.colorBits > 0 && ColorBits(c) < r.colorBits) return false;
    if (r.redBits > 0 && c.redBits < r.redBits) return false;
    if (r.greenBits > 0 && c.greenBits < r.greenBits) return false;
    if (r.blueBits > 0 && c.blueBits < r.blueBits) return false;
    if (r.alphaBits > 0 && c.alphaBits < r.alphaBits) return false;
    if (r.depthBits > 0 && c.depthBits < r.depthBits) return false;
    if (r.stencilBits > 0 && c.stencilBits < r.stencilBits) return false;
    if (r.sampleBuffers >= 0 && c.sampleBuffers != r.sampleBuffers) return false;
    if (r.samples > 0 && c.samples < r.samples) return false;
    return c.level == 0 && !c.stereo;
}

// The GLX sort order of glXChooseFBConfig: true when a comes before b for this request.
bool GlxPrefers(const FBConfigRecord& a, const FBConfigRecord& b, const AttributeRequest& r) {
    // GLX here puts configs with visuals deeper than the screen (ARGB visuals) after all others.
    if (a.screenDepth != b.screenDepth) return a.screenDepth;
    if (a.caveat != b.caveat) return a.caveat < b.caveat;
    // Larger total of the colour components the request named with a non-zero size.
    bool anyColor = r.colorBits > 0;
    auto colorSum = [&](const FBConfigRecord& c) {
        int sum = 0;
        if (anyColor || r.redBits > 0) sum += c.redBits;
        if (anyColor || r.greenBits > 0) sum += c.greenBits;
        if (anyColor || r.blueBits > 0) sum += c.blueBits;
        if (r.alphaBits > 0) sum += c.alphaBits;
        return sum;
    };
    int sa = colorSum(a), sb = colorSum(b);
    if (sa != sb) return sa > sb;
    if (a.bufferBits != b.bufferBits) return a.bufferBits < b.bufferBits;
    if (a.doubleBuffer != b.doubleBuffer) return !a.doubleBuffer;
    if (a.auxBuffers != b.auxBuffers) return a.auxBuffers < b.auxBuffers;
    if (a.sampleBuffers != b.sampleBuffers) return a.sampleBuffers < b.sampleBuffers;
    if (a.samples != b.samples) return a.samples < b.samples;
    if (a.depthBits != b.depthBits) return a.depthBits > b.depthBits;
    if (a.stencilBits != b.stencilBits) return a.stencilBits < b.stencilBits;
    if (a.visualKind != b.visualKind) return a.visualKind < b.visualKind;
    return a.id != b.id ? a.id < b.id : a.position < b.position;
}

// Reads a whole (attribute, value) list into the request; false on an unknown entry.
template <typename T>
bool ReadAttributeList(const T* list, AttributeRequest* r) {
    if (!list) return true;
    // A list longer than any real request is malformed (no terminator): refuse it.
    const int kMaxPairs = 256;
    for (int i = 0; i < kMaxPairs; ++i) {
        int attribute = static_cast<int>(list[2 * i]);
        if (attribute == 0) return true;
        if (!StoreAttribute(r, attribute, static_cast<int>(list[2 * i + 1]))) return false;
    }
    return false;
}

}  // namespace

// Best single-sample RGBA window config meeting the descriptor; its position or 0.
int ChooseDescriptorFormat(const std::vector<FBConfigRecord>& configs,
                           const PIXELFORMATDESCRIPTOR& pfd) {
    const bool wantDouble = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
    const int needColor = std::min<int>(pfd.cColorBits, 24);
    const FBConfigRecord* best = nullptr;
    long bestScore[4] = {0, 0, 0, 0};
    for (const FBConfigRecord& c : configs) {
        if (!c.rgba || !(c.drawableTypes & kDrawWindow) || !c.hasVisual) continue;
        if (c.level != 0 || c.stereo) continue;
        if (c.sampleBuffers != 0 || c.samples > 1) continue;
        if (wantDouble && !c.doubleBuffer) continue;
        if (ColorBits(c) < needColor || c.alphaBits < pfd.cAlphaBits ||
            c.depthBits < pfd.cDepthBits || c.stencilBits < pfd.cStencilBits)
            continue;
        // Lower is better, compared in this order: caveat, a visual of another depth than the
        // screen's or of another class than TrueColor, buffering other than asked, excess bits of
        // the asked-for buffers, then accumulation and auxiliary buffers.
        int accum = c.accumRedBits + c.accumGreenBits + c.accumBlueBits + c.accumAlphaBits;
        long score[4] = {
            static_cast<long>(c.caveat) * 4 + (c.screenDepth ? 0 : 2) +
                (c.visualKind == VisualKind::kTrueColor ? 0 : 1),
            (c.doubleBuffer != wantDouble) ? 1L : 0L,
            static_cast<long>((ColorBits(c) - needColor) + (c.alphaBits - pfd.cAlphaBits) +
                              (c.depthBits - pfd.cDepthBits) + (c.stencilBits - pfd.cStencilBits)),
            static_cast<long>(std::abs(accum - pfd.cAccumBits) + c.auxBuffers)};
        if (!best || std::lexicographical_compare(score, score + 4, bestScore, bestScore + 4)) {
            best = &c;
            std::copy(score, score + 4, bestScore);
        }
    }
    return best ? best->position : 0;
}

// Matching positions for a WGL attribute list, sorted as glXChooseFBConfig sorts.
bool MatchPixelFormatAttributes(const std::vector<FBConfigRecord>& configs, const int* intAttribs,
                                const float* floatAttribs, std::vector<int>* matches) {
    matches->clear();
    AttributeRequest request;
    if (!ReadAttributeList(intAttribs, &request) || !ReadAttributeList(floatAttribs, &request))
        return false;
    std::vector<const FBConfigRecord*> found;
    for (const FBConfigRecord& c : configs)
        if (MeetsRequest(c, request)) found.push_back(&c);
    std::stable_sort(found.begin(), found.end(),
                     [&](const FBConfigRecord* a, const FBConfigRecord* b) {
                         return GlxPrefers(*a, *b, request);
                     });
    for (const FBConfigRecord* c : found) matches->push_back(c->position);
    return true;
}

// The best matches of the attribute lists, at most nMaxFormats of them.
BOOL ChooseFormatsFromRecords(const std::vector<FBConfigRecord>& configs, const int* piAttribIList,
                              const float* pfAttribFList, UINT nMaxFormats, int* piFormats,
                              UINT* nNumFormats) {
    if (!nNumFormats || (nMaxFormats > 0 && !piFormats)) return FALSE;
    std::vector<int> matches;
    if (!MatchPixelFormatAttributes(configs, piAttribIList, pfAttribFList, &matches)) return FALSE;
    UINT count = 0;
    for (int position : matches) {
        if (count >= nMaxFormats) break;
        piFormats[count++] = position;
    }
    *nNumFormats = count;
    return TRUE;
}

// The WGL names that the GLX extensions support, blank-separated.
std::string BuildWglExtensionString(const char* glxExtensions) {
    std::string names = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
    if (ExtensionListHasWord(glxExtensions, "GLX_ARB_multisample")) names += " WGL_ARB_multisample";
    return names;
}

namespace {

// The default screen's FBConfigs, read once.
struct ScreenConfigs {
    bool read = false;
    std::vector<FBConfigRecord> records;  // the configs as plain values, in the server's order
    GLXFBConfig* configs = nullptr;       // GLX's list, kept for the life of the connection
};
ScreenConfigs g_screenConfigs;

// One attribute of a config; 0 when GLX does not know it.
int ConfigAttrib(Display* dpy, GLXFBConfig config, int attribute) {
    int value = 0;
    if (glXGetFBConfigAttrib(dpy, config, attribute, &value) != Success) return 0;
    return value;
}

// Copies every FBConfig of the default screen into the records.
void ReadConfigs() {
    g_screenConfigs.read = true;
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    int count = 0;
    PlatformCheckConnection();
    g_screenConfigs.configs = glXGetFBConfigs(dpy, PlatformScreen(), &count);
    if (!g_screenConfigs.configs || count <= 0) {
        ReportPlatformError("pixel formats", "the screen has no GLX FBConfigs");
        return;
    }
    g_screenConfigs.records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        GLXFBConfig cfg = g_screenConfigs.configs[i];
        FBConfigRecord r;
        r.id = ConfigAttrib(dpy, cfg, GLX_FBCONFIG_ID);
        r.position = i + 1;
        r.rgba = (ConfigAttrib(dpy, cfg, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
        r.drawableTypes = ConfigAttrib(dpy, cfg, GLX_DRAWABLE_TYPE) &
                          (kDrawWindow | kDrawPixmap | kDrawPbuffer);
        r.doubleBuffer = ConfigAttrib(dpy, cfg, GLX_DOUBLEBUFFER) != 0;
        r.stereo = ConfigAttrib(dpy, cfg, GLX_STEREO) != 0;
        r.level = ConfigAttrib(dpy, cfg, GLX_LEVEL);
        r.bufferBits = ConfigAttrib(dpy, cfg, GLX_BUFFER_SIZE);
        r.redBits = ConfigAttrib(dpy, cfg, GLX_RED_SIZE);
        r.greenBits = ConfigAttrib(dpy, cfg, GLX_GREEN_SIZE);
        r.blueBits = ConfigAttrib(dpy, cfg, GLX_BLUE_SIZE);
        r.alphaBits = ConfigAttrib(dpy, cfg, GLX_ALPHA_SIZE);
        r.depthBits = ConfigAttrib(dpy, cfg, GLX_DEPTH_SIZE);
        r.stencilBits = ConfigAttrib(dpy, cfg, GLX_STENCIL_SIZE);
        r.auxBuffers = ConfigAttrib(dpy, cfg, GLX_AUX_BUFFERS);
        r.accumRedBits = ConfigAttrib(dpy, cfg, GLX_ACCUM_RED_SIZE);
        r.accumGreenBits = ConfigAttrib(dpy, cfg, GLX_ACCUM_GREEN_SIZE);
        r.accumBlueBits = ConfigAttrib(dpy, cfg, GLX_ACCUM_BLUE_SIZE);
        r.accumAlphaBits = ConfigAttrib(dpy, cfg, GLX_ACCUM_ALPHA_SIZE);
        r.sampleBuffers = ConfigAttrib(dpy, cfg, GLX_SAMPLE_BUFFERS);
        r.samples = ConfigAttrib(dpy, cfg, GLX_SAMPLES);
        int caveat = ConfigAttrib(dpy, cfg, GLX_CONFIG_CAVEAT);
        r.caveat = caveat == GLX_SLOW_CONFIG            ? ConfigCaveat::Slow
                   : caveat == GLX_NON_CONFORMANT_CONFIG ? ConfigCaveat::NonConformant
                                                         : ConfigCaveat::NoCaveat;
        r.hasVisual = ConfigAttrib(dpy, cfg, GLX_VISUAL_ID) != 0;
        int visualType = ConfigAttrib(dpy, cfg, GLX_X_VISUAL_TYPE);
        r.visualKind = visualType == GLX_TRUE_COLOR     ? VisualKind::kTrueColor
                       : visualType == GLX_DIRECT_COLOR ? VisualKind::kDirectColor
                                                        : VisualKind::kOther;
        if (r.hasVisual) {
            XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, cfg);
            r.screenDepth = vi && vi->depth == DefaultDepth(dpy, PlatformScreen());
            if (vi) XFree(vi);
        }
        g_screenConfigs.records.push_back(r);
    }
}

}  // namespace

// The screen's config records, read on first use.
const std::vector<FBConfigRecord>& ScreenFBConfigRecords() {
    if (!g_screenConfigs.read) ReadConfigs();
    return g_screenConfigs.records;
}

// The GLX config behind a pixel-format number.
GLXFBConfig PlatformFBConfigAt(int position) {
    const std::vector<FBConfigRecord>& records = ScreenFBConfigRecords();
    if (position < 1 || position > static_cast<int>(records.size()) || !g_screenConfigs.configs) return nullptr;
    return g_screenConfigs.configs[position - 1];
}
