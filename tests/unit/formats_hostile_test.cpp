// Odd and hostile files for the OBJ, STL, PLY and glTF readers, read through the loader: numbers
// beyond a float's range, material libraries named in several spellings or with blanks, side-file
// names longer than any path, ASCII STL files of several solids and binary STL files whose header
// begins with "solid" and whose count lies.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "formats/readers.h"
#include "model3ds/C3dsModel.h"
#include "support/read_summary.h"
#include "support/temp_workdir.h"
#include "support/writer_formats.h"

namespace {

using wfmt::Bytes;

struct Folder : TempFolder {
    Folder() : TempFolder("formats_hostile") {}
};

using readsum::Messages;
using readsum::Triangles;

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Numbers written as text in each format and the float each reads as: a value beyond a float's
// range is an infinity of its sign, as "inf" is, and is left out of the drawn box like it; a
// value that rounds to the largest float (as FLT_MAX printed to 8 or 9 digits does) is that float.
struct FarNumber {
    const char* text;
    float want;
};
const std::vector<FarNumber>& FarNumbers() {
    static const std::vector<FarNumber> numbers = {
        {"1e39", INFINITY},           {"-1e300", -INFINITY},           {"inf", INFINITY},
        {"3.4028235e38", FLT_MAX},    {"-3.40282356e38", -FLT_MAX},    {"3.40282347e+38", FLT_MAX},
        {"3.4028236e38", INFINITY},   {"1e-50", 0.0f},                 {"-0.5", -0.5f},
    };
    return numbers;
}

void Put64(Bytes& out, double v, bool big) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(b[big ? 7 - i : i]);
}

// One finite triangle (0 0 0, 1 0 0, 0 1 0), then per far number a triangle whose first corner
// has that x, in the given format.
Bytes FarFile(const std::string& form) {
    const std::vector<FarNumber>& far = FarNumbers();
    std::string t;
    if (form == "obj") {
        t = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (const FarNumber& n : far) t += std::string("v ") + n.text + " 0 0\n";
        t += "f 1 2 3\n";
        for (size_t i = 0; i < far.size(); ++i) t += "f " + std::to_string(4 + i) + " 2 3\n";
    } else if (form == "stl") {
        auto facet = [&](const std::string& x) {
            t += "facet normal 0 0 1\nouter loop\nvertex " + x + " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
        };
        t = "solid far\n";
        facet("0");
        for (const FarNumber& n : far) facet(n.text);
        t += "endsolid far\n";
    } else if (form == "ply") {
        t = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(3 + far.size()) +
            "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(1 + far.size()) +
            "\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
        for (const FarNumber& n : far) t += std::string(n.text) + " 0 0\n";
        t += "3 0 1 2\n";
        for (size_t i = 0; i < far.size(); ++i) t += "3 " + std::to_string(3 + i) + " 1 2\n";
    } else {
        // Binary PLY of doubles, in either byte order.
        const bool big = form == "ply-big";
        t = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
            " 1.0\nelement vertex " + std::to_string(3 + far.size()) +
            "\nproperty double x\nproperty double y\nproperty double z\nelement face " + std::to_string(1 + far.size()) +
            "\nproperty list uchar uchar vertex_indices\nend_header\n";
        Bytes out(t.begin(), t.end());
        const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (const auto& c : corners)
            for (double v : c) Put64(out, v, big);
        for (const FarNumber& n : far) {
            Put64(out, std::strtod(n.text, nullptr), big);
            Put64(out, 0, big);
            Put64(out, 0, big);
        }
        for (unsigned char v : {3, 0, 1, 2}) out.push_back(v);
        for (size_t i = 0; i < far.size(); ++i)
            for (unsigned char v : {3, static_cast<int>(3 + i), 1, 2}) out.push_back(v);
        return out;
    }
    return Bytes(t.begin(), t.end());
}

