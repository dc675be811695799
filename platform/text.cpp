// Code page 936 <-> UTF-8 conversion with glibc's iconv, and the Xft fonts and text drawing of
// the layer's own windows.
#include "text.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "controls.h"
#include "platform_internal.h"
#include "xft_text.h"

namespace {

// Length of the UTF-8 sequence starting at s[i] (at most n - i bytes); 1 for a byte that does not
// begin a well-formed sequence.
size_t Utf8SequenceLength(const unsigned char* s, size_t i, size_t n) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) return 1;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 1;
    }
    return len;
}

// Runs a conversion; on an input sequence that does not convert, appends the replacement and
// skips the bytes that skip(in, left) gives. Without a converter only ASCII passes; everything
// else is replaced.
std::string Convert(const char* to, const char* from, const char* text, size_t length,
                    const char* replacement, size_t (*skip)(const unsigned char* s, size_t i, size_t n)) {
    std::string out;
    if (!text || length == 0) return out;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(text);
    bool converted = PlatformConvertEncoding(to, from, text, length, &out, [&](size_t pos, std::string* o) {
        *o += replacement;
        return skip(base, pos, length);
    });
    if (converted) return out;
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = base[i];
        if (c < 0x80) out += static_cast<char>(c); else out += replacement;
    }
    return out;
}

// A byte of code page 936 that does not convert is skipped alone, so that a following ASCII byte
// (a common second byte of a broken pair) survives.
size_t SkipOneByte(const unsigned char*, size_t, size_t) { return 1; }

// A UTF-8 character without a GBK form is skipped whole.
size_t SkipUtf8Character(const unsigned char* s, size_t i, size_t n) { return Utf8SequenceLength(s, i, n); }

// Decodes the character at s[i] of length len (from Utf8SequenceLength); broken bytes give
// their own value.
unsigned DecodeUtf8(const unsigned char* s, size_t i, size_t len) {
    if (len == 1) return s[i];
    unsigned cp = s[i] & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

// East Asian characters allow a line break before and after each of them.
bool IsBreakableSingle(unsigned cp) { return cp >= 0x2E80; }

}  // namespace

// The one iconv loop of the layer. Converters are opened once per pair of encodings and kept for
// the thread (iconv descriptors carry shift state, so threads do not share them).
bool PlatformConvertEncoding(const char* to, const char* from, const char* text, size_t length,
                             std::string* out, const std::function<size_t(size_t, std::string*)>& invalid) {
    struct Converters {
        std::map<std::pair<std::string, std::string>, iconv_t> open;
        ~Converters() {
            for (auto& entry : open) {
                if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
            }
        }
    };
    thread_local Converters converters;
    auto key = std::make_pair(std::string(to), std::string(from));
    auto it = converters.open.find(key);
    if (it == converters.open.end()) it = converters.open.emplace(key, iconv_open(to, from)).first;
    iconv_t cd = it->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    if (length == 0) return true;

    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out->append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): the caller replaces it or gives up.
        size_t n = invalid(length - inLeft, out);
        if (n == 0) return false;
        if (n > inLeft) n = inLeft;
        in += n;
        inLeft -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    out->append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
}

// Converts code page 936 bytes to UTF-8; bytes that do not convert become U+FFFD.
std::string CodePageToUtf8(const char* text) {
    if (!text) return std::string();
    return Convert("UTF-8", "CP936", text, std::strlen(text), "\xEF\xBF\xBD", SkipOneByte);
}

// Converts UTF-8 to code page 936; characters without a GBK form become '?'.
std::string Utf8ToCodePage(const std::string& utf8) {
    return Convert("CP936", "UTF-8", utf8.data(), utf8.size(), "?", SkipUtf8Character);
}

// Breaks a UTF-8 text into lines that fit maxWidth.
std::vector<std::string> WrapTextLines(const std::string& utf8, int maxWidth,
                                       const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> lines;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    std::string line;
    std::string blanks;  // blanks seen after the line's last token, kept only if a token follows

    // Appends one token (a word or a single East Asian character) to the current lines.
    auto placeToken = [&](const std::string& token) {
        std::string candidate = line + blanks + token;
        blanks.clear();
        if (line.empty() ? measure(token) <= maxWidth : measure(candidate) <= maxWidth) {
            line = line.empty() ? token : candidate;
            return;
        }
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        if (measure(token) <= maxWidth) {
            line = token;
            return;
        }
        // A word wider than the line: break it between characters.
        for (size_t i = 0; i < token.size();) {
            size_t len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(token.data()), i,
                                            token.size());
            std::string ch = token.substr(i, len);
            i += len;
            if (line.empty() || measure(line + ch) <= maxWidth) {
                line += ch;
            } else {
                lines.push_back(line);
                line = ch;
            }
        }
    };

    std::string word;
    for (size_t i = 0; i < n;) {
        size_t len = Utf8SequenceLength(s, i, n);
        unsigned cp = DecodeUtf8(s, i, len);
        std::string ch = utf8.substr(i, len);
        i += len;
        if (cp == '\n' || cp == ' ' || cp == '\t' || IsBreakableSingle(cp)) {
            if (!word.empty()) {
                placeToken(word);
                word.clear();
            }
            if (cp == '\n') {
                lines.push_back(line);
                line.clear();
                blanks.clear();
            } else if (cp == ' ' || cp == '\t') {
                if (!line.empty()) blanks += ' ';
            } else {
                placeToken(ch);
            }
        } else if (cp != '\r') {
            word += ch;
        }
    }
    if (!word.empty()) placeToken(word);
    lines.push_back(line);
    return lines;
}

