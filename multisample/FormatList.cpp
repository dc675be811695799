// The pixel-format list of --list-formats and the sample counts a display offers.
#include "multisample/FormatList.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "multisample/Multisample.h"

// Runs the multisample attribute query over a list of pixel-format records and turns the matches
// into format numbers, distinct sample counts or a printable report. Each lookup goes through
// MatchesFor, which uses the attribute list that MultisampleInfo also sends to the driver. Format
// numbers count from 1, so number n is read from configs[n - 1] and 0 is left to mean no match.
const int kDialogSampleCounts[5] = {1, 2, 4, 8, 16};

namespace {

// Every format the query's attribute list matches for this count, best first.
std::vector<int> MatchesFor(const std::vector<FBConfigRecord>& configs, int nSamples) {
    const std::array<int, kMultisampleAttributeCount> aAttributes = MultisampleAttributes(nSamples);
    // A pair of zeros ends the attribute list, so no float attribute is asked for.
    const float aFloatAttributes[] = {0.0f, 0.0f};
    std::vector<int> matches;
    // A failed query leaves an empty list, so callers handle it just like a query without matches.
    if (!MatchPixelFormatAttributes(configs, aAttributes.data(), aFloatAttributes, &matches)) matches.clear();
    return matches;
}

}  // namespace

// The sample count is a minimum, so the list for one sample holds every format any count accepts.
std::vector<int> AcceptedMultisampleFormats(const std::vector<FBConfigRecord>& configs) {
    return MatchesFor(configs, 1);
}

int FormatForSampleCount(const std::vector<FBConfigRecord>& configs, int nSamples) {
    std::vector<int> matches = MatchesFor(configs, nSamples);
    return matches.empty() ? 0 : matches.front();
}

std::vector<int> OfferedSampleCounts(const std::vector<FBConfigRecord>& configs) {
    std::vector<int> counts;
    for (int nFormat : AcceptedMultisampleFormats(configs)) {
        // Guards the index below: 0 would wrap to a huge size_t, and a number past the end would
        // read outside configs.
        if (nFormat < 1 || nFormat > static_cast<int>(configs.size())) continue;
        int n = configs[static_cast<size_t>(nFormat - 1)].samples;
        if (std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    }
    // Counts were gathered in best-first format order; formats with 8, 4 and 8 samples give {8,
    // 4}, sorted here to {4, 8}.
    std::sort(counts.begin(), counts.end());
    return counts;
}

std::string DescribePixelFormats(const std::vector<FBConfigRecord>& configs, bool bMultisampleExtension) {
    std::vector<int> accepted;
    if (bMultisampleExtension) accepted = AcceptedMultisampleFormats(configs);
    std::string out;
    char szLine[160];
    std::snprintf(szLine, sizeof szLine,
                  "pixel formats: %zu (* marks the %zu the multisample query accepts)\n", configs.size(),
                  accepted.size());
    out += szLine;
    out += "  format samples sample-buffers colour alpha depth stencil double-buffered\n";
    for (const FBConfigRecord& c : configs) {
        // Compares the record's own position, not its loop index, with the accepted numbers.
        bool bAccepted = std::find(accepted.begin(), accepted.end(), c.position) != accepted.end();
        std::snprintf(szLine, sizeof szLine, "%c %6d %7d %14d %6d %5d %5d %7d %s\n", bAccepted ? '*' : ' ',
                      c.position, c.samples, c.sampleBuffers, c.redBits + c.greenBits + c.blueBits,
                      c.alphaBits, c.depthBits, c.stencilBits, c.doubleBuffer ? "yes" : "no");
        out += szLine;
    }
    out += "dialog choices:\n";
    for (int nSamples : kDialogSampleCounts) {
        int nFormat = bMultisampleExtension ? FormatForSampleCount(configs, nSamples) : 0;
        if (nFormat > 0 && nFormat <= static_cast<int>(configs.size())) {
            // The real count is printed too, as the request is only a minimum: 2X may resolve to a
            // format with 4 samples.
            std::snprintf(szLine, sizeof szLine, "  %dX: format %d (%d samples)\n", nSamples, nFormat,
                          configs[static_cast<size_t>(nFormat - 1)].samples);
        } else {
            std::snprintf(szLine, sizeof szLine, "  %dX: none\n", nSamples);
        }
        out += szLine;
    }
    return out;
}

bool DisplayHasMultisample() {
    return ExtensionListHasWord(wglGetExtensionsStringARB(nullptr), "WGL_ARB_multisample");
}
