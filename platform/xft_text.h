// Fonts and text drawing of the layer's own windows (dialogs, message boxes): Xft fonts found by
// fontconfig, texts measured and drawn as UTF-8. Only the layer includes this.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

struct _XftFont;
struct _XftDraw;
typedef struct _XftFont XftFont;
typedef struct _XftDraw XftDraw;

// The user-interface font "sans-serif:lang=zh-cn:pixelsize=N" (CJK-capable), opened once per size
// and kept for the process; null when no display or no font is available.
XftFont* PlatformOpenUiFont(int pixelSize);

// Font metrics in pixels.
int PlatformFontAscent(XftFont* font);
int PlatformFontDescent(XftFont* font);
// Distance from one line's top to the next one's.
int PlatformFontLineHeight(XftFont* font);

// Dialog base units of a font: average character width of the 52 Latin letters, rounded as
// (width / 26 + 1) / 2, and character height (ascent + descent).
void PlatformFontBaseUnits(XftFont* font, int* avgCharWidth, int* charHeight);

// Advance width of a UTF-8 text in pixels; 0 for an empty text or a null font.
int PlatformTextWidth(XftFont* font, const std::string& utf8);

// Draws a UTF-8 text with its baseline at y, in the colour given as 0xRRGGBB.
void PlatformDrawText(XftDraw* draw, XftFont* font, unsigned rgb, int x, int baselineY,
                      const std::string& utf8);

// An XftDraw for a drawable of the default visual and colormap; null on failure.
XftDraw* PlatformCreateXftDraw(Drawable drawable);
void PlatformDestroyXftDraw(XftDraw* draw);

// Breaks a UTF-8 text into lines no wider than maxWidth as measured: at line feeds, after blanks,
// and between characters of East Asian scripts; a single word wider than maxWidth is broken
// between characters. Blanks at a break are dropped. Bytes of broken UTF-8 sequences count as
// characters of their own, so any input ends.
std::vector<std::string> WrapTextLines(const std::string& utf8, int maxWidth,
                                       const std::function<int(const std::string&)>& measure);
