// What msaa-compare reports about each antialiasing mode of one frame: its figures against the
// truth, as a table line, as the sheet's label and as JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include "measure/ErrorMeasure.h"

struct ModeReport {
    std::string name;          // as the viewer's title names it: "off", "MSAA 4", "truth"
    std::string word;          // its --mode word: "off", "msaa4", "truth"
    int nSamplesObtained = 0;  // the count the viewer said it got (64 for the truth)
    ErrorFigures figures;      // against the truth of the same frame
    int nPartialEdgePixels = 0;
};

// The JSON document of one run: the scene, frame and size, the number of aliased pixels (where
// `off` differs from the truth by more than 2 levels) and one object per mode in the order
// given, with the figures rounded as the viewer's title prints them. An infinite PSNR (a picture
// equal to the truth) is null.
std::string ReportJson(const std::string& scene, int nFrame, int nWidth, int nHeight, long nAliasedPixels,
                       const std::vector<ModeReport>& modes);

// The sheet's label of a mode: its name and count, its figures and its partly covered pixels.
std::string ReportLabel(const ModeReport& mode);