namespace {

// Fonts by pixel size, kept for the life of the process (the display stays open).
std::map<int, XftFont*>& FontCache() {
    static std::map<int, XftFont*> cache;
    return cache;
}

// A server-side (X core) font standing in for an Xft font when fontconfig offers none. The
// XftFont record handed out carries its metrics, so callers measure and lay out as with Xft;
// the text calls below draw such fonts with the core protocol.
struct CoreFont {
    XFontStruct* info = nullptr;
    bool twoByte = false;  // a font of 16-bit characters (ISO 10646 registry), else 8-bit
};
std::map<XftFont*, CoreFont>& CoreFonts() {
    static std::map<XftFont*, CoreFont> fonts;
    return fonts;
}

// The core font behind a handle; null for an Xft font.
const CoreFont* CoreFontOf(XftFont* font) {
    auto it = CoreFonts().find(font);
    return it == CoreFonts().end() ? nullptr : &it->second;
}

// The full name the server gives a loaded font, or the pattern it was asked for.
std::string LoadedFontName(Display* dpy, XFontStruct* info, const std::string& pattern) {
    unsigned long atom = 0;
    if (!XGetFontProperty(info, XA_FONT, &atom) || atom == 0) return pattern;
    char* name = XGetAtomName(dpy, static_cast<Atom>(atom));
    if (!name) return pattern;
    std::string out = name;
    XFree(name);
    return out;
}

// Opens the best core font for a pixel size: a fixed font with the ISO 10646 registry (all the
// texts, the Chinese ones where the server has the glyphs), else the server's "fixed", which
// every X server has. Null when even that fails.
XftFont* OpenCoreUiFont(Display* dpy, int pixelSize, const char* reason) {
    const std::string sized = "-misc-fixed-medium-r-*--" + std::to_string(pixelSize) + "-*-*-*-*-*-iso10646-1";
    const std::string patterns[] = {sized, "-misc-fixed-medium-r-*--*-*-*-*-*-*-iso10646-1", "fixed"};
    for (const std::string& pattern : patterns) {
        BeginErrorTrap();
        XFontStruct* info = XLoadQueryFont(dpy, pattern.c_str());
        EndErrorTrap();
        if (!info) continue;
        XftFont* font = new XftFont{};
        font->ascent = info->ascent;
        font->descent = info->descent;
        font->height = info->ascent + info->descent;
        font->max_advance_width = info->max_bounds.width;
        CoreFont core;
        core.info = info;
        core.twoByte = info->min_byte1 != 0 || info->max_byte1 != 0;
        CoreFonts()[font] = core;
        static bool reported = false;
        if (!reported) {
            reported = true;
            std::string line = std::string(reason) + "; using the X core font \"" +
                               LoadedFontName(dpy, info, pattern) + "\" for the dialogs";
            ReportPlatformError("fonts", line.c_str());
        }
        return font;
    }
    return nullptr;
}

// The characters of a UTF-8 text as core-font characters: 16-bit ones for a font of the ISO
// 10646 registry (characters beyond its 16 bits become '?'), Latin-1 bytes otherwise.
std::vector<XChar2b> CoreCharacters16(const std::string& utf8) {
    std::vector<XChar2b> out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        size_t len = Utf8SequenceLength(s, i, utf8.size());
        unsigned cp = len == 1 && s[i] >= 0x80 ? '?' : DecodeUtf8(s, i, len);
        i += len;
        if (cp > 0xFFFF) cp = '?';
        XChar2b c;
        c.byte1 = static_cast<unsigned char>(cp >> 8);
        c.byte2 = static_cast<unsigned char>(cp & 0xFF);
        out.push_back(c);
    }
    return out;
}
std::string CoreCharacters8(const std::string& utf8) {
    std::string out;
    for (const XChar2b& c : CoreCharacters16(utf8)) out += c.byte1 ? '?' : static_cast<char>(c.byte2);
    return out;
}

}  // namespace

