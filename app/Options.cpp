// Command-line parsing of the viewer with glibc's getopt_long.
#include "app/Options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "compare/ModeList.h"

#ifndef MSAAVIEWER_VERSION
// Used when the build defines no version of its own. ViewerVersion appends the macro to a
// std::string, so a replacement has to be a string literal with its quotes, not a bare number.
#define MSAAVIEWER_VERSION "1.0"
#endif

namespace {

// Options without a short form: their values lie outside the characters.
const int kFitOption = 0x100;
// Each value must differ from the others and stay at 0x100 or above: the parser's switch tells
// options apart by it, and OptionName takes anything below 0x100 for a short letter to print.
const int kModeOption = 0x101;
const int kSplitOption = 0x102;
const int kLensOption = 0x103;

// Largest --frames value: far beyond any useful capture, small enough for an int counter.
const long kMaxFrames = 100000000L;


// The name of the option as the user wrote it, for messages.
std::string OptionName(const option* pLong, int nShort) {
    // pLong has to be a real table entry; the closing entry has a null name, which cannot be
    // appended.
    std::string name = std::string("--") + pLong->name;
    // 's' gives "--samples (-s)", while 0x103 gives plain "--lens": the range test keeps a
    // long-only value from being cut down to a meaningless character.
    if (nShort > 0 && nShort < 0x100) name += std::string(" (-") + static_cast<char>(nShort) + ")";
    return name;
}

}  // namespace

// Negative counts are refused too, so --samples -1 cannot pass for the -1 in ViewerOptions that
// means the count was not given.
bool IsAcceptedSampleCount(int nSamples) {
    switch (nSamples) {
        case 0: case 1: case 2: case 4: case 8: case 16: return true;
        default: return false;
    }
}

