// PLY: the header's elements and their properties (any scalar type, lists with any count and
// index types), then the data in ASCII or binary of either byte order. The vertex element gives
// x/y/z, nx/ny/nz, u/v (or s/t, texture_u/texture_v) and red/green/blue(/alpha); the face
// element's vertex_indices (or vertex_index) list gives polygons, fanned into triangles; other
// elements are skipped. Every count is checked against the bytes left before anything is made
// for it.
#include <cmath>
#include <cstring>

#include "formats/readers.h"
#include "formats/text_scan.h"

namespace {

// Bad is what TypeOf gives for a name it does not know. ReadPly turns such a header away, so the
// data loops only meet types with a real size.
enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64, Bad };

// Both spellings of each type are matched exactly, case included; an empty word, as from a line
// cut short, falls through to Bad.
PlyType TypeOf(const std::string& name) {
    if (name == "char" || name == "int8") return PlyType::Int8;
    if (name == "uchar" || name == "uint8") return PlyType::UInt8;
    if (name == "short" || name == "int16") return PlyType::Int16;
    if (name == "ushort" || name == "uint16") return PlyType::UInt16;
    if (name == "int" || name == "int32") return PlyType::Int32;
    if (name == "uint" || name == "uint32") return PlyType::UInt32;
    if (name == "float" || name == "float32") return PlyType::Float32;
    if (name == "double" || name == "float64") return PlyType::Float64;
    return PlyType::Bad;
}

// The widest answer, 8, is also the length of the byte buffer in DataReader::Read, so a wider type
// would need both changed. The 0 for Bad must not reach ReadPly's divisions.
size_t SizeOf(PlyType t) {
    switch (t) {
    case PlyType::Int8:
    case PlyType::UInt8: return 1;
    case PlyType::Int16:
    case PlyType::UInt16: return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32: return 4;
    case PlyType::Float64: return 8;
    case PlyType::Bad: return 0;
    }
    return 0;
}

// For a scalar, type is the value's own and countType goes unused; for a list, type is that of its
// entries.
struct Property {
    std::string name;
    bool list = false;
    PlyType countType = PlyType::UInt8;
    PlyType type = PlyType::Float32;
};

// count is only the header's claim until ReadPly compares it with the data. The order of
// properties is the order of the values in the data.
struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

enum class Encoding { Ascii, Little, Big };

// Reads values of the data section, ASCII or binary, never past its end.
class DataReader {
public:
    // Only pointers are kept, so the bytes must outlive the reader.
    DataReader(const unsigned char* p, const unsigned char* end, Encoding encoding)
        : m_p(p), m_end(end), m_scan(p, static_cast<size_t>(end - p)), m_encoding(encoding) {}
    // In ASCII m_p stays at the start of the data and the scanner's offset is taken off; in binary
    // m_p itself moves.
    size_t Left() const {
        return m_encoding == Encoding::Ascii ? static_cast<size_t>(m_end - m_p) - m_scan.Offset(m_p)
                                             : static_cast<size_t>(m_end - m_p);
    }
    // ASCII ignores the declared type: "300" under uchar comes back as 300, so callers must check
    // ranges themselves. A binary value cut short fails without moving m_p.
    bool Read(PlyType type, double* value) {
        if (m_encoding == Encoding::Ascii) return TextScan::ToDouble(m_scan.AnyWord(), value);
        const size_t n = SizeOf(type);
        if (static_cast<size_t>(m_end - m_p) < n) return false;
        unsigned char b[8];
        // b gets the least significant byte first, the order the memcpy calls need on a
        // little-endian machine. Big-endian 01 02 becomes 02 01, which reads as 258.
        for (size_t i = 0; i < n; ++i) b[i] = m_encoding == Encoding::Little ? m_p[i] : m_p[n - 1 - i];
        m_p += n;
        switch (type) {
        case PlyType::Int8: *value = static_cast<int8_t>(b[0]); break;
        case PlyType::UInt8: *value = b[0]; break;
        // memcpy is used because b need not be aligned for the wider types. A double holds each of
        // these integer types exactly.
        case PlyType::Int16: { int16_t v; std::memcpy(&v, b, 2); *value = v; break; }
        case PlyType::UInt16: { uint16_t v; std::memcpy(&v, b, 2); *value = v; break; }
        case PlyType::Int32: { int32_t v; std::memcpy(&v, b, 4); *value = v; break; }
        case PlyType::UInt32: { uint32_t v; std::memcpy(&v, b, 4); *value = v; break; }
        case PlyType::Float32: { float v; std::memcpy(&v, b, 4); *value = v; break; }
        case PlyType::Float64: { double v; std::memcpy(&v, b, 8); *value = v; break; }
        case PlyType::Bad: return false;
        }
        return true;
    }
    // The fewest bytes one value of the type takes here (an ASCII value and its blank: 2).
    size_t MinBytes(PlyType type) const { return m_encoding == Encoding::Ascii ? 2 : SizeOf(type); }

private:
    // The next unread byte in binary, but the fixed start of the data in ASCII, where Left
    // measures from it.
    const unsigned char* m_p;
    const unsigned char* m_end;
    TextScan m_scan;
    Encoding m_encoding;
};