// The conversion itself, over the edges of a float's range.
TEST(FormatsHostile, DoublesBecomeTheFloatTheyRoundTo) {
    const double halfway = 0x1.ffffffp127;  // FLT_MAX and half its last place
    struct Case {
        double in;
        float want;
    };
    const std::vector<Case> cases = {
        {1e39, INFINITY},
        {-1e39, -INFINITY},
        {DBL_MAX, INFINITY},
        {halfway, INFINITY},
        {-halfway, -INFINITY},
        {std::nextafter(halfway, 0.0), FLT_MAX},
        {-std::nextafter(halfway, 0.0), -FLT_MAX},
        {static_cast<double>(FLT_MAX), FLT_MAX},
        {std::nextafter(static_cast<double>(FLT_MAX), 0.0), FLT_MAX},
        {1.5, 1.5f},
        {1e-50, 0.0f},
        {-1e-50, -0.0f},
        {static_cast<double>(INFINITY), INFINITY},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameFloat(FloatOf(c.in), c.want)) << c.in << " gave " << FloatOf(c.in);
    EXPECT_TRUE(std::isnan(FloatOf(std::nan(""))));
}

// Far numbers in every text and binary form: each vertex is the float its number rounds to, the
// model loads, and the drawn box holds only finite corners.
TEST(FormatsHostile, NumbersBeyondFloatRangeAreInfinite) {
    Folder dir;
    for (const char* form : {"obj", "stl", "ply", "ply-little", "ply-big"}) {
        SCOPED_TRACE(form);
        const std::string path = dir / (std::string("far.") + (std::string(form) == "obj" ? "obj" : std::string(form) == "stl" ? "stl" : "ply"));
        ASSERT_TRUE(wfmt::WriteFile(path, FarFile(form)));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile(path.c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r);
        EXPECT_TRUE(r.messages.empty()) << Messages(r);
        ASSERT_EQ(model.m_model.ObjectCount(), 1);
        EXPECT_EQ(Triangles(model), static_cast<int>(1 + FarNumbers().size()));
        const Object3ds& o = model.m_model.objects[0];
        for (const FarNumber& n : FarNumbers()) {
            bool found = false;
            for (const Vector3& v : o.vertices) found = found || (SameFloat(v.x, n.want) && v.y == 0 && v.z == 0);
            EXPECT_TRUE(found) << n.text << " is not read as " << n.want;
        }
        Vector3 lo, hi;
        ASSERT_TRUE(model.DrawnBounds(lo, hi));
        for (float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(hi.x, FLT_MAX);
        EXPECT_EQ(lo.x, -FLT_MAX);
    }
}

// Texture coordinates, normals and a texture's scale and offset beyond a float's range: a scale
// or offset that is not finite as a float is not taken, as "inf" is not.
TEST(FormatsHostile, ObjAttributesBeyondFloatRange) {
    Folder dir;
    ASSERT_TRUE(wfmt::WriteText(dir / "far.mtl",
                                "newmtl big\nmap_Kd -s 1e39 2 -o 0.25 -1e40 t.png\n"
                                "newmtl inf\nmap_Kd -s inf 2 -o 0.25 inf t.png\n"
                                "newmtl edge\nmap_Kd -s 3.4028235e38 -o -3.4028235e38 t.png\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "far.obj",
                                "mtllib far.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1e39 -1e39\nvn 0 0 1e39\n"
                                "usemtl big\nf 1/1/1 2/1/1 3/1/1\nusemtl inf\nf 1 2 3\nusemtl edge\nf 1 2 3\n"));
    C3dsModel model;
    const ModelReadResult r = ReadModelFile((dir / "far.obj").c_str(), model);
    ASSERT_TRUE(r.loaded) << Messages(r);
    ASSERT_EQ(model.m_model.MaterialCount(), 3);
    for (int i = 0; i < 2; ++i) {
        const Material3ds& m = model.m_model.materials[static_cast<size_t>(i)];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.tiling.uScale, 1.0f);
        EXPECT_EQ(m.tiling.vScale, 2.0f);
        EXPECT_EQ(m.tiling.uOffset, 0.25f);
        EXPECT_EQ(m.tiling.vOffset, 0.0f);
    }
    EXPECT_EQ(model.m_model.materials[2].tiling.uScale, FLT_MAX);
    EXPECT_EQ(model.m_model.materials[2].tiling.uOffset, -FLT_MAX);
    const Object3ds& o = model.m_model.objects[0];
    ASSERT_FALSE(o.texCoords.empty());
    EXPECT_EQ(o.texCoords[0].u, INFINITY);
    EXPECT_EQ(o.texCoords[0].v, -INFINITY);
}

}  // namespace