// Works in three stages: the getopt_long scan fills *pOptions, then the words left over are taken
// as the model path, then settings that depend on each other are checked and completed. The first
// error ends the parse, leaving *pOptions partly filled, so callers should use it only after kRun.
// A repeated option overwrites its earlier value, except --model, which is refused the second
// time. The scan runs on getopt's global variables, so two parses must not overlap.
ParseResult ParseViewerOptions(int argc, char** argv, ViewerOptions* pOptions, std::string* pstrError) {
    static const option kLongOptions[] = {
        {"model", required_argument, nullptr, 'm'},
        {"samples", required_argument, nullptr, 's'},
        {"scene", required_argument, nullptr, 'S'},
        {"list-formats", no_argument, nullptr, 'l'},
        {"capture", required_argument, nullptr, 'c'},
        {"frames", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"fit", no_argument, nullptr, kFitOption},
        {"mode", required_argument, nullptr, kModeOption},
        {"split", required_argument, nullptr, kSplitOption},
        {"lens", required_argument, nullptr, kLensOption},
        {nullptr, 0, nullptr, 0},
    };
    // Leading ':' makes a missing value return ':' instead of '?'; getopt's own messages are off
    // because every error is reported as one line of our own.
    static const char kShortOptions[] = ":m:s:S:lc:f:hV";

    *pOptions = ViewerOptions();
    pstrError->clear();
    // Without arguments the defaults just assigned are the result, and getopt is not started on a
    // null argv.
    if (argc <= 0 || !argv) return ParseResult::kRun;

    // glibc starts a fresh scan (permutation state included) when optind is 0.
    optind = 0;
    opterr = 0;
    // Stores the message and yields kError, so that each check below can report and leave in one
    // return statement.
    auto fail = [&](const std::string& strMessage) {
        *pstrError = strMessage;
        return ParseResult::kError;
    };
    // Finds the table entry for the value getopt reports, to get from a short letter back to the
    // long name. The search stops at the entry with the null name and returns null when nothing
    // matches.
    auto findLong = [&](int nShort) -> const option* {
        for (const option* p = kLongOptions; p->name; ++p)
            if (p->val == nShort) return p;
        return nullptr;
    };
    // Kept apart from strModelPath because the check after the scan must know that the path came
    // from --model, to refuse a second one given as a plain word.
    bool bModelOption = false;
    for (;;) {
        int nLongIndex = -1;
        int c = getopt_long(argc, argv, kShortOptions, kLongOptions, &nLongIndex);
        // The options are used up. By default glibc has by now moved the plain words behind them,
        // so "scene.obj --fit" leaves scene.obj at argv[optind].
        if (c == -1) break;
        const char* pszArg = optarg;
        switch (c) {
            case 'm':
                // An empty strModelPath stands for the default model, so an empty name would
                // silently show that one instead of failing.
                if (!pszArg || !*pszArg) return fail("empty file name for --model");
                if (bModelOption) return fail("--model given twice");
                pOptions->strModelPath = pszArg;
                bModelOption = true;
                break;
            case 's': {
                long n = 0;
                // The parser runs first and only lets int values through, so the cast loses
                // nothing. "4x" fails in the parser, "3" parses but is not an accepted count.
                if (!ParseWholeNumber(pszArg, &n) || !IsAcceptedSampleCount(static_cast<int>(n)))
                    return fail(std::string("invalid value '") + (pszArg ? pszArg : "") +
                                "' for --samples (0, 1, 2, 4, 8 or 16)");
                pOptions->nSamples = static_cast<int>(n);
                break;
            }
            case 'S':
                if (pszArg && std::strcmp(pszArg, "grid") == 0) {
                    pOptions->scene = SceneChoice::kGrid;
                } else if (pszArg && std::strcmp(pszArg, "model") == 0) {
                    pOptions->scene = SceneChoice::kModel;
                } else {
                    return fail(std::string("invalid value '") + (pszArg ? pszArg : "") +
                                "' for --scene (grid or model)");
                }
                break;
            case 'l':
                pOptions->bListFormats = true;
                break;
            case 'c':
                // Capture() tests the path for being empty, so an empty name would turn the
                // capture into an interactive run.
                if (!pszArg || !*pszArg) return fail("empty file name for --capture");
                pOptions->strCapturePath = pszArg;
                break;
            case 'f': {
                long n = 0;
                // The lower bound of 1 also keeps negative numbers free to mean "not given", which
                // the checks after the scan rely on.
                if (!ParseWholeNumber(pszArg, &n) || n < 1 || n > kMaxFrames)
                    return fail(std::string("invalid value '") + (pszArg ? pszArg : "") +
                                "' for --frames (a whole number from 1 to " +
                                std::to_string(kMaxFrames) + ")");
                pOptions->nFrames = static_cast<int>(n);
                break;
            }
            case 'h':
                pOptions->bHelp = true;
                break;
            case 'V':
                pOptions->bVersion = true;
                break;
            case kFitOption:
                pOptions->bFit = true;
                break;
            case kModeOption:
            case kSplitOption: {
                // Both options share this case; c selects the name in the message, the list of
                // words offered and the field that is written.
                const char* pszName = c == kModeOption ? "--mode" : "--split";
                // "truth" is a starting mode for --mode only; --split refuses it. Case is ignored
                // here, but the word is stored as typed, so whoever reads strMode has to ignore
                // case as well.
                const bool bTruth = c == kModeOption && pszArg && strcasecmp(pszArg, "truth") == 0;
                // Only the wording is judged at this point. No window exists yet during parsing,
                // so a mode the driver lacks is reported later, when the application calls
                // PrepareCompare.
                if (!pszArg || !(IsModeWord(pszArg) || bTruth))
                    return fail(std::string("invalid value '") + (pszArg ? pszArg : "") + "' for " + pszName +
                                (c == kModeOption ? " (window, off, msaaN, ssaaN, fxaa or truth)"
                                                  : " (window, off, msaaN, ssaaN or fxaa)"));
                (c == kModeOption ? pOptions->strMode : pOptions->strSplitMode) = pszArg;
                break;
            }
            case kLensOption: {
                // X,Y: two whole numbers, each from 0 to 16383.
                std::string text = pszArg ? pszArg : "";
                // The text is split at the first comma: "10,20" gives 10 and 20. With "10,20,30"
                // the second part is "20,30", which ParseWholeNumber refuses for its trailing
                // characters, and an empty part such as in "10," fails as well.
                size_t nComma = text.find(',');
                long x = -1, y = -1;
                // The missing comma must be tested first, since both substr calls rely on a valid
                // position. Minus signs get through the parser, hence the separate tests for
                // values below 0.
                if (nComma == std::string::npos || !ParseWholeNumber(text.substr(0, nComma).c_str(), &x) ||
                    !ParseWholeNumber(text.substr(nComma + 1).c_str(), &y) || x < 0 || y < 0 || x > 16383 ||
                    y > 16383)
                    return fail("invalid value '" + text + "' for --lens (X,Y: a pixel of the window)");
                // Both coordinates are set together, so a test of nLensX alone tells whether a
                // lens was asked for, as the start-up code does.
                pOptions->nLensX = static_cast<int>(x);
                pOptions->nLensY = static_cast<int>(y);
                break;
            }
            case ':': {
                // A value is missing: optopt is the short form, 0 for a long one.
                const option* p = optopt ? findLong(optopt) : nullptr;
                // With no table entry to name, the message falls back on the word getopt has just
                // consumed.
                std::string name = p ? OptionName(p, optopt) : std::string(argv[optind - 1]);
                return fail("option " + name + " needs a value");
            }
            default: {
                // '?': an unknown option, or a long option given a value it does not take.
                std::string strWritten = optind > 0 && argv[optind - 1] ? argv[optind - 1] : "";
                // The word as written tells the cases apart. "--fit=1" names a known option, so it
                // is reported as taking no value; "--foo=1" matches no entry and is reported as
                // unknown option '--foo', without the value.
                if (strWritten.rfind("--", 0) == 0) {
                    size_t nEquals = strWritten.find('=');
                    if (nEquals != std::string::npos) {
                        std::string strName = strWritten.substr(2, nEquals - 2);
                        for (const option* p = kLongOptions; p->name; ++p)
                            if (strName == p->name)
                                return fail("option '--" + strName + "' takes no value");
                        strWritten = strWritten.substr(0, nEquals);
                    }
                    return fail("unknown option '" + strWritten + "'");
                }
                // For short letters optopt holds the one at fault: "-lx" is reported as '-x', not
                // as the whole group.
                if (optopt) return fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
                return fail("unknown option '" + strWritten + "'");
            }
        }
    }
    // Tested after the scan, so a bad option anywhere among the options wins over --help, while
    // the checks below are skipped: "--help a b" prints the help. Help also wins over the version.
    if (pOptions->bHelp) return ParseResult::kHelp;
    if (pOptions->bVersion) return ParseResult::kVersion;

    // What is left is the model path; one at most, and not as well as --model.
    int nLeft = argc - optind;
    if (nLeft > 1) return fail(std::string("more than one model file: '") + argv[optind] + "' and '" +
                               argv[optind + 1] + "'");
    if (nLeft == 1) {
        // Refused even when both name the same file.
        if (bModelOption) return fail(std::string("a model file is given twice: with --model and as '") +
                                      argv[optind] + "'");
        if (!*argv[optind]) return fail("empty model file name");
        pOptions->strModelPath = argv[optind];
    }
    // This must come before the default on the next line, which would otherwise hide whether
    // --frames was given.
    if (pOptions->nFrames >= 0 && !pOptions->Capture()) return fail("--frames needs --capture");
    if (pOptions->Capture() && pOptions->nFrames < 0) pOptions->nFrames = 1;
    // A model file shows the model scene unless --scene says otherwise.
    if (!pOptions->strModelPath.empty() && pOptions->scene == SceneChoice::kAsk)
        pOptions->scene = SceneChoice::kModel;
    // The scene may still be kAsk and the sample count -1 here; for a capture,
    // CViewerApp::ReadCommandLine replaces them with fixed choices.
    return ParseResult::kRun;
}

