// Small writers of test models in the formats beside 3DS: a cube with a colour per side written
// as glTF (three ways), OBJ, PLY (three encodings) and STL (two), the glTF scene of two
// materials (one textured) and a mesh used by three nodes in a tree, and the pieces hostile
// files are made of.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wfmt {

using Bytes = std::vector<unsigned char>;

// One side of the cube: its four corners counter-clockwise seen from outside, its colour.
struct Side {
    std::array<std::array<float, 3>, 4> corners;
    std::array<uint8_t, 3> colour;
    std::array<float, 3> normal;
};
// The cube from -1 to 1 on every axis: +z red, -z green, +x blue, -x yellow, +y magenta, -y cyan.
const std::vector<Side>& CubeSides();

// The cube with its colours per vertex.
std::string CubeObj();
// A small OBJ of the statements beside plain faces: a material library, texture coordinates and
// normals, an object, a material, smoothing on and off, a group, every form of face corner
// (v/vt/vn, v//vn, v) and negative indices.
std::string ObjStatements();
// A material library of the statements the OBJ reader takes: materials, a colour, textures with
// their options (some skipped, the scale and offset read as tiling), a material named twice.
std::string MtlStatements();
enum class PlyEncoding { Ascii, BinaryLittle, BinaryBig };
Bytes CubePly(PlyEncoding encoding);
// Binary STL (its header begins with "solid", as some exporters write) or ASCII.
Bytes CubeStl(bool binary);

// How a glTF is stored: a .gltf with a .bin (and image files) beside it, a .gltf with data: URIs,
// or a .glb holding everything.
enum class GltfForm { Separate, DataUris, Glb };
// Writes folder/name.gltf (+ name.bin, tex.png) or folder/name.glb; returns the model's path.
// scene false: the colour cube (COLOR_0 as normalised bytes), one node. scene true: the cube with
// sides 0-2 under a textured material (a 2 x 2 orange picture, nearest filtering) and sides 3-5
// under a plain red one, used by three nodes: a root at the origin, its child moved by (4, 0, 0),
// and the child's child moved by (0, 4, 0) and scaled by 0.5.
std::string WriteGltf(const std::string& folder, const std::string& name, GltfForm form, bool scene);
// The same model's files (name and bytes; the model itself first), written nowhere.
std::vector<std::pair<std::string, Bytes>> GltfFiles(const std::string& name, GltfForm form, bool scene);

// Writes path (a .gltf holding everything as data: URIs): the cube, every side under one material
// whose base colour factor is factor over a 2 x 2 texture of texel, with every vertex of colour
// vertexColour as COLOR_0 (none when empty).
bool WriteTintedCubeGltf(const std::string& path, std::array<double, 4> factor, std::array<uint8_t, 4> texel,
                         const std::vector<uint8_t>& vertexColour);

// A .gltf holding everything as data: URIs: an accessor of four positions, one of them replaced
// by a sparse value, drawn as a strip, a fan and points, under a node's matrix, with a required
// extension the viewer does not read.
std::string SparseStripsFanGltf();

// A PNG file's bytes of w x h pixels of one RGBA colour.
Bytes PngBytes(int w, int h, std::array<uint8_t, 4> rgba);
std::string Base64(const Bytes& bytes);
// A .glb of this JSON and binary chunk.
Bytes Glb(const std::string& json, const Bytes& bin);

bool WriteFile(const std::string& path, const Bytes& bytes);
bool WriteText(const std::string& path, const std::string& text);

}  // namespace wfmt
