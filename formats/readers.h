// The readers of the formats other than 3DS. Each reads a whole file held in memory into an
// empty model, bounded by the bytes it has (every count checked against them, indices checked
// against what they index), fills the records and calls the model's finishing step, and gives
// its messages back. None makes a GL call.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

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

// Gives a model of a format without materials its one object under one material of this grey,
// both named name; the object to fill.
inline Object3ds& AddSingleObject(C3dsModel& model, const char* name, uint8_t grey) {
    model.m_model.materials.push_back(Material3ds{});
    Material3ds& material = model.m_model.materials.back();
    material.name = name;
    material.color[0] = material.color[1] = material.color[2] = grey;
    model.m_model.objects.push_back(Object3ds{});
    Object3ds& object = model.m_model.objects.back();
    object.name = name;
    object.materialIndex = static_cast<int32_t>(model.m_model.materials.size() - 1);
    return object;
}

// A colour channel on the 0-255 scale, rounded and held to a byte (0 for NaN).
inline uint8_t ChannelByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

// A number read as a double, as the float it rounds to, without converting a value a float
// cannot hold: beyond the largest float by half its last place or more, it is an infinity of its
// sign (not finite, as "inf" in a file is); short of that it is the largest float; NaN stays NaN.
inline float FloatOf(double v) {
    if (v >= -static_cast<double>(FLT_MAX) && v <= static_cast<double>(FLT_MAX)) return static_cast<float>(v);
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    const float magnitude = (v < 0 ? -v : v) < kRoundsToInfinity ? FLT_MAX : std::numeric_limits<float>::infinity();
    return v < 0 ? -magnitude : magnitude;
}
