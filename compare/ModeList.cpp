// The mode list and its words.
#include "compare/ModeList.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

// Turns driver answers into an ordered list of antialiasing modes and translates between modes and
// their text forms. Raw sample counts are filtered and sorted first, then BuildModeList lays out
// the list that callers address by index. In the other direction, words are lowered in case and
// either looked up in an existing list or parsed by form alone, so a parsed mode need not be one
// the driver offers.
std::string AaMode::Name() const {
    switch (kind) {
        case AaKind::kWindow: return "window";
        case AaKind::kOff: return "off";
        case AaKind::kMsaa: return "MSAA " + std::to_string(nSamples);
        case AaKind::kSsaa: return "SSAA " + std::to_string(nSamples);
        case AaKind::kFxaa: return "FXAA";
    }
    return "";
}

// Must stay all lower case: FindModeByWord lowers only the word it is given before comparing.
std::string AaMode::Word() const {
    switch (kind) {
        case AaKind::kWindow: return "window";
        case AaKind::kOff: return "off";
        case AaKind::kMsaa: return "msaa" + std::to_string(nSamples);
        case AaKind::kSsaa: return "ssaa" + std::to_string(nSamples);
        case AaKind::kFxaa: return "fxaa";
    }
    return "";
}

// Window and off are always indices 0 and 1, which CompareView's initial current and left modes
// rely on. Counts {2, 4} with sample shading and shaders give window, off, msaa2, msaa4, ssaa2,
// ssaa4, fxaa.
std::vector<AaMode> BuildModeList(const DriverAnswers& answers) {
    std::vector<AaMode> modes;
    modes.push_back({AaKind::kWindow, 0});
    modes.push_back({AaKind::kOff, 0});
    if (!answers.bFramebufferObjects) return modes;
    std::vector<int> counts = SampleCountsFromQuery(answers.sampleCounts);
    for (int n : counts) modes.push_back({AaKind::kMsaa, n});
    if (answers.bSampleShading)
        for (int n : counts) modes.push_back({AaKind::kSsaa, n});
    if (answers.bShaders) modes.push_back({AaKind::kFxaa, 0});
    return modes;
}

std::vector<int> SampleCountsFromQuery(std::vector<int> answered) {
    answered.erase(std::remove_if(answered.begin(), answered.end(), [](int n) { return n <= 1 || n > 64; }),
                   answered.end());
    // Sorting must come before unique, which drops only adjacent repeats: {8, 4, 1, 4} becomes {8,
    // 4, 4}, then {4, 4, 8}, then {4, 8}.
    std::sort(answered.begin(), answered.end());
    answered.erase(std::unique(answered.begin(), answered.end()), answered.end());
    return answered;
}

std::vector<int> SampleCountsFromTries(int nMaxSamples, const std::function<int(int)>& obtainedFor) {
    std::vector<int> obtained;
    // Bounded: no driver offers more than a few hundred samples.
    for (int n = 2; n <= nMaxSamples && n <= 1024; n *= 2) obtained.push_back(obtainedFor(n));
    // A driver may round a request up, so tries of 2, 4 and 8 can obtain 4, 4 and 8; the filter
    // leaves {4, 8} and drops the 0 of a failed try.
    return SampleCountsFromQuery(obtained);
}

namespace {

std::string Lower(const std::string& text) {
    std::string s = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int FindModeByWord(const std::vector<AaMode>& modes, const std::string& word) {
    std::string w = Lower(word);
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].Word() == w) return static_cast<int>(i);
    return -1;
}

bool IsModeWord(const std::string& word) {
    std::string w = Lower(word);
    if (w == "window" || w == "off" || w == "fxaa") return true;
    // At least five characters, so digits below is never empty and digits[0] is valid.
    if (w.size() < 5 || (w.compare(0, 4, "msaa") != 0 && w.compare(0, 4, "ssaa") != 0)) return false;
    std::string digits = w.substr(4);
    // Refuses "msaa04", which Word never produces, and keeps the number small enough for atoi.
    if (digits.size() > 2 || digits[0] == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    int n = std::atoi(digits.c_str());
    return n >= 2 && n <= 64;
}

std::string ModeWords(const std::vector<AaMode>& modes) {
    std::string list;
    for (const AaMode& m : modes) list += (list.empty() ? "" : ", ") + m.Word();
    return list;
}

// On failure *pModes keeps the entries read before the bad one.
bool ModesFromWords(const std::string& list, std::vector<AaMode>* pModes, std::string* pstrBad) {
    pModes->clear();
    if (list.find_first_not_of(" \t") == std::string::npos) return true;
    // The bound includes list.size(), so a trailing comma yields one more, empty entry: "off,"
    // fails with an empty *pstrBad.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string word = list.substr(start, comma - start);
        size_t b = word.find_first_not_of(" \t"), e = word.find_last_not_of(" \t");
        word = b == std::string::npos ? std::string() : word.substr(b, e - b + 1);
        if (!IsModeWord(word)) {
            *pstrBad = word;
            return false;
        }
        const std::string w = Lower(word);
        AaMode mode;
        if (w == "window") mode.kind = AaKind::kWindow;
        else if (w == "off") mode.kind = AaKind::kOff;
        else if (w == "fxaa") mode.kind = AaKind::kFxaa;
        else {
            // IsModeWord has passed, so only msaaN and ssaaN remain and the first letter tells
            // them apart.
            mode.kind = w[0] == 'm' ? AaKind::kMsaa : AaKind::kSsaa;
            mode.nSamples = std::atoi(w.c_str() + 4);
        }
        pModes->push_back(mode);
        start = comma + 1;
    }
    return true;
}