namespace {

// Material libraries: one file is read once however it is spelt (each reading sets its materials
// again, so a file read twice undoes what a later library set), a name may hold blanks, a missing
// library is warned of once, and nothing outside the model's folder is read.
TEST(FormatsHostile, ObjMaterialLibrariesAreReadOncePerFile) {
    Folder dir;
    ASSERT_EQ(mkdir((dir / "model").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "model/sub").c_str(), 0755), 0);
    ASSERT_TRUE(wfmt::WriteText(dir / "model/a.mtl", "newmtl m\nKd 1 0 0\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "model/b.mtl", "newmtl m\nKd 0 1 0\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "model/sub/c.mtl", "newmtl m\nKd 0 0 1\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "model/my lib.mtl", "newmtl m\nKd 1 1 0\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "outside.mtl", "newmtl m\nKd 0 1 1\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "outside lib.mtl", "newmtl m\nKd 0 1 1\n"));
    ASSERT_EQ(symlink((dir / "model/a.mtl").c_str(), (dir / "model/link.mtl").c_str()), 0);
    ASSERT_EQ(link((dir / "model/a.mtl").c_str(), (dir / "model/hard.mtl").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "model/pipe.mtl").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::string libraries;  // the mtllib lines
        std::array<uint8_t, 3> colour;
        int warnings;
        const char* message;  // a part of some message; null: none expected
    };
    const std::vector<Case> cases = {
        {"a name read again", "mtllib a.mtl b.mtl a.mtl\n", {0, 255, 0}, 0, nullptr},
        {"a name behind ./", "mtllib a.mtl b.mtl ./a.mtl\n", {0, 255, 0}, 0, nullptr},
        {"a name in capitals, on a line of its own", "mtllib a.mtl b.mtl\nmtllib A.MTL\n", {0, 255, 0}, 0, nullptr},
        {"a doubled separator and a backslash", "mtllib sub/c.mtl b.mtl sub//c.mtl .\\sub\\c.mtl\n", {0, 255, 0}, 0, nullptr},
        {"a link and a hard link to a file read", "mtllib a.mtl b.mtl link.mtl hard.mtl\n", {0, 255, 0}, 0, nullptr},
        {"a name with a blank", "mtllib my lib.mtl\n", {255, 255, 0}, 0, nullptr},
        {"a name with a blank, spelt twice", "mtllib my lib.mtl\nmtllib b.mtl\nmtllib ./my lib.mtl\n", {0, 255, 0}, 0, nullptr},
        {"blank-separated names still read", "mtllib  b.mtl\ta.mtl \n", {255, 0, 0}, 0, nullptr},
        {"a missing library, spelt twice", "mtllib gone.mtl ./gone.mtl\nmtllib .//gone.mtl\n", {255, 255, 255}, 1, "gone.mtl of this OBJ file is not found"},
        {"a parent folder that comes back", "mtllib sub/../a.mtl\n", {255, 255, 255}, 1, "outside the model's folder"},
        {"a name with a blank, outside", "mtllib ../outside lib.mtl\n", {255, 255, 255}, 2, "not found"},
        {"a pipe and a folder, then a file", "mtllib pipe.mtl sub a.mtl\n", {255, 0, 0}, 2, "pipe.mtl of this OBJ file is unreadable"},
        {"outside, then the same file inside", "mtllib ../outside.mtl a.mtl\n", {255, 0, 0}, 1, "outside the model's folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wfmt::WriteText(dir / "model/m.obj", c.libraries + "usemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / "model/m.obj").c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r);
        EXPECT_EQ(static_cast<int>(r.messages.size()), c.warnings) << Messages(r);
        if (c.message) {
            EXPECT_NE(Messages(r).find(c.message), std::string::npos) << Messages(r);
        }
        ASSERT_EQ(model.m_model.MaterialCount(), 1);
        const Material3ds& m = model.m_model.materials[0];
        EXPECT_EQ(m.name, "m");
        EXPECT_EQ(m.color[0], c.colour[0]);
        EXPECT_EQ(m.color[1], c.colour[1]);
        EXPECT_EQ(m.color[2], c.colour[2]);
        EXPECT_EQ(Triangles(model), 1);
    }
}

// Names that cost without end: thousands of libraries that are not there give a bounded number
// of messages, and a name of a million parts is turned away at once, as is its message's length.
TEST(FormatsHostile, ObjMaterialLibraryNamesAreBounded) {
    Folder dir;
    std::string many = "mtllib";
    for (int i = 0; i < 5000; ++i) many += " l" + std::to_string(i) + ".mtl";
    std::string deep = "mtllib ";
    for (int i = 0; i < 1000000; ++i) deep += "a/";
    deep += "x.mtl";
    for (const std::string& line : {many, deep}) {
        ASSERT_TRUE(wfmt::WriteText(dir / "m.obj", line + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / "m.obj").c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r).substr(0, 1000);
        EXPECT_LE(r.messages.size(), 300u);
        EXPECT_LE(Messages(r).size(), 300u * 200u);
        EXPECT_EQ(Triangles(model), 1);
    }
}

// A glTF file of one triangle (its buffer a data: URI), with a second buffer of 4 bytes at
// extraUri when one is given, placed by node, and more JSON at the end (a material 0 is then used).
std::string GltfTriangle(const std::string& extraUri, const std::string& more, const std::string& node = "{\"mesh\": 0}") {
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    Bytes bin(sizeof corners);
    std::memcpy(bin.data(), corners, sizeof corners);
    return "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"byteLength\": 36, \"uri\": "
           "\"data:application/octet-stream;base64," + wfmt::Base64(bin) + "\"}" +
           (extraUri.empty() ? "" : ", {\"byteLength\": 4, \"uri\": \"" + extraUri + "\"}") + "], \"bufferViews\": [{\"buffer\": 0, "
           "\"byteLength\": 36}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, "
           "\"type\": \"VEC3\"}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}" +
           (more.empty() ? "" : ", \"material\": 0") + "}]}], \"nodes\": [" + node + "], \"scenes\": [{\"nodes\": [0]}]" +
           more + "}";
}

// Side-file names of a glTF file that no path can be: a buffer or image URI of a million parts
// (which a part-by-part lookup would take minutes over) or of PATH_MAX bytes is refused at once
// with a message that says why; a name just short of that is looked up and not found.
TEST(FormatsHostile, GltfSideFileNamesLongerThanAnyPath) {
    Folder dir;
    std::string million;
    for (int i = 0; i < 1000000; ++i) million += "a/";
    million += "x.bin";
    const std::string atLimit = std::string(PATH_MAX - 4, 'b') + ".bin";
    const std::string belowLimit = std::string(PATH_MAX - 5, 'b') + ".bin";
    const std::string tooLong = "is a name longer than any path";
    struct Case {
        const char* what;
        std::string json;
        bool loaded;
        const char* message;  // a part of some message
    } cases[] = {
        {"buffer of a million parts", GltfTriangle(million, ""),
         false, tooLong.c_str()},
        {"buffer of PATH_MAX bytes", GltfTriangle(atLimit, ""),
         false, tooLong.c_str()},
        {"buffer just short of PATH_MAX", GltfTriangle(belowLimit, ""),
         false, "is not found"},
        {"image of a million parts",
         GltfTriangle("", ", \"images\": [{\"uri\": \"" + million + "\"}], \"textures\": [{\"source\": 0}], "
                      "\"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}]"),
         true, tooLong.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wfmt::WriteText(dir / "long.gltf", c.json));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / "long.gltf").c_str(), model);
        const std::string messages = Messages(r);
        EXPECT_EQ(r.loaded, c.loaded) << messages.substr(0, 1000);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages.substr(0, 1000);
        EXPECT_LE(messages.size(), 2000u);
        if (c.loaded) {
            EXPECT_EQ(Triangles(model), 1);
        }
    }
}