std::string ViewerUsageHint(const char* pszProgram) {
    return std::string("Try '") + pszProgram + " --help' for more information.";
}

// The text repeats limits and defaults that the parser holds separately, such as the sample
// counts, the single capture frame and the mode words, so a change to either needs the other
// updated. pszProgram must not be null.
std::string ViewerUsage(const char* pszProgram) {
    std::string p = pszProgram;
    return "Usage: " + p + " [OPTION]... [MODEL]\n"
           "Shows multisample antialiasing at a sample count you pick, on a grid of rotating\n"
           "quads or on a lit model scene. Without options it asks for the sample count\n"
           "and the scene and shows 3DS\\SCENE.3ds of the working directory.\n"
           "\n"
           "  MODEL, -m, --model FILE      show this model file: 3DS, glTF 2.0 (.gltf, .glb),\n"
           "                               OBJ, STL or PLY (its textures are looked up in\n"
           "                               its own folder); the model scene unless --scene\n"
           "                               says otherwise\n"
           "  -s, --samples N              sample count as if picked in the dialog: 1, 2, 4, 8\n"
           "                               or 16; 0 draws without multisampling\n"
           "  -S, --scene grid|model       the scene, without the question box\n"
           "  -l, --list-formats           print the display's pixel formats, the format each\n"
           "                               dialog choice resolves to, the framebuffer sample\n"
           "                               counts, sample shading and the modes, then exit\n"
           "  -c, --capture FILE.png       draw --frames frames unpaced, write the last one as\n"
           "                               PNG and exit; no dialog and no boxes (their texts go\n"
           "                               to standard error); the sample count defaults to 1\n"
           "                               and the scene to the model scene\n"
           "  -f, --frames N               frames drawn for --capture (default 1)\n"
           "  --fit                        start with the model framed (as F does): scaled so\n"
           "                               that what is drawn is 16 units across\n"
           "  --mode MODE                  start in this antialiasing mode (as M picks it):\n"
           "                               window (the window's own format), off, msaaN,\n"
           "                               ssaaN (every sample shaded) or fxaa; --list-formats\n"
           "                               names the modes the driver has; truth starts\n"
           "                               paused on the frame's truth, as T shows it\n"
           "  --split MODE                 start with the split view, MODE left of the divider\n"
           "  --lens X,Y                   start with the lens over the window's pixel X,Y\n"
           "  -h, --help                   print this help and exit\n"
           "  -V, --version                print the version and exit\n"
           "  --                           end of options\n"
           "\n"
           "Keys in the window: drag with the left button to turn the camera, the wheel to move,\n"
           "the right button to stop the spin, arrows and Page Up/Down to move the light, Space\n"
           "for the light's target, F to frame the model, F12 to save a screenshot, Esc to quit.\n"
           "M and Shift+M step through the antialiasing modes, V splits the window (N steps the\n"
           "left side's mode, the middle button drags the divider), Z shows a lens of the pixels\n"
           "under the pointer, P pauses every animation and '.' then draws the next frame.\n"
           "\n"
           "At start-up a line on standard output tells the sample count asked for, the pixel\n"
           "format chosen and what the rendering context really has. Every message box is also\n"
           "written to standard error.\n"
           "\n"
           "Exit status: 0 on success, 2 for a bad option or a mode the driver lacks, non-zero\n"
           "when the viewer fails.\n";
}

std::string ViewerVersion() { return std::string("msaaviewer ") + MSAAVIEWER_VERSION; }

// A whole decimal number with nothing after it: an optional leading minus, then digits only.
// False for empty text, blanks, a plus sign, trailing characters or values outside int.
bool ParseWholeNumber(const char* pszText, long* pnValue) {
    if (!pszText) return false;
    // strtol itself would skip leading blanks and take a plus sign, so the first character is
    // checked by hand. " 4" and "+4" fail here, and so does a lone "-", whose next character is
    // the terminator.
    const char* pDigits = pszText[0] == '-' ? pszText + 1 : pszText;
    if (*pDigits < '0' || *pDigits > '9') return false;
    char* pEnd = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    long n = std::strtol(pszText, &pEnd, 10);
    // pEnd is where the digits stopped: for "8x" it points at the x, and the text is refused.
    if (errno != 0 || !pEnd || *pEnd != '\0') return false;
    // Where long has 64 bits, 3000000000 converts without an error, yet callers cast the result to
    // int. On this and every other failure *pnValue is left untouched.
    if (n < INT_MIN || n > INT_MAX) return false;
    *pnValue = n;
    return true;
}
