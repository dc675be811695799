// The viewer's command line: what a run is asked to do instead of asking the user.
#pragma once

#include <string>

// Which scene a run shows without asking; kAsk keeps the question box.
enum class SceneChoice { kAsk, kGrid, kModel };

struct ViewerOptions {
    std::string strModelPath;  // model file to show instead of 3DS\SCENE.3ds; empty: that one
    int nSamples = -1;         // sample count as if picked in the dialog (0: no multisampling); -1: ask
    SceneChoice scene = SceneChoice::kAsk;
    bool bListFormats = false;   // print the pixel formats and the dialog choices, then end
    std::string strCapturePath;  // write frame nFrames to this PNG file and end; empty: interactive
    int nFrames = -1;            // frames drawn before the capture; -1: not given
    bool bFit = false;           // start with the model framed, as if F had been pressed
    std::string strMode;         // antialiasing mode word to start in ("msaa4"...); empty: window
    std::string strSplitMode;    // start split, this mode left of the divider; empty: no split
    int nLensX = -1;             // start with the lens over this client pixel; -1: no lens
    int nLensY = -1;
    bool bHelp = false;
    bool bVersion = false;

    bool Capture() const { return !strCapturePath.empty(); }
};

// What the command line asks for.
enum class ParseResult { kRun, kHelp, kVersion, kError };

// Reads argv with getopt_long (long and short forms, "--" ends the options). On kError,
// *pstrError holds one line naming the bad option or value. Options do not depend on earlier runs.
ParseResult ParseViewerOptions(int argc, char** argv, ViewerOptions* pOptions, std::string* pstrError);

// The usage text for --help, and the one-line hint printed after a bad option.
std::string ViewerUsage(const char* pszProgram);
std::string ViewerUsageHint(const char* pszProgram);
// The version line for --version.
std::string ViewerVersion();

// The sample counts that --samples accepts: 0 and the dialog's 1, 2, 4, 8 and 16.
bool IsAcceptedSampleCount(int nSamples);
// The integer options' one parser (the viewer's and msaa-compare's): a whole decimal number with
// nothing after it, an optional leading minus and digits only (no blanks, no plus sign), within
// int; false otherwise.
bool ParseWholeNumber(const char* pszText, long* pnValue);
