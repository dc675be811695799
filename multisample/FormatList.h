// What the display offers: every pixel format with its buffers, which of them the multisample
// query accepts, and the format each dialog choice resolves to.
#pragma once

#include <string>
#include <vector>

#include "platform/pixel_format.h"

// The sample counts of the dialog's choices, in its order.
extern const int kDialogSampleCounts[5];

// The formats of the list that the multisample query accepts for some sample count, best first.
std::vector<int> AcceptedMultisampleFormats(const std::vector<FBConfigRecord>& configs);
// The format the query chooses for a sample count; 0 when none matches.
int FormatForSampleCount(const std::vector<FBConfigRecord>& configs, int nSamples);
// The distinct sample counts of the accepted formats, ascending.
std::vector<int> OfferedSampleCounts(const std::vector<FBConfigRecord>& configs);

// The printed list: a heading, one line per format in number order (a '*' in front of those the
// query accepts), then one line per dialog choice. Without the multisample extension no format
// is accepted and every choice finds none.
std::string DescribePixelFormats(const std::vector<FBConfigRecord>& configs, bool bMultisampleExtension);

// True when the display's GLX has the multisample extension the query needs.
bool DisplayHasMultisample();