// A side file whose read fails is unreadable, not an empty file that parses as a short one.
// A kernel attribute that claims a page and fails every read (loopback's link speed) stands for
// a file whose read fails or would wait.
TEST(FormatsHostile, SideFileWhoseReadFailsIsUnreadable) {
    const std::string folder = "/sys/devices/virtual/net/lo";
    char probe[16];
    const int fd = open((folder + "/speed").c_str(), O_RDONLY);
    if (fd < 0) GTEST_SKIP() << "no " << folder << "/speed here";
    const ssize_t got = read(fd, probe, sizeof probe);
    close(fd);
    if (got >= 0) GTEST_SKIP() << folder << "/speed reads here";
    std::vector<unsigned char> bytes(3, 'x');
    EXPECT_EQ(ReadSideFile(folder, "speed", 1 << 20, &bytes), SideFileStatus::Unreadable);
    EXPECT_TRUE(bytes.empty());
    // Its neighbour that reads is read.
    EXPECT_EQ(ReadSideFile(folder, "mtu", 1 << 20, &bytes), SideFileStatus::Ok);
    EXPECT_FALSE(bytes.empty());
}

// Node matrices whose entries lie at the edge of a float's range: each entry is the float it
// rounds to, so one printed as the largest float is that float and the mesh is placed by it,
// while one beyond is infinite and the mesh is drawn where its vertices are, with a warning.
TEST(FormatsHostile, GltfNodeMatricesAtTheEdgeOfFloatRange) {
    Folder dir;
    struct Case {
        const char* scale;
        bool transformed;
        float want;  // the matrix's first entry
    } cases[] = {
        {"2", true, 2.0f},
        {"3.4028235e38", true, FLT_MAX},
        {"-3.40282356e38", true, -FLT_MAX},
        {"3.4028236e38", false, 1.0f},
        {"1e39", false, 1.0f},
        {"-1e300", false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string s = c.scale;
        ASSERT_TRUE(wfmt::WriteText(dir / "m.gltf", GltfTriangle("", "", "{\"mesh\": 0, \"matrix\": [" + s +
                                                                            ", 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}")));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / "m.gltf").c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r);
        ASSERT_EQ(model.m_instances.size(), 1u);
        EXPECT_EQ(model.m_instances[0].transformed, c.transformed);
        EXPECT_EQ(model.m_instances[0].matrix[0], c.want);
        EXPECT_EQ(Messages(r).find("not finite in floats") != std::string::npos, !c.transformed) << Messages(r);
    }
}

}  // namespace