// A colour property's byte: floating-point values run from 0 to 1, integers from 0 to 255.
uint8_t ColourByte(double v, PlyType type) {
    // A float 0.5 becomes 127.5 and rounds to 128. An integer is not scaled by its type's range,
    // so a ushort of 1000 is held to 255.
    return ChannelByte(type == PlyType::Float32 || type == PlyType::Float64 ? v * 255.0 : v);
}

}  // namespace

// A header that cannot be understood returns before the model is touched. Damage in the data
// instead stops the reading, keeps the complete elements read so far and still reports the model
// as loaded.
ModelReadResult ReadPly(const ModelSource& source, C3dsModel& model) {
    ModelReadResult result;
    const std::vector<unsigned char>& bytes = source.bytes;
    // Returns a copy of result with the error in it; loaded is set only at the very end of
    // ReadPly, so it is not set on this way out.
    auto fail = [&](const std::string& why) {
        result.Error("This PLY file cannot be read (" + why + "): " + source.path);
        return result;
    };
    // The header: lines up to end_header.
    TextScan header(bytes.data(), bytes.size());
    header.SkipByteOrderMark();
    if (header.Word() != "ply") return fail("it does not begin with ply");
    header.NextLine();
    Encoding encoding = Encoding::Ascii;
    bool haveFormat = false;
    std::vector<Element> elements;
    bool ended = false;
    while (!header.AtEnd()) {
        const std::string keyword = header.Word();
        // The line may stand anywhere before end_header, and the last one wins; its absence is
        // noticed after the loop.
        if (keyword == "format") {
            const std::string kind = header.Word();
            if (kind == "ascii") encoding = Encoding::Ascii;
            else if (kind == "binary_little_endian") encoding = Encoding::Little;
            else if (kind == "binary_big_endian") encoding = Encoding::Big;
            else return fail("unknown format " + kind.substr(0, 40));
            haveFormat = true;
        } else if (keyword == "element") {
            Element e;
            e.name = header.Word();
            int64_t count = -1;
            // Starting from -1 and refusing negatives keeps the cast to unsigned from making a
            // huge count. The data's size is compared later, once the encoding is known.
            if (!TextScan::ToInt64(header.Word(), &count) || count < 0) return fail("an element without a count");
            e.count = static_cast<uint64_t>(count);
            elements.push_back(std::move(e));
        } else if (keyword == "property") {
            // A property belongs to the element declared last, and back() on an empty vector would
            // be undefined.
            if (elements.empty()) return fail("a property before any element");
            Property p;
            std::string type = header.Word();
            // "property list uchar int vertex_indices" gives a UInt8 count, Int32 entries and then
            // the name, so the order of these three reads matters.
            if (type == "list") {
                p.list = true;
                p.countType = TypeOf(header.Word());
                p.type = TypeOf(header.Word());
                if (p.countType == PlyType::Bad || p.countType == PlyType::Float32 || p.countType == PlyType::Float64)
                    return fail("a list whose count is not an integer type");
            } else {
                p.type = TypeOf(type);
            }
            if (p.type == PlyType::Bad) return fail("an unknown property type");
            p.name = header.Word();
            elements.back().properties.push_back(std::move(p));
        } else if (keyword == "end_header") {
            // The data begins right after this line; in binary, a start one byte off would shift
            // every value.
            header.NextLine();
            ended = true;
            break;
        }
        // comment, obj_info and anything else: the line is skipped.
        header.NextLine();
    }
    if (!ended) return fail("no end_header");
    if (!haveFormat) return fail("no format line");

    const unsigned char* dataStart = bytes.data() + header.Offset(bytes.data());
    DataReader data(dataStart, bytes.data() + bytes.size(), encoding);
    // The reference points into the model's vector of objects, so no other object may be added
    // while it is in use.
    Object3ds& object = AddSingleObject(model, "PLY", 255);
    // truncated ends all the nested loops, whether the data ran out, a list count was refused or
    // the triangle limit was passed.
    bool hasNormals = false, hasColours = false, truncated = false;
    int64_t triangles = 0;
    // Elements follow one another with no marks between them, so even those not used must be read
    // value by value to reach the next.
    for (const Element& e : elements) {
        // Each element needs at least its properties' bytes (a list at least its count).
        // An element without properties holds nothing to read.
        size_t minBytes = 0;
        // Three floats and three uchars need 15 bytes in binary, or 12 in ASCII at two per value.
        for (const Property& p : e.properties) minBytes += data.MinBytes(p.list ? p.countType : p.type);
        // An element without properties would divide by zero below, or loop through a huge claimed
        // count without using up a byte.
        uint64_t readable = minBytes == 0 ? 0 : e.count;
        // The 1 added allows for a last ASCII value with no blank after it: "1 2 3" is 5 bytes
        // against a minimum of 6, and 5 / 6 + 1 still lets it be read. In binary the extra element
        // simply fails to read.
        if (minBytes > 0 && e.count > data.Left() / minBytes + 1) {
            result.Warning("This PLY file claims " + std::to_string(e.count) + " " + e.name.substr(0, 40) +
                           " elements, more than its bytes hold; what they hold is read: " + source.path);
            readable = data.Left() / minBytes + 1;
        }
        const bool isVertex = e.name == "vertex", isFace = e.name == "face";
        // Positions in e.properties and in values; -1 means the element has no such property. If a
        // name is repeated, the last one counts.
        int ix = -1, iy = -1, iz = -1, inx = -1, iny = -1, inz = -1, iu = -1, iv = -1, ir = -1, ig = -1, ib = -1, ia = -1, iface = -1;
        for (size_t k = 0; k < e.properties.size(); ++k) {
            const std::string& n = e.properties[k].name;
            const int i = static_cast<int>(k);
            // Lists are matched apart from scalars, so a list named "x" is never taken for a
            // coordinate, nor a scalar for the polygon.
            if (e.properties[k].list) {
                if (n == "vertex_indices" || n == "vertex_index") iface = i;
                continue;
            }
            if (n == "x") ix = i;
            else if (n == "y") iy = i;
            else if (n == "z") iz = i;
            else if (n == "nx") inx = i;
            else if (n == "ny") iny = i;
            else if (n == "nz") inz = i;
            else if (n == "u" || n == "s" || n == "texture_u") iu = i;
            else if (n == "v" || n == "t" || n == "texture_v") iv = i;
            else if (n == "red" || n == "diffuse_red") ir = i;
            else if (n == "green" || n == "diffuse_green") ig = i;
            else if (n == "blue" || n == "diffuse_blue") ib = i;
            else if (n == "alpha") ia = i;
        }
        // Settled from the header before any vertex is read, so within one element either every
        // vertex adds a normal or colour, or none does.
        if (isVertex) {
            hasNormals = inx >= 0 && iny >= 0 && inz >= 0;
            hasColours = ir >= 0 && ig >= 0 && ib >= 0;
        }
        // One slot per property, overwritten by each element in turn; a list's slot stays 0.
        std::vector<double> values(e.properties.size(), 0.0);
        std::vector<int32_t> polygon;
        for (uint64_t n = 0; n < readable && !truncated; ++n) {
            polygon.clear();
            for (size_t k = 0; k < e.properties.size() && !truncated; ++k) {
                const Property& p = e.properties[k];
                if (!p.list) {
                    if (!data.Read(p.type, &values[k])) truncated = true;
                    continue;
                }
                double countValue = 0;
                // An ASCII count of "nan" fails every comparison: it is turned away with the negative ones.
                if (!data.Read(p.countType, &countValue) || !(countValue >= 0)) {
                    truncated = true;
                    break;
                }
                // A list can hold no more entries than the bytes left (an ASCII count may be any
                // number: it is compared before it is made an integer).
                const double most = static_cast<double>(data.Left() / data.MinBytes(p.type) + 1);
                if (countValue > most) {
                    result.Warning("This PLY file has a list of " + std::to_string(countValue) +
                                   " entries, more than its bytes hold; what was read before it is shown: " + source.path);
                    truncated = true;
                    break;
                }
                // An ASCII count with a fraction loses it: 3.7 gives 3 entries.
                const uint64_t count = static_cast<uint64_t>(countValue);
                for (uint64_t j = 0; j < count; ++j) {
                    double v = 0;
                    if (!data.Read(p.type, &v)) {
                        truncated = true;
                        break;
                    }
                    // Every list is read through, but only the face's index list is kept. An index
                    // outside the range becomes -1, as 3000000000 does, so the corners after it
                    // keep their places.
                    if (isFace && static_cast<int>(k) == iface)
                        polygon.push_back(v >= 0 && v < 2147483647.0 ? static_cast<int32_t>(v) : -1);
                }
            }
            // Leaves before anything is stored, so a half-read vertex or face never reaches the
            // object and its arrays stay in step.
            if (truncated) break;
            if (isVertex) {
                // A missing coordinate is 0, so a file with only x and y lies flat at z = 0.
                auto at = [&](int i) { return i >= 0 ? FloatOf(values[static_cast<size_t>(i)]) : 0.0f; };
                object.vertices.push_back(Vector3{at(ix), at(iy), at(iz)});
                if (hasNormals) object.normals.push_back(Vector3{at(inx), at(iny), at(inz)});
                if (iu >= 0 && iv >= 0) object.texCoords.push_back(Vector2{at(iu), at(iv)});
                if (hasColours)
                    object.colors.push_back(VertexColor3ds{
                        ColourByte(values[static_cast<size_t>(ir)], e.properties[static_cast<size_t>(ir)].type),
                        ColourByte(values[static_cast<size_t>(ig)], e.properties[static_cast<size_t>(ig)].type),
                        ColourByte(values[static_cast<size_t>(ib)], e.properties[static_cast<size_t>(ib)].type),
                        ia >= 0 ? ColourByte(values[static_cast<size_t>(ia)], e.properties[static_cast<size_t>(ia)].type)
                                : static_cast<uint8_t>(255)});
            } else if (isFace && polygon.size() >= 3) {
                // Each triangle takes the first corner and two neighbouring ones: 4 5 6 7 gives 4
                // 5 6 and 4 6 7. Fewer than three corners give none.
                for (size_t k = 2; k < polygon.size(); ++k) {
                    // Counted before it is stored, so exactly kMaxReadTriangles are kept. The
                    // count runs over all face elements.
                    if (++triangles > kMaxReadTriangles) {
                        result.Warning("This PLY file has more than 16 million triangles; the others are ignored: " + source.path);
                        truncated = true;
                        break;
                    }
                    object.faces.push_back(Face3ds{{polygon[0], polygon[k - 1], polygon[k]}});
                }
            }
        }
        if (truncated) break;
    }
    // The other causes have already left their own warning, so this one is added only when there
    // is no message yet.
    if (truncated && result.messages.empty())
        result.Warning("This PLY file ends before its elements do; what was read is shown: " + source.path);
    if (object.faces.empty()) result.Warning("This PLY file holds no face: there is nothing of it to draw");
    // Coordinates are of use only one per vertex; the sizes can differ when there are several
    // vertex elements and one lacks u or v.
    if (object.texCoords.size() != object.vertices.size()) object.texCoords.clear();
    // The flag and the array are kept in agreement: normals that do not cover every vertex are
    // dropped whole.
    object.build.hasVertexNormals = hasNormals && object.normals.size() == object.vertices.size();
    if (!object.build.hasVertexNormals) object.normals.clear();
    // Comes last, once the arrays have their final contents.
    model.FinishModel();
    result.loaded = true;
    return result;
}
