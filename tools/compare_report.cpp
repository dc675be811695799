// msaa-compare's JSON and labels.
#include "compare_report.h"

#include <cmath>
#include <cstdio>

namespace {

// A JSON string literal of plain text (quotes, backslashes and control characters escaped).
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative,
        // pass the test below 0x20 and be escaped as a control character.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\u%04x", u);
            out += sz;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string ReportJson(const std::string& scene, int nFrame, int nWidth, int nHeight, long nAliasedPixels,
                       const std::vector<ModeReport>& modes) {
    std::string out = "{\n";
    out += "  \"scene\": " + JsonString(scene) + ",\n";
    out += "  \"frame\": " + std::to_string(nFrame) + ",\n";
    out += "  \"width\": " + std::to_string(nWidth) + ",\n";
    out += "  \"height\": " + std::to_string(nHeight) + ",\n";
    out += "  \"aliased_pixels\": " + std::to_string(nAliasedPixels) + ",\n";
    out += "  \"modes\": [\n";
    for (size_t i = 0; i < modes.size(); ++i) {
        const ModeReport& m = modes[i];
        const ErrorFigures& f = m.figures;
        // The formatted means and PSNR go in without quotes, so their text must read as JSON
        // numbers; JSON has no infinity, hence the null.
        out += "    {\"mode\": " + JsonString(m.name) + ", \"word\": " + JsonString(m.word) +
               ", \"samples\": " + std::to_string(m.nSamplesObtained) + ", \"mean_aliased\": " +
               FormatMean(f.dMeanAliased) + ", \"p99_aliased\": " + std::to_string(f.nP99Aliased) +
               ", \"psnr_db\": " + (std::isinf(f.dPsnr) ? std::string("null") : FormatPsnr(f.dPsnr)) +
               ", \"max_error\": " + std::to_string(f.nMaxError) +
               ", \"partial_edge_pixels\": " + std::to_string(m.nPartialEdgePixels) + "}";
        // JSON allows no comma after the last element; with no modes the loop is skipped and the
        // array stays empty.
        out += i + 1 < modes.size() ? ",\n" : "\n";
    }
    out += "  ]\n}\n";
    return out;
}

std::string ReportLabel(const ModeReport& m) {
    std::string name = m.name;
    // For a mode named "MSAA 4" that obtained 4 samples, the first line reads "MSAA 4 (GOT 4)".
    if (m.word != "truth" && m.word != "off" && m.word != "fxaa")
        name += " (GOT " + std::to_string(m.nSamplesObtained) + ")";
    // Three line breaks make four lines, for which ComposeSheet reserves 4 * 30 = 120 pixels of
    // height.
    return name + "\nERR " + FormatMean(m.figures.dMeanAliased) + "  P99 " + std::to_string(m.figures.nP99Aliased) +
           "\nPSNR " + FormatPsnr(m.figures.dPsnr) + " DB\n" + std::to_string(m.nPartialEdgePixels) +
           " PARTIAL EDGE PIXELS";
}