namespace {

std::string StlFacet(float z) {
    const std::string h = std::to_string(z);
    return "facet normal 0 0 1\nouter loop\nvertex 0 0 " + h + "\nvertex 1 0 " + h + "\nvertex 0 1 " + h +
           "\nendloop\nendfacet\n";
}

// A binary STL: an 80-byte header beginning with header, the count claimed, and held triangles.
Bytes BinaryStl(const std::string& header, uint32_t claimed, int held) {
    Bytes out(header.begin(), header.end());
    out.resize(80, ' ');
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(claimed >> (8 * i)));
    const float values[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int t = 0; t < held; ++t) {
        for (float v : values) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// STL files as exporters write them: an ASCII file of several solids gives the triangles of
// each; a binary file whose header begins with "solid" is binary even when its count is wrong
// (as a truncated file's, or a writer's that leaves it 0), and says so.
TEST(FormatsHostile, StlSolidsAndCountsThatLie) {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        const char* what;
        Bytes content;
        int triangles;
        const char* message;  // a part of some message; null: none expected
    };
    const std::vector<Case> cases = {
        {"two solids", text("solid a\n" + StlFacet(0) + "endsolid a\nsolid b\n" + StlFacet(1) + StlFacet(2) + "endsolid b\n"), 3,
         nullptr},
        {"two solids, the names left out, CRLF lines",
         text("solid\r\n" + StlFacet(0) + "endsolid\r\n\r\nsolid\r\n" + StlFacet(1) + "endsolid\r\n"), 2, nullptr},
        {"a solid, then words", text("solid a\n" + StlFacet(0) + "endsolid a\nhello\n"), 1, "\"hello\" where a solid should begin"},
        {"binary, header solid, count 0", BinaryStl("solid part", 0, 4), 4, "claims 0 triangles but its size holds 4"},
        {"binary, header solid, truncated", BinaryStl("solid part", 9, 4), 4, "claims 9 triangles but its size holds 4"},
        {"binary, header solid, count right", BinaryStl("solid part", 4, 4), 4, nullptr},
        {"ASCII of one facet", text("solid x\n" + StlFacet(0) + "endsolid x\n"), 1, nullptr},
        {"ASCII in capitals", text("SOLID X\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 0\nENDLOOP\nENDFACET\n"
                                   "ENDSOLID X\nSolid Y\n" + StlFacet(1) + "EndSolid Y\n"), 2, nullptr},
        {"ASCII after a byte order mark", text("\xEF\xBB\xBFsolid x\n" + StlFacet(0) + "endsolid x\n"), 1, nullptr},
    };
    Folder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wfmt::WriteFile(dir / "m.stl", c.content));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / "m.stl").c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r);
        EXPECT_EQ(Triangles(model), c.triangles) << Messages(r);
        if (c.message) {
            EXPECT_NE(Messages(r).find(c.message), std::string::npos) << Messages(r);
        } else {
            EXPECT_TRUE(r.messages.empty()) << Messages(r);
        }
    }
}

}  // namespace

namespace {

// Text saved with a UTF-8 byte order mark before its first line: that line is read as any other
// (a vertex lost there would shift every index after it).
TEST(FormatsHostile, TextAfterAByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    Folder dir;
    ASSERT_TRUE(wfmt::WriteText(dir / "m.mtl", bom + "newmtl m\nKd 1 0 0\n"));
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"v.obj", bom + "v 0 0 0\nv 1 0 0\nv 0 1 0\nmtllib m.mtl\nusemtl m\nf 1 2 3\n"},
        {"m.obj", bom + "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n"},
        {"a.ply", bom + "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(wfmt::WriteText(dir / c.name, c.content));
        C3dsModel model;
        const ModelReadResult r = ReadModelFile((dir / c.name).c_str(), model);
        ASSERT_TRUE(r.loaded) << Messages(r);
        EXPECT_TRUE(r.messages.empty()) << Messages(r);
        EXPECT_EQ(Triangles(model), 1);
        if (std::string(c.name).find(".obj") != std::string::npos) {
            ASSERT_EQ(model.m_model.MaterialCount(), 1);
            EXPECT_EQ(model.m_model.materials[0].color[0], 255);
            EXPECT_EQ(model.m_model.materials[0].color[1], 0);
        }
    }
}

}  // namespace
