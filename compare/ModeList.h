// The antialiasing modes a running viewer can switch between, built from what the driver
// answers: the window's own format, one sample per pixel, multisampling and sample shading at
// every framebuffer sample count the driver accepts, and a fast approximate post-process.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class AaKind { kWindow, kOff, kMsaa, kSsaa, kFxaa };

struct AaMode {
    AaKind kind = AaKind::kWindow;
    int nSamples = 0;  // MSAA and SSAA: the sample count asked for; else 0

    // "window", "off", "MSAA 4", "SSAA 4", "FXAA".
    std::string Name() const;
    // The command-line word: "window", "off", "msaa4", "ssaa4", "fxaa".
    std::string Word() const;
    bool operator==(const AaMode& other) const { return kind == other.kind && nSamples == other.nSamples; }
};

// What the driver of the current context says about offscreen drawing.
struct DriverAnswers {
    bool bFramebufferObjects = false;
    bool bSampleShading = false;   // ARB_sample_shading or OpenGL 4.0
    bool bShaders = false;         // GLSL programs
    std::vector<int> sampleCounts; // counts above 1 a framebuffer object obtains, ascending, distinct
};

// The modes in the order M steps through them: window, off, MSAA N for each count, SSAA N for
// each count (with sample shading), FXAA (with shaders). Without framebuffer objects: window
// and off only (off then draws into the window with multisampling disabled).
std::vector<AaMode> BuildModeList(const DriverAnswers& answers);

// The framebuffer sample counts from the internal-format query's answers: the counts from 2 to
// 64 (the counts a mode's word can name), ascending and without repeats.
std::vector<int> SampleCountsFromQuery(std::vector<int> answered);
// The counts found by trying the powers of two from 2 up to nMaxSamples: obtainedFor(n) is the
// GL_SAMPLES a framebuffer asked for n samples obtained (0 when it failed); each obtained count
// above 1 is kept once, ascending.
std::vector<int> SampleCountsFromTries(int nMaxSamples, const std::function<int(int)>& obtainedFor);

// The index of the mode with this command-line word (case ignored), or -1.
int FindModeByWord(const std::vector<AaMode>& modes, const std::string& word);
// True when the word has a mode's form ("window", "off", "fxaa", "msaaN", "ssaaN" with N from 2
// to 64: a driver may offer counts that are no power of two), whatever this driver offers.
bool IsModeWord(const std::string& word);
// The modes' words, comma separated: "window, off, msaa4, ssaa4, fxaa".
std::string ModeWords(const std::vector<AaMode>& modes);
// The modes of such a list, in its order (blanks around a word and case ignored; an empty list
// has none). False when an entry is not a mode's word: *pstrBad then holds that entry.
bool ModesFromWords(const std::string& list, std::vector<AaMode>* pModes, std::string* pstrBad);
