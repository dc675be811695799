// Picture work of msaa-compare: counting the partly covered pixels along edges, finding a
// slanted edge to magnify, and laying the frames, crops and labels out on one sheet.
#pragma once

#include <string>
#include <vector>

#include "measure/Picture.h"


// Pixels lying across a sharp step between two flat sides whose colour is clearly between the
// two sides, as a pixel only partly covered by a shape is when its samples are resolved. The step
// is looked for along the row and along the column; each pixel counts once.
int CountPartialEdgePixels(const RgbPicture& picture);

// A point on a slanted edge (neither horizontal nor vertical), a sharp step between two flat
// sides that goes on steadily for 20 rows up and down, the one nearest the picture's centre;
// the centre when there is none. Meant for a picture without multisampling, where steps are sharp.
void FindSlantedEdge(const RgbPicture& picture, int* pnX, int* pnY);

// One column of the sheet: a frame, and what its label says.
struct SheetColumn {
    RgbPicture frame;
    RgbPicture heat;    // the frame's error map (same size), or empty for none
    std::string label;  // letters (drawn upper-case), digits, blanks and ":()-,."; '\n' starts a line
};

// The widest sheet: the widest picture a PNG file of this program holds.
const int kMaxSheetWidth = 16384;

// The sheet: the frames side by side, under each the crop of nCropWidth x nCropHeight pixels
// around (nCropX, nCropY) magnified nZoom times, under that the same crop of its error map
// when any column has one (with the map's legend at the first row's right end), under that its
// label. Columns that would make the sheet wider than kMaxSheetWidth go on in further rows below.
RgbPicture ComposeSheet(const std::vector<SheetColumn>& columns, int nCropX, int nCropY, int nCropWidth,
                        int nCropHeight, int nZoom);