// Opens (once) the CJK-capable user-interface font of a pixel size; without any font from
// fontconfig, an X core font.
XftFont* PlatformOpenUiFont(int pixelSize) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return nullptr;
    auto& cache = FontCache();
    auto it = cache.find(pixelSize);
    if (it != cache.end()) return it->second;
    XftFont* font = nullptr;
    // NOTE: on a screen whose default visual is not TrueColor (8-bit PseudoColor), Xft's glyphs
    // come out as solid bars, antialiased or not; core fonts draw in a colormap pixel and stay
    // readable there.
    if (DefaultVisual(dpy, PlatformScreen())->c_class != TrueColor) {
        font = OpenCoreUiFont(dpy, pixelSize, "the screen has no TrueColor visual");
    } else {
        std::string name = "sans-serif:lang=zh-cn:pixelsize=" + std::to_string(pixelSize);
        font = XftFontOpenName(dpy, PlatformScreen(), name.c_str());
        if (!font) font = OpenCoreUiFont(dpy, pixelSize, "fontconfig offers no font");
    }
    if (!font) ReportPlatformError("PlatformOpenUiFont", "no font for the dialogs");
    cache[pixelSize] = font;
    return font;
}

// Ascent and descent of a font; 0 without one.
int PlatformFontAscent(XftFont* font) { return font ? font->ascent : 0; }
int PlatformFontDescent(XftFont* font) { return font ? font->descent : 0; }

// Line spacing: the font's height, at least ascent + descent.
int PlatformFontLineHeight(XftFont* font) {
    if (!font) return 0;
    return font->height > font->ascent + font->descent ? font->height : font->ascent + font->descent;
}

// Average width of the Latin letters and the character height, as dialog base units use them.
void PlatformFontBaseUnits(XftFont* font, int* avgCharWidth, int* charHeight) {
    int width = PlatformTextWidth(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int avg = (width / 26 + 1) / 2;
    int height = font ? font->ascent + font->descent : 0;
    // Fallback when no font is available: the classic base units of an 8-point dialog font.
    if (avg <= 0) avg = 6;
    if (height <= 0) height = 13;
    if (avgCharWidth) *avgCharWidth = avg;
    if (charHeight) *charHeight = height;
}

// Advance width of a UTF-8 text.
int PlatformTextWidth(XftFont* font, const std::string& utf8) {
    Display* dpy = PlatformDisplay();
    if (!font || !dpy || utf8.empty()) return 0;
    if (const CoreFont* core = CoreFontOf(font)) {
        if (core->twoByte) {
            std::vector<XChar2b> chars = CoreCharacters16(utf8);
            return XTextWidth16(core->info, chars.data(), static_cast<int>(chars.size()));
        }
        std::string bytes = CoreCharacters8(utf8);
        return XTextWidth(core->info, bytes.data(), static_cast<int>(bytes.size()));
    }
    XGlyphInfo extents;
    XftTextExtentsUtf8(dpy, font, reinterpret_cast<const FcChar8*>(utf8.data()),
                       static_cast<int>(utf8.size()), &extents);
    return extents.xOff;
}

// Draws a UTF-8 text in an 0xRRGGBB colour.
void PlatformDrawText(XftDraw* draw, XftFont* font, unsigned rgb, int x, int baselineY,
                      const std::string& utf8) {
    Display* dpy = PlatformDisplay();
    if (!draw || !font || !dpy || utf8.empty()) return;
    if (const CoreFont* core = CoreFontOf(font)) {
        Drawable drawable = XftDrawDrawable(draw);
        GC gc = XCreateGC(dpy, drawable, 0, nullptr);
        XSetFont(dpy, gc, core->info->fid);
        XSetForeground(dpy, gc, ToolkitPixelOfColour(rgb));
        if (core->twoByte) {
            std::vector<XChar2b> chars = CoreCharacters16(utf8);
            XDrawString16(dpy, drawable, gc, x, baselineY, chars.data(), static_cast<int>(chars.size()));
        } else {
            std::string bytes = CoreCharacters8(utf8);
            XDrawString(dpy, drawable, gc, x, baselineY, bytes.data(), static_cast<int>(bytes.size()));
        }
        XFreeGC(dpy, gc);
        return;
    }
    int screen = PlatformScreen();
    XRenderColor value;
    value.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    value.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    value.alpha = 0xFFFF;
    XftColor color;
    if (!XftColorAllocValue(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &value,
                            &color)) {
        return;
    }
    XftDrawStringUtf8(draw, &color, font, x, baselineY, reinterpret_cast<const FcChar8*>(utf8.data()),
                      static_cast<int>(utf8.size()));
    XftColorFree(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &color);
}

// An XftDraw on a drawable of the default visual.
XftDraw* PlatformCreateXftDraw(Drawable drawable) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return nullptr;
    int screen = PlatformScreen();
    return XftDrawCreate(dpy, drawable, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
}

// Frees an XftDraw (null is allowed).
void PlatformDestroyXftDraw(XftDraw* draw) {
    if (draw) XftDrawDestroy(draw);
}
