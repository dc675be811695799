// The readers of the formats other than 3DS. Each reads a whole file held in memory into an
// empty model, bounded by the bytes it has (every count checked against them, indices checked
// against what they index), fills the records and calls the model's finishing step, and gives
// its messages back. None makes a GL call.
#pragma once

#include "formats/source.h"
#include "model3ds/C3dsModel.h"

// glTF 2.0: a .gltf (JSON, with buffers and images beside it or as data: URIs) or a .glb.
ModelReadResult ReadGltf(const ModelSource& source, C3dsModel& model);
// Wavefront OBJ, with the material libraries it names.
ModelReadResult ReadObj(const ModelSource& source, C3dsModel& model);
// STL, binary or ASCII.
ModelReadResult ReadStl(const ModelSource& source, C3dsModel& model);
// PLY, ASCII or binary of either byte order.
ModelReadResult ReadPly(const ModelSource& source, C3dsModel& model);

// The deepest JSON nesting and the largest node tree depth the glTF reader accepts.
constexpr int kMaxJsonDepth = 64;
// Triangles one file may give, over all its objects (a fanned polygon counts its triangles).
constexpr int64_t kMaxReadTriangles = 16000000;
