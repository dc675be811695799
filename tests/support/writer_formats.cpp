/*
 * Builds test models as strings and byte vectors, mostly a cube whose sides, corners and colours
 * come from one shared table. The text formats are put together with snprintf and string literals,
 * while the binary ones append numbers through small Put helpers to a growing buffer. The glTF
 * writers first fill one binary buffer, note the offset where a section starts, and then write
 * JSON that quotes those offsets, so the buffer must be complete before its length or Base64 text
 * is taken. Images go through a temporary PNG file. The Write functions at the end store the
 * results on disk.
 */
#include "writer_formats.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/png_file.h"
#include "writer3ds.h"

namespace wfmt {

// The order of sides and corners is part of the contract: the indexed writers number corner k of
// side i as 4 * i + k, and the glTF scene gives sides 0 to 2 another material than sides 3 to 5.
// Reordering the table changes those models, and a seventh side would break the counts of 6, 12
// and 24 written out below.
const std::vector<Side>& CubeSides() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Side> sides = {
        {{{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}, {255, 0, 0}, {0, 0, 1}},
        {{{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}}, {0, 255, 0}, {0, 0, -1}},
        {{{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}}, {0, 0, 255}, {1, 0, 0}},
        {{{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}, {255, 255, 0}, {-1, 0, 0}},
        {{{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}}, {255, 0, 255}, {0, 1, 0}},
        {{{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}, {0, 255, 255}, {0, -1, 0}},
    };
    return sides;
}

// Corners are not shared between sides: 24 vertices are written rather than 8, because a corner
// has a different colour on each of the three sides that meet there.
std::string CubeObj() {
    std::string out = "# a cube with a colour per side\no cube\n";
    char line[160];
    for (const Side& s : CubeSides())
        for (const auto& c : s.corners) {
            // The colour follows the position on the same line, scaled to 0..1. The first corner
            // of the red side becomes "v -1 -1 1 1 0 0".
            std::snprintf(line, sizeof line, "v %g %g %g %g %g %g\n", c[0], c[1], c[2], s.colour[0] / 255.0,
                          s.colour[1] / 255.0, s.colour[2] / 255.0);
            out += line;
        }
    for (int i = 0; i < 6; ++i) {
        // OBJ counts vertices from 1, hence the + 1: side 0 gives "f 1 2 3 4" and side 5 gives "f
        // 21 22 23 24".
        std::snprintf(line, sizeof line, "f %d %d %d %d\n", 4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4);
        out += line;
    }
    return out;
}

// The first face mixes its corner forms within one statement, and its last corner has neither
// texture coordinate nor normal. Negative indices count back from the latest vertex, so with four
// positions "f -1 -2 -3" means vertices 4, 3 and 2.
std::string ObjStatements() {
    return "mtllib a.mtl\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
           "vt 0 0\nvt 1 0\n"
           "vn 0 0 1\n"
           "o a\nusemtl m\ns 1\n"
           "f 1/1/1 2/2/1 3//1 4\n"
           "g b\ns off\n"
           "f -1 -2 -3\n";
}

// The lines also hold awkward input: a Kd with a single number, one with a negative, an oversized
// and a non-numeric value, options of differing argument counts before the file name, and a file
// name containing a space.
std::string MtlStatements() {
    return "newmtl m\nKd 0.2 0.4 0.6\nmap_Kd -blendu on -mm 0 1 -s 2 3 -o 0.5 0.25 wood.png\n"
           "newmtl n\nKd 1\nmap_Kd -s 4 -o 1 -clamp on -t 1 1 1 stone map.jpg\n"
           "newmtl m\nKd -1 2 x\n";
}

namespace {

// Copies the n bytes of a value as they lie in memory, or back to front when big is set. The
// result is little-endian or big-endian as asked on a little-endian host, which this relies on.
// There the 32-bit value 24 is stored as 18 00 00 00, and with big as 00 00 00 18.
void PutBytes(Bytes& out, const void* p, size_t n, bool big) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) out.push_back(big ? b[n - 1 - i] : b[i]);
}

void PutF32(Bytes& out, float f, bool big = false) { PutBytes(out, &f, 4, big); }
void PutU32(Bytes& out, uint32_t v, bool big = false) { PutBytes(out, &v, 4, big); }
void PutU16(Bytes& out, uint16_t v) { PutBytes(out, &v, 2, false); }

}  // namespace

// One header serves the three encodings, with just the format word changed; the body then follows
// the declared order of vertices, faces and edge.
Bytes CubePly(PlyEncoding encoding) {
    const char* format = encoding == PlyEncoding::Ascii          ? "ascii"
                         : encoding == PlyEncoding::BinaryLittle ? "binary_little_endian"
                                                                 : "binary_big_endian";
    // The element counts and property types here must agree with the loops below, since a binary
    // body has no separators and a reader finds its way by these declarations alone.
    std::string header = std::string("ply\nformat ") + format +
                         " 1.0\ncomment a cube with a colour per side\nelement vertex 24\n"
                         "property float x\nproperty float y\nproperty float z\n"
                         "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                         "element face 6\nproperty list uchar int vertex_indices\n"
                         "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    Bytes out(header.begin(), header.end());
    // Picks the byte order for the numbers wider than one byte; the ASCII branches do not use it.
    const bool big = encoding == PlyEncoding::BinaryBig;
    char line[160];
    for (const Side& s : CubeSides())
        for (const auto& c : s.corners) {
            if (encoding == PlyEncoding::Ascii) {
                // The colours are written as whole numbers from 0 to 255, matching the uchar
                // properties, unlike the fractions in the OBJ.
                std::snprintf(line, sizeof line, "%g %g %g %d %d %d\n", c[0], c[1], c[2], s.colour[0], s.colour[1],
                              s.colour[2]);
                out.insert(out.end(), line, line + std::strlen(line));
            } else {
                // A binary vertex takes 15 bytes, three floats and three colour bytes, with no
                // padding in between.
                for (float v : c) PutF32(out, v, big);
                for (uint8_t v : s.colour) out.push_back(v);
            }
        }
    // PLY counts vertices from 0, so side 5 lists 20, 21, 22 and 23.
    for (int i = 0; i < 6; ++i) {
        if (encoding == PlyEncoding::Ascii) {
            std::snprintf(line, sizeof line, "4 %d %d %d %d\n", 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3);
            out.insert(out.end(), line, line + std::strlen(line));
        } else {
            // The list length is declared as uchar, so it is one byte in either byte order; the
            // four indices after it are 32-bit.
            out.push_back(4);
            for (int k = 0; k < 4; ++k) PutU32(out, static_cast<uint32_t>(4 * i + k), big);
        }
    }
    // The edge element is skipped by the reader.
    if (encoding == PlyEncoding::Ascii) {
        // The array has a fifth element, the terminating zero, which edge + 4 leaves out of the
        // file.
        const char edge[] = "0 1\n";
        out.insert(out.end(), edge, edge + 4);
    } else {
        PutU32(out, 0, big);
        PutU32(out, 1, big);
    }
    return out;
}

// STL has neither shared vertices nor, as written here, colours: a side becomes two triangles that
// spell out their corners, and both forms list the same 12 triangles in the same order.
Bytes CubeStl(bool binary) {
    if (binary) {
        // The header of a binary STL is exactly 80 bytes; the part the text does not cover stays
        // blank.
        Bytes out(80, ' ');
        // The text is 26 characters long, so its terminating zero is not copied.
        std::memcpy(out.data(), "solid cube, written binary", 26);
        // Two triangles for each of six sides. The count has to match the records that follow: 84
        // bytes up to here plus 12 records of 50 bytes make 684.
        PutU32(out, 12);
        // Splitting along the diagonal from corner 0 to corner 2 keeps both triangles in the
        // winding of the side, so they agree with its normal.
        for (const Side& s : CubeSides())
            for (const std::array<int, 3>& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                for (float v : s.normal) PutF32(out, v);
                for (int k : t)
                    for (float v : s.corners[static_cast<size_t>(k)]) PutF32(out, v);
                // The two-byte attribute field that closes a record; without it the following
                // records would be read from the wrong place.
                PutU16(out, 0);
            }
        return out;
    }
    std::string text = "solid cube\n";
    char line[200];
    for (const Side& s : CubeSides())
        for (const std::array<int, 3>& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            std::snprintf(line, sizeof line, "  facet normal %g %g %g\n    outer loop\n", s.normal[0], s.normal[1], s.normal[2]);
            text += line;
            for (int k : t) {
                const auto& c = s.corners[static_cast<size_t>(k)];
                std::snprintf(line, sizeof line, "      vertex %g %g %g\n", c[0], c[1], c[2]);
                text += line;
            }
            text += "    endloop\n  endfacet\n";
        }
    text += "endsolid cube\n";
    return Bytes(text.begin(), text.end());
}

// The PNG writer works on a path, so the picture takes a detour through a temporary file that is
// read back and deleted. A failure to create, write or open that file gives an empty vector.
Bytes PngBytes(int w, int h, std::array<uint8_t, 4> rgba) {
    char path[] = "/tmp/writer_png_XXXXXX";
    // mkstemp creates the file and puts its unique name into path, which therefore has to be a
    // writable array. The descriptor is closed at once because the file is reopened by name.
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    std::vector<unsigned char> pixels;
    // Four bytes per pixel; a 2 x 2 picture gives 16 bytes.
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    std::string error;
    Bytes out;
    if (WriteRgbaPngFile(path, w, h, pixels, &error)) {
        if (FILE* f = std::fopen(path, "rb")) {
            unsigned char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
            std::fclose(f);
        }
    }
    // Reached after a failed write as well, so no temporary file is left behind.
    std::remove(path);
    return out;
}

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit digits. Missing
// bytes at the end count as zero and their digits become '='. The single byte 0xFF gives "/w==",
// and empty input gives an empty string.
std::string Base64(const Bytes& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint32_t>(bytes[i]) << 16) |
                           (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The 64 bytes are covered by three buffer views at offsets 0, 48 and 52, and the offsets used
// below must stay in step with the JSON. Vertex 0 and the components not set keep the zero fill.
std::string SparseStripsFanGltf() {
    // Four positions (48 bytes), a sparse index (4 bytes: vertex 2) and its value (12 bytes).
    Bytes bin(64, 0);
    // Offsets are in bytes: vertex v starts at 12 * v, with y and z 4 and 8 bytes further on.
    auto putFloat = [&](size_t at, float f) { std::memcpy(bin.data() + at, &f, 4); };
    putFloat(12, 1);       // vertex 1 (1, 0, 0)
    putFloat(24 + 4, 1);   // vertex 2 (0, 1, 0), replaced below
    putFloat(36, 1);       // vertex 3 (1, 1, 0)
    putFloat(40, 1);
    // Setting the lowest byte is enough for a little-endian 32-bit index, as the other three are
    // already zero.
    bin[48] = 2;           // sparse index 2
    putFloat(52, 0.5f);    // its value (0.5, 2, 0)
    putFloat(56, 2);
    // The matrix is stored column by column, so its last four numbers hold the translation: points
    // are doubled and then moved by 1 along x. The sparse vertex (0.5, 2, 0) ends up at (2, 4, 0).
    return "{\"asset\": {\"version\": \"2.0\"}, \"extensionsUsed\": [\"EXT_unknown\"], \"extensionsRequired\": [\"EXT_unknown\"], "
        "\"buffers\": [{\"byteLength\": 64, \"uri\": \"data:application/octet-stream;base64," + Base64(bin) + "\"}], "
        "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48}, {\"buffer\": 0, \"byteOffset\": 48, \"byteLength\": 4}, "
        "{\"buffer\": 0, \"byteOffset\": 52, \"byteLength\": 12}], "
        "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC3\", \"sparse\": {\"count\": 1, "
        "\"indices\": {\"bufferView\": 1, \"componentType\": 5125}, \"values\": {\"bufferView\": 2}}}], "
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"mode\": 5}, {\"attributes\": {\"POSITION\": 0}, \"mode\": 6}, "
        "{\"attributes\": {\"POSITION\": 0}, \"mode\": 0}]}], \"nodes\": [{\"mesh\": 0, \"matrix\": [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, "
        "1, 0, 0, 1]}], \"scenes\": [{\"nodes\": [0]}]}";
}

// Chunks must be a multiple of four bytes long. The JSON is filled up with spaces, which keep it
// valid JSON, and the binary part with zeros.
Bytes Glb(const std::string& json, const Bytes& bin) {
    std::string paddedJson = json;
    while (paddedJson.size() % 4) paddedJson += ' ';
    Bytes paddedBin = bin;
    while (paddedBin.size() % 4) paddedBin.push_back(0);
    Bytes out = {'g', 'l', 'T', 'F'};
    // The total counts the 12-byte file header, an 8-byte header per chunk and the padded
    // contents. JSON of 5 bytes with 3 binary bytes gives 12 + 8 + 8 + 8 + 4 = 40.
    const uint32_t total = 12 + 8 + static_cast<uint32_t>(paddedJson.size()) + (bin.empty() ? 0 : 8 + static_cast<uint32_t>(paddedBin.size()));
    PutU32(out, 2);
    PutU32(out, total);
    PutU32(out, static_cast<uint32_t>(paddedJson.size()));
    // In little-endian order these bytes spell "JSON", the type of the first chunk.
    PutU32(out, 0x4E4F534A);
    out.insert(out.end(), paddedJson.begin(), paddedJson.end());
    // Without binary data the chunk is left out altogether, and the total above has allowed for
    // that.
    if (!bin.empty()) {
        PutU32(out, static_cast<uint32_t>(paddedBin.size()));
        // The bytes spell "BIN" followed by a zero.
        PutU32(out, 0x004E4942);
        out.insert(out.end(), paddedBin.begin(), paddedBin.end());
    }
    return out;
}

// The qualified name matters: a plain WriteFile here would call this function itself.
bool WriteFile(const std::string& path, const Bytes& bytes) { return w3ds::WriteFile(path, bytes); }

bool WriteText(const std::string& path, const std::string& text) { return WriteFile(path, Bytes(text.begin(), text.end())); }

namespace {

// The glTF cube's buffer pieces: its 24 corners (side by side, four each), a texture
// coordinate per corner (each side the whole picture) and two triangles per side as 16-bit indices.
void PutCubePositions(Bytes& bin) {
    for (const Side& s : CubeSides())
        for (const auto& c : s.corners)
            for (float v : c) PutF32(bin, v);
}
void PutCubeTexCoords(Bytes& bin) {
    // The pairs follow the corner order of the table, from (0, 0) at corner 0 round to (0, 1) at
    // corner 3.
    for (int i = 0; i < 6; ++i)
        for (const std::array<float, 2>& uv : {std::array<float, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            for (float v : uv) PutF32(bin, v);
}
void PutCubeIndices(Bytes& bin) {
    // Side 1 gives 4, 5, 6, 4, 6, 7. The highest index is 23, well within 16 bits.
    for (int i = 0; i < 6; ++i)
        for (int k : {0, 1, 2, 0, 2, 3}) PutU16(bin, static_cast<uint16_t>(4 * i + k));
}

}  // namespace

// The buffer has the same sections in every form and for both values of scene, so the views and
// accessors keep their numbers; the meshes simply refer to the ones they need.
std::vector<std::pair<std::string, Bytes>> GltfFiles(const std::string& name, GltfForm form, bool scene) {
    // The binary: positions (24 x 12), colours (24 x 4 normalised bytes), texture coordinates
    // (24 x 8), indices (36 x 2).
    Bytes bin;
    PutCubePositions(bin);
    // Offsets are read from the size before a section is appended. Here they come to 288 for the
    // colours, 384 for the texture coordinates and 576 for the indices, which end at 648.
    const size_t colourOffset = bin.size();
    for (const Side& s : CubeSides())
        for (int k = 0; k < 4; ++k) {
            for (uint8_t v : s.colour) bin.push_back(v);
            // An opaque alpha, which also makes a colour four bytes long and keeps the following
            // floats aligned.
            bin.push_back(255);
        }
    const size_t uvOffset = bin.size();
    PutCubeTexCoords(bin);
    const size_t indexOffset = bin.size();
    PutCubeIndices(bin);
    // Taken before the padding below, so that the view covers the indices alone.
    const size_t indexBytes = bin.size() - indexOffset;
    const Bytes png = PngBytes(2, 2, {255, 128, 0, 255});
    while (bin.size() % 4) bin.push_back(0);
    const size_t imageOffset = bin.size();
    // The picture joins the buffer only in a .glb. This has to happen before the JSON is built,
    // because the byte length is taken from bin.
    if (form == GltfForm::Glb && scene) bin.insert(bin.end(), png.begin(), png.end());

    // Stays empty for a .glb, whose buffer has no uri and is found in the binary chunk.
    std::string bufferUri;
    if (form == GltfForm::Separate) bufferUri = ", \"uri\": \"" + name + ".bin\"";
    if (form == GltfForm::DataUris) bufferUri = ", \"uri\": \"data:application/octet-stream;base64," + Base64(bin) + "\"";
    auto view = [](size_t offset, size_t length) {
        return "{\"buffer\": 0, \"byteOffset\": " + std::to_string(offset) + ", \"byteLength\": " + std::to_string(length) + "}";
    };
    std::string json = "{\"asset\": {\"version\": \"2.0\", \"generator\": \"msaaviewer tests\"},\n";
    json += "\"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) + bufferUri + "}],\n";
    json += "\"bufferViews\": [" + view(0, colourOffset) + ", " + view(colourOffset, uvOffset - colourOffset) + ", " +
            view(uvOffset, indexOffset - uvOffset) + ", " + view(indexOffset, indexBytes);
    // This becomes view 4, the number the image refers to further down.
    if (form == GltfForm::Glb && scene) json += ", " + view(imageOffset, png.size());
    json += "],\n";
    // The last two accessors share the index view: the second starts 36 bytes in, after 18 indices
    // of two bytes. They give sides 0 to 2 and sides 3 to 5, so the mesh has two primitives.
    json += "\"accessors\": ["
            "{\"bufferView\": 0, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC3\", \"min\": [-1, -1, -1], \"max\": [1, 1, 1]}, "
            "{\"bufferView\": 1, \"componentType\": 5121, \"normalized\": true, \"count\": 24, \"type\": \"VEC4\"}, "
            "{\"bufferView\": 2, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC2\"}, "
            "{\"bufferView\": 3, \"componentType\": 5123, \"count\": 18, \"type\": \"SCALAR\"}, "
            "{\"bufferView\": 3, \"byteOffset\": 36, \"componentType\": 5123, \"count\": 18, \"type\": \"SCALAR\"}],\n";
    if (!scene) {
        json += "\"meshes\": [{\"name\": \"cube\", \"primitives\": ["
                "{\"attributes\": {\"POSITION\": 0, \"COLOR_0\": 1}, \"indices\": 3}, "
                "{\"attributes\": {\"POSITION\": 0, \"COLOR_0\": 1}, \"indices\": 4}]}],\n";
        json += "\"nodes\": [{\"name\": \"cube\", \"mesh\": 0}],\n\"scenes\": [{\"nodes\": [0]}], \"scene\": 0}\n";
    } else {
        std::string imageRef;
        if (form == GltfForm::Separate) imageRef = "\"uri\": \"tex.png\"";
        if (form == GltfForm::DataUris) imageRef = "\"uri\": \"data:image/png;base64," + Base64(png) + "\"";
        if (form == GltfForm::Glb) imageRef = "\"bufferView\": 4, \"mimeType\": \"image/png\"";
        json += "\"images\": [{" + imageRef + "}],\n";
        json += "\"samplers\": [{\"magFilter\": 9728, \"minFilter\": 9728, \"wrapS\": 33071, \"wrapT\": 33071}],\n";
        json += "\"textures\": [{\"source\": 0, \"sampler\": 0}],\n";
        json += "\"materials\": [{\"name\": \"textured\", \"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}, "
                "{\"name\": \"red\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 0, 0, 1]}}],\n";
        json += "\"meshes\": [{\"name\": \"cube\", \"primitives\": ["
                "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2}, \"indices\": 3, \"material\": 0}, "
                "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2}, \"indices\": 4, \"material\": 1}]}],\n";
        // Children inherit the transforms above them. The grandchild is therefore centred at (4,
        // 4, 0), and with its scale of 0.5 it reaches from 3.5 to 4.5 in x and y.
        json += "\"nodes\": [{\"name\": \"root\", \"mesh\": 0, \"children\": [1]}, "
                "{\"name\": \"child\", \"mesh\": 0, \"translation\": [4, 0, 0], \"children\": [2]}, "
                "{\"name\": \"grandchild\", \"mesh\": 0, \"translation\": [0, 4, 0], \"scale\": [0.5, 0.5, 0.5]}],\n";
        json += "\"scenes\": [{\"nodes\": [0]}], \"scene\": 0}\n";
    }
    if (form == GltfForm::Glb) return {{name + ".glb", Glb(json, bin)}};
    // The model has to stay first in the list, as WriteGltf returns the path of the front entry.
    std::vector<std::pair<std::string, Bytes>> files = {{name + ".gltf", Bytes(json.begin(), json.end())}};
    if (form == GltfForm::Separate) {
        files.emplace_back(name + ".bin", bin);
        // The picture's name is fixed, not derived from name: textured models written separately
        // into one folder share this file.
        if (scene) files.emplace_back("tex.png", png);
    }
    return files;
}

// Stops at the first file that cannot be written and returns an empty string; files written before
// it remain.
std::string WriteGltf(const std::string& folder, const std::string& name, GltfForm form, bool scene) {
    const auto files = GltfFiles(name, form, scene);
    for (const auto& f : files)
        if (!WriteFile(folder + "/" + f.first, f.second)) return std::string();
    return folder + "/" + files.front().first;
}

// The colours come last in the buffer, so the other offsets are the same with or without them. The
// result is that of writing the file.
bool WriteTintedCubeGltf(const std::string& path, std::array<double, 4> factor, std::array<uint8_t, 4> texel,
                         const std::vector<uint8_t>& vertexColour) {
    // Positions (24 x 12), texture coordinates (24 x 8), indices (36 x 2), colours (24 x 4).
    Bytes bin;
    PutCubePositions(bin);
    const size_t uvOffset = bin.size();
    PutCubeTexCoords(bin);
    const size_t indexOffset = bin.size();
    PutCubeIndices(bin);
    const size_t colourOffset = bin.size();
    // A vertexColour of any length other than 4 is treated like an empty one, and no colours are
    // added.
    if (vertexColour.size() == 4)
        for (int i = 0; i < 24; ++i) bin.insert(bin.end(), vertexColour.begin(), vertexColour.end());
    auto view = [](size_t offset, size_t length) {
        return "{\"buffer\": 0, \"byteOffset\": " + std::to_string(offset) + ", \"byteLength\": " + std::to_string(length) + "}";
    };
    std::string json = "{\"asset\": {\"version\": \"2.0\"},\n";
    json += "\"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) +
            ", \"uri\": \"data:application/octet-stream;base64," + Base64(bin) + "\"}],\n";
    json += "\"bufferViews\": [" + view(0, uvOffset) + ", " + view(uvOffset, indexOffset - uvOffset) + ", " +
            view(indexOffset, colourOffset - indexOffset);
    // A buffer that goes on past colourOffset is the sign that colours exist. The view, the
    // accessor and the COLOR_0 attribute test the same condition, so they appear together or not
    // at all.
    if (bin.size() > colourOffset) json += ", " + view(colourOffset, bin.size() - colourOffset);
    json += "],\n\"accessors\": ["
            "{\"bufferView\": 0, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC3\", \"min\": [-1, -1, -1], \"max\": [1, 1, 1]}, "
            "{\"bufferView\": 1, \"componentType\": 5126, \"count\": 24, \"type\": \"VEC2\"}, "
            "{\"bufferView\": 2, \"componentType\": 5123, \"count\": 36, \"type\": \"SCALAR\"}";
    if (bin.size() > colourOffset)
        json += ", {\"bufferView\": 3, \"componentType\": 5121, \"normalized\": true, \"count\": 24, \"type\": \"VEC4\"}";
    json += "],\n";
    json += "\"images\": [{\"uri\": \"data:image/png;base64," + Base64(PngBytes(2, 2, texel)) + "\"}],\n";
    json += "\"textures\": [{\"source\": 0}],\n";
    std::string f;
    // std::to_string writes six decimals, so 0.5 becomes "0.500000" and a factor below about
    // 0.0000005 becomes zero.
    for (double v : factor) f += (f.empty() ? "" : ", ") + std::to_string(v);
    json += "\"materials\": [{\"name\": \"tinted\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [" + f +
            "], \"baseColorTexture\": {\"index\": 0}}}],\n";
    json += std::string("\"meshes\": [{\"name\": \"cube\", \"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1") +
            (bin.size() > colourOffset ? ", \"COLOR_0\": 3" : "") + "}, \"indices\": 2, \"material\": 0}]}],\n";
    json += "\"nodes\": [{\"name\": \"cube\", \"mesh\": 0}],\n\"scenes\": [{\"nodes\": [0]}], \"scene\": 0}\n";
    return WriteText(path, json);
}

}  // namespace wfmt
