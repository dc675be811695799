// The 3DS chunk mutator: parse, change one thing at chunk level, write back with true lengths.
#include "chunk_mutator.h"

#include "folder_entries.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace chunkmut {

namespace {

// A header is a two-byte id and a four-byte length, both little-endian. The length counts the
// header too, so the smallest valid chunk has length 6 and an empty payload.
constexpr size_t kHeaderBytes = 6;
// Chunks nested deeper than this are kept as leaves; the reader stops nesting well before.
constexpr int kMaxParseDepth = 64;
// Attempts at a chunk-level change that fits maxSize before the byte mutator takes over (a
// small tree offers few changes: one without children can only grow or change its data).
constexpr int kAttempts = 64;

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more shifted
// left by 24 would not fit a signed int. The caller must have checked that four bytes are there.
uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The bits go through PutU32, so the bytes come out low byte first whatever the byte order of the
// host.
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}
// An empty string still writes its terminator. PrefixBytes needs that zero to find where a name
// ends and the children begin.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// Size of the data before the children of a container payload, or SIZE_MAX when the payload
// cannot hold it.
size_t PrefixBytes(ChunkKind kind, const uint8_t* payload, size_t size) {
    switch (kind.kind) {
    case Kind::Leaf: return size;
    case Kind::Children: return 0;
    case Kind::NameThenChildren: {
        const void* zero = std::memchr(payload, 0, size);
        // The terminator belongs to the prefix: a payload starting 'a', 'b', 0 gives 3. Without a
        // zero in the payload there is no name, and the chunk is kept as a leaf.
        return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - payload) + 1 : SIZE_MAX;
    }
    case Kind::FacesThenChildren: {
        if (size < 2) return SIZE_MAX;
        // A two-byte count, then eight bytes a face: a count of 3 needs 2 + 24 = 26 bytes. The
        // count is widened to size_t first, and its largest value, 65535, gives 524282.
        const size_t bytes = 2 + size_t{U16At(payload)} * 8;
        return bytes <= size ? bytes : SIZE_MAX;
    }
    case Kind::FixedThenChildren: return kind.fixedBytes <= size ? kind.fixedBytes : SIZE_MAX;
    }
    return SIZE_MAX;
}

// Declared ahead because ParseOne and ParseRun call each other, one level deeper each time.
bool ParseRun(const uint8_t* data, size_t size, int depth, std::vector<Chunk>* out);

// One chunk whose header and payload lie within data[0, size); its children are parsed when its
// id holds them and they fill the rest of its payload exactly.
Chunk ParseOne(const uint8_t* data, size_t length, int depth) {
    // The caller guarantees that length is at least kHeaderBytes and within the buffer, so the
    // subtraction below cannot wrap. All bytes are copied into the chunk, which therefore does not
    // depend on the input buffer afterwards.
    Chunk chunk;
    chunk.id = U16At(data);
    const uint8_t* payload = data + kHeaderBytes;
    const size_t payloadBytes = length - kHeaderBytes;
    const ChunkKind kind = KindOf(chunk.id);
    if (kind.kind != Kind::Leaf && depth < kMaxParseDepth) {
        const size_t prefix = PrefixBytes(kind, payload, payloadBytes);
        std::vector<Chunk> children;
        // Children are gathered in a local vector, so a run that fails halfway leaves nothing in
        // the chunk and the whole payload is kept as raw bytes below. An empty rest counts as a
        // valid run, so a bare six-byte 0x4D4D chunk becomes a container without children.
        if (prefix != SIZE_MAX && ParseRun(payload + prefix, payloadBytes - prefix, depth + 1, &children)) {
            chunk.container = true;
            chunk.prefix.assign(payload, payload + prefix);
            chunk.children = std::move(children);
            return chunk;
        }
    }
    chunk.prefix.assign(payload, payload + payloadBytes);
    return chunk;
}

// A run of chunks covering data[0, size) exactly (an empty run covers nothing).
bool ParseRun(const uint8_t* data, size_t size, int depth, std::vector<Chunk>* out) {
    size_t at = 0;
    while (at < size) {
        if (size - at < kHeaderBytes) return false;
        const uint32_t length = U32At(data + at + 2);
        // The length is compared with what remains rather than added to the position, so a huge
        // value cannot wrap. The lower bound also guarantees progress: a length of 0 would keep
        // the loop in place forever.
        if (length < kHeaderBytes || length > size - at) return false;
        // A malformed payload inside this chunk does not fail the run, since ParseOne falls back
        // to a leaf. Only the headers of this level decide the result.
        out->push_back(ParseOne(data + at, length, depth));
        at += length;
    }
    return true;
}

// This must count exactly what AppendChunk writes, because Mutate and CrossOver judge whether a
// tree fits by this sum before serializing it.
size_t ChunkBytes(const Chunk& chunk) {
    size_t total = kHeaderBytes + chunk.prefix.size();
    for (const Chunk& c : chunk.children) total += ChunkBytes(c);
    return total;
}

void AppendChunk(std::vector<uint8_t>& out, const Chunk& chunk) {
    // The start is kept as an index, not a pointer, because appending the children may reallocate
    // the buffer.
    const size_t start = out.size();
    PutU16(out, chunk.id);
    // A placeholder: the length is known only once the prefix and all children are written, and is
    // then patched in two bytes past the start. A leaf with 3 payload bytes ends up with length 9.
    PutU32(out, 0);
    out.insert(out.end(), chunk.prefix.begin(), chunk.prefix.end());
    for (const Chunk& c : chunk.children) AppendChunk(out, c);
    const uint32_t length = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) out[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

// Ids that hold children, grouped by how their own data before the children is measured.
const uint16_t kPlainContainers[] = {
    0x4D4D, 0x3D3D, 0x4100, 0xAFFF,                                  // file, editor, mesh, material
    0xA200, 0xA204, 0xA210, 0xA220, 0xA230, 0xA33A, 0xA33C, 0xA33D,  // texture maps
    0xA010, 0xA020, 0xA030, 0x1200, 0x2100,                          // colours and their holders
    0xA040, 0xA041, 0xA050, 0xA052, 0xA053, 0xA084,                  // percentages
    0xB000, 0xB001, 0xB002, 0xB003, 0xB004, 0xB005, 0xB006, 0xB007,  // keyframer and its nodes
};

// Leaves worth creating: the ones the reader reads, and some that it skips.
const uint16_t kLeaves[] = {
    0x0002, 0x3D3E, 0x0100, 0x0010, 0x0011, 0x0012, 0x0013, 0x0030, 0x0031,
    0x4110, 0x4111, 0x4130, 0x4140, 0x4150, 0x4160, 0x4165, 0x4170, 0x4700,
    0xA000, 0xA081, 0xA087, 0xA100, 0xA300, 0xA351, 0xA353, 0xA354, 0xA356, 0xA358, 0xA35A, 0xA35C,
    0xB008, 0xB009, 0xB00A, 0xB010, 0xB011, 0xB013, 0xB014, 0xB015,
    0xB020, 0xB021, 0xB022, 0xB023, 0xB024, 0xB025, 0xB027, 0xB028, 0xB029, 0xB030,
    folder_entries::kFile, folder_entries::kLink, folder_entries::kFifo, folder_entries::kWorkingFolder,
};

// The random source and what the tree offers to copy from: every chunk with its parent, and the
// names that materials and objects carry.
class Mutation {
public:
    Mutation(unsigned int seed, ByteMutator bytes) : m_rng(seed), m_bytes(bytes) {}

    // Zero is returned for n == 0 without drawing a number, so a caller that indexes with the
    // result must check for an empty list first.
    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    bool OneIn(size_t n) { return Below(n) == 0; }

    // The pointers lead into the vectors of the indexed tree. Inserting, erasing or replacing
    // chunks can invalidate them, so places are good for one change and Index has to run again
    // before the next.
    struct Place {
        Chunk* chunk;
        Chunk* parent;  // null for a top-level chunk
        size_t index;   // position among the parent's children
        // Counted as in ParseOne, with 0 for a top-level chunk, so that it can be compared with
        // kMaxParseDepth.
        int depth;
    };

    void Index(std::vector<Chunk>& top) {
        m_places.clear();
        m_names.clear();
        for (size_t i = 0; i < top.size(); ++i) IndexChunk(top[i], nullptr, i, 0);
    }

    // One chunk-level change; false when the tree offers nothing for the change drawn.
    bool Apply(std::vector<Chunk>& top, size_t budget) {
        // Each attempt brings a new copy of the tree, so places from the previous one would point
        // at the wrong chunks.
        Index(top);
        // The eight changes are equally likely. Only Resize and MutatePayload receive the budget;
        // the others may outgrow it, and Mutate then discards the tree and tries again.
        switch (Below(8)) {
        case 0: return Insert(FreshChunk());
        case 1: {
            const Place* source = AnyPlace(false);
            return source && Insert(*source->chunk);
        }
        case 2: return Delete();
        case 3: return Duplicate();
        case 4: return Swap();
        case 5: return Resize(budget);
        case 6: return ChangeId();
        default: return MutatePayload(budget);
        }
    }

    // A chunk from elsewhere put in: inserted into a container, or in place of a chunk (one of
    // the same id when there is one).
    bool Graft(std::vector<Chunk>& top, const Chunk& graft) {
        Index(top);
        // Half of the grafts are insertions. The other half look for a nested chunk of the same id
        // to replace, then for any nested chunk, and fall back to insertion when there is none or
        // the depth would not fit.
        if (OneIn(2)) return Insert(graft);
        std::vector<const Place*> same;
        for (const Place& p : m_places)
            if (p.parent && p.chunk->id == graft.id) same.push_back(&p);
        const Place* target = same.empty() ? AnyPlace(true) : same[Below(same.size())];
        // The graft takes the target's own depth here, so its deepest container lands at depth +
        // height - 1, which must stay below 64. A graft of height 1 may replace a chunk at depth
        // 63 (63 + 1 = 64 is allowed), but one of height 2 may not.
        if (!target || target->depth + Height(graft) > kMaxParseDepth) return Insert(graft);
        Chunk copy = graft;
        *target->chunk = std::move(copy);
        return true;
    }

    // With nested set, only chunks that have a parent qualify. Delete and Duplicate rely on this
    // because they edit the parent's child list. Null means that no chunk qualifies.
    const Place* AnyPlace(bool nested) {
        std::vector<const Place*> pool;
        for (const Place& p : m_places)
            if (!nested || p.parent) pool.push_back(&p);
        return pool.empty() ? nullptr : pool[Below(pool.size())];
    }

private:
    void IndexChunk(Chunk& chunk, Chunk* parent, size_t index, int depth) {
        m_places.push_back(Place{&chunk, parent, index, depth});
        if (chunk.id == 0xA000 || chunk.id == 0xA300 || (chunk.id == 0x4000 && chunk.container) ||
            (chunk.id >= folder_entries::kFile && chunk.id <= folder_entries::kFolder)) {
            // The name is everything up to the first zero, or the whole prefix when there is none.
            // Empty names are not collected, so m_names can stay empty even when such chunks
            // exist.
            const auto end = std::find(chunk.prefix.begin(), chunk.prefix.end(), 0);
            if (end != chunk.prefix.begin()) m_names.emplace_back(chunk.prefix.begin(), end);
        }
        for (size_t i = 0; i < chunk.children.size(); ++i) IndexChunk(chunk.children[i], &chunk, i, depth + 1);
    }

    // Levels of containers in a chunk: 0 for a leaf.
    static int Height(const Chunk& chunk) {
        if (!chunk.container) return 0;
        int h = 0;
        for (const Chunk& c : chunk.children) h = std::max(h, Height(c));
        return h + 1;
    }

    // A container that can take the chunk without its deepest container passing the depth
    // beyond which a parse keeps containers as leaves.
    const Place* ContainerPlace(const Chunk& chunk) {
        const int height = Height(chunk);
        std::vector<const Place*> pool;
        for (const Place& p : m_places)
            if (p.chunk->container && p.depth + height < kMaxParseDepth) pool.push_back(&p);
        // The chunk goes one level below its new parent, so its deepest container lands at parent
        // depth + height. With a parent at depth 63 a leaf (height 0) still fits, while a
        // container (63 + 1 = 64) does not.
        return pool.empty() ? nullptr : pool[Below(pool.size())];
    }

    bool Insert(const Chunk& chunk) {
        const Place* target = ContainerPlace(chunk);
        if (!target) return false;
        // The copy is taken before the child list changes, because the chunk may live in this same
        // tree: the insertion can move it, and the target may even be the chunk itself or one of
        // its descendants.
        Chunk copy = chunk;
        std::vector<Chunk>& kids = target->chunk->children;
        kids.insert(kids.begin() + static_cast<ptrdiff_t>(Below(kids.size() + 1)), std::move(copy));
        return true;
    }

    bool Delete() {
        // Top-level chunks are not deleted, so the tree keeps at least one chunk.
        const Place* p = AnyPlace(true);
        if (!p) return false;
        p->parent->children.erase(p->parent->children.begin() + static_cast<ptrdiff_t>(p->index));
        return true;
    }

    bool Duplicate() {
        const Place* p = AnyPlace(true);
        if (!p) return false;
        // Copied first because inserting into the parent's list shifts or reallocates the very
        // chunk being duplicated. The copy becomes a sibling at the same depth, so no depth check
        // is needed.
        Chunk copy = *p->chunk;
        std::vector<Chunk>& kids = p->parent->children;
        kids.insert(kids.begin() + static_cast<ptrdiff_t>(p->index + 1), std::move(copy));
        return true;
    }

    // Two children of one container change places.
    bool Swap() {
        std::vector<const Place*> pool;
        for (const Place& p : m_places)
            if (p.chunk->children.size() >= 2) pool.push_back(&p);
        if (pool.empty()) return false;
        std::vector<Chunk>& kids = pool[Below(pool.size())]->chunk->children;
        const size_t a = Below(kids.size());
        // The second index is drawn from one fewer value and moved past the first, so the two
        // always differ. With three children and a = 1, a draw of 0 stays 0 and a draw of 1
        // becomes 2.
        size_t b = Below(kids.size() - 1);
        if (b >= a) ++b;
        std::swap(kids[a], kids[b]);
        return true;
    }

    std::vector<Place> Leaves() const {
        std::vector<Place> pool;
        for (const Place& p : m_places)
            if (!p.chunk->container) pool.push_back(p);
        return pool;
    }

    // A leaf's payload cut short or grown (by zeros, random bytes or a copy of its own end).
    bool Resize(size_t budget) {
        const std::vector<Place> pool = Leaves();
        if (pool.empty()) return false;
        std::vector<uint8_t>& data = pool[Below(pool.size())].chunk->prefix;
        if (!data.empty() && OneIn(2)) {
            // The new size is 0 to size - 1, so a cut always removes at least one byte.
            data.resize(Below(data.size()));
            return true;
        }
        // Growth is 1 to 32 bytes, or 1 to 1024 in one case out of four, then capped by the
        // budget. With no budget left the change fails and another attempt is made.
        const size_t grow = std::min<size_t>(1 + Below(OneIn(4) ? 1024 : 32), budget);
        if (grow == 0) return false;
        const size_t old = data.size();
        switch (Below(3)) {
        case 0: data.resize(old + grow, 0); break;
        case 1:
            for (size_t i = 0; i < grow; ++i) data.push_back(static_cast<uint8_t>(Below(256)));
            break;
        default:
            // The bytes are read backwards from the old end and wrap around: 1 2 3 grown by four
            // becomes 1 2 3 3 2 1 3. An empty payload grows by zeros.
            for (size_t i = 0; i < grow; ++i) data.push_back(old ? data[old - 1 - (i % old)] : 0);
            break;
        }
        return true;
    }

    // A chunk takes another id of its kind: a leaf another leaf's, a plain container another
    // plain container's, so the tree stays as it parses.
    bool ChangeId() {
        const Place* p = AnyPlace(true);
        if (!p) return false;
        Chunk& c = *p->chunk;
        if (!c.container) {
            c.id = OneIn(4) ? static_cast<uint16_t>(Below(65536)) : kLeaves[Below(sizeof kLeaves / sizeof kLeaves[0])];
            // A leaf never takes an id that holds children: its payload is not a run of chunks.
            if (KindOf(c.id).kind != Kind::Leaf) c.id = kLeaves[Below(sizeof kLeaves / sizeof kLeaves[0])];
            return true;
        }
        // A name, face list or fixed data would no longer match a plain container's layout, so
        // containers that have them keep their id.
        if (KindOf(c.id).kind != Kind::Children) return false;
        // The first entry, the file id, is skipped: the chunks changed here are nested ones.
        c.id = kPlainContainers[1 + Below(sizeof kPlainContainers / sizeof kPlainContainers[0] - 1)];
        return true;
    }

    // The byte mutator on one chunk's own data. A container's data keeps its shape: an object's
    // name stays one terminated string, a face list's count matches its faces, fixed data keeps
    // its size.
    bool MutatePayload(size_t budget) {
        if (!m_bytes) return false;
        // A container of children alone has no data of its own to change.
        std::vector<const Place*> pool;
        for (const Place& p : m_places)
            if (!p.chunk->container || (p.parent && KindOf(p.chunk->id).kind != Kind::Children)) pool.push_back(&p);
        if (pool.empty()) return false;
        Chunk& c = *pool[Below(pool.size())]->chunk;
        std::vector<uint8_t>& data = c.prefix;
        // The container flag decides, not the id alone: a chunk with a container's id whose
        // payload did not parse is a leaf, and its bytes may take any shape.
        const Kind kind = c.container ? KindOf(c.id).kind : Kind::Leaf;
        const size_t old = data.size();
        // At most 64 bytes are added in one step, even when the budget is larger.
        size_t room = old + std::min<size_t>(budget, 64);
        if (kind == Kind::FixedThenChildren) room = old;
        if (room == 0) return false;
        if (kind == Kind::FacesThenChildren) {
            // Only the faces change; the count follows the bytes that remain.
            std::vector<uint8_t> faces(data.begin() + 2, data.end());
            const size_t faceRoom = room - 2;
            faces.resize(faceRoom);
            size_t n = 0;
            if (old > 2) {
                n = m_bytes(faces.data(), old - 2, faceRoom);
            } else if (faceRoom >= 8) {
                // With no face to start from, one is made up: eight bytes of 0 to 3, which is four
                // 16-bit values.
                for (size_t i = 0; i < 8; ++i) faces[i] = static_cast<uint8_t>(Below(4));
                n = 8;
            }
            n = std::min(n, faceRoom);
            // Only whole faces are kept, so that the count written below matches them: 21 bytes
            // returned by the mutator become 16, with a count of 2.
            n -= n % 8;
            std::vector<uint8_t> out;
            // The count is a 16-bit field, so the count and the bytes copied after it are capped
            // at the same 65535 faces.
            PutU16(out, static_cast<uint16_t>(std::min<size_t>(n / 8, 65535)));
            out.insert(out.end(), faces.begin(), faces.begin() + static_cast<ptrdiff_t>(std::min<size_t>(n, 65535 * 8)));
            data = std::move(out);
            return true;
        }
        // The buffer must span the full room before the call, since the mutator is told it may
        // grow the data up to that size.
        data.resize(room, 0);
        size_t n = old == 0 ? 0 : m_bytes(data.data(), old, room);
        if (old == 0) {
            // The byte mutator needs something to start from.
            data[0] = static_cast<uint8_t>(Below(256));
            n = 1;
        }
        data.resize(std::min(n, room));
        // The mutator may return less than it was given. Zeros restore the fixed size, without
        // which the children would be read from the wrong offset.
        if (kind == Kind::FixedThenChildren) data.resize(old, 0);
        if (kind == Kind::NameThenChildren) {
            // Everything from the first zero on is dropped and one terminator is put back. Data
            // that filled the room without a zero ends up one byte over it, and the size check in
            // Mutate catches that.
            const auto zero = std::find(data.begin(), data.end(), 0);
            data.erase(zero, data.end());
            data.push_back(0);
        }
        return true;
    }

    float RandomFloat() {
        static const float kSpecial[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e30f, -1e30f, 1e-40f, 65536.0f};
        // One case in eight is a raw 32-bit pattern, one a value from the table, one a NaN or
        // infinity, and the other five an ordinary number between -10 and 10.
        switch (Below(8)) {
        case 0: {
            uint32_t bits = static_cast<uint32_t>(m_rng());
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case 1: return kSpecial[Below(sizeof kSpecial / sizeof kSpecial[0])];
        case 2: {
            const uint32_t bits = OneIn(2) ? 0x7FC00000u : 0x7F800000u;  // NaN, infinity
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        default: return std::uniform_real_distribution<float>(-10.0f, 10.0f)(m_rng);
        }
    }

    std::string RandomName() {
        // Three times out of four a name already in the tree is used, when there is one, so that
        // new chunks can share names with existing materials and objects.
        if (!m_names.empty() && !OneIn(4)) return m_names[Below(m_names.size())];
        static const char* const kNames[] = {"$$$DUMMY", "tex.bmp", "TEX.BMP", "a", "", "..", "sub\\x.png", "M"};
        if (!OneIn(3)) return kNames[Below(sizeof kNames / sizeof kNames[0])];
        std::string s;
        // The characters run from 1 to 255, leaving out zero, so the terminator that PutString
        // adds is the first zero in the payload. The length is 0 to 11.
        for (size_t i = 0, n = Below(12); i < n; ++i) s.push_back(static_cast<char>(1 + Below(255)));
        return s;
    }

    // A small count, sometimes one that the chunk's payload cannot hold.
    size_t Count() { return OneIn(8) ? 65535 : Below(9); }

    // A new chunk of a known id with a payload shaped as the reader expects it.
    Chunk FreshChunk() {
        const size_t containers = sizeof kPlainContainers / sizeof kPlainContainers[0];
        const size_t leaves = sizeof kLeaves / sizeof kLeaves[0];
        Chunk c;
        // One draw covers both tables and the four ids that need a special prefix, which take the
        // last four values.
        const size_t pick = Below(containers + leaves + 4);
        if (pick < containers) {
            c.id = kPlainContainers[pick];
            c.container = true;
            // A colour holder usually holds its colour.
            if ((c.id & 0xFF0F) == 0xA000 || c.id == 0x1200 || c.id == 0x2100) {
                Chunk colour;
                colour.id = OneIn(2) ? 0x0011 : 0x0010;
                // Three single bytes, or twelve bytes that stand for three floats. The latter are
                // raw random bytes, so any bit pattern can occur.
                for (int i = 0; i < (colour.id == 0x0011 ? 3 : 12); ++i) colour.prefix.push_back(static_cast<uint8_t>(Below(256)));
                c.children.push_back(std::move(colour));
            }
            return c;
        }
        std::vector<uint8_t>& d = c.prefix;
        if (pick == containers + leaves) {
            c.id = 0x4000;
            c.container = true;
            PutString(d, RandomName());
            return c;
        }
        if (pick == containers + leaves + 1) {
            c.id = 0x4120;
            c.container = true;
            const size_t n = Below(9);
            PutU16(d, static_cast<uint16_t>(n));
            for (size_t i = 0; i < n; ++i) {
                // Vertex indices are mostly 0 to 7, in line with the few vertices that a new
                // 0x4110 chunk holds. One in sixteen is any 16-bit value.
                for (int k = 0; k < 3; ++k) PutU16(d, static_cast<uint16_t>(OneIn(16) ? Below(65536) : Below(8)));
                PutU16(d, static_cast<uint16_t>(Below(8)));
            }
            return c;
        }
        if (pick == containers + leaves + 3) {
            c.id = folder_entries::kFolder;
            c.container = true;
            PutString(d, RandomName());
            return c;
        }
        if (pick == containers + leaves + 2) {
            c.id = 0x4600;
            c.container = true;
            // Three floats make the 12 bytes that KindOf gives for 0x4600. The two must agree, or
            // the written chunk would not parse back as a container.
            for (int i = 0; i < 3; ++i) PutF32(d, RandomFloat());
            return c;
        }
        // The four special picks have returned by now, so this index stays inside kLeaves.
        c.id = kLeaves[pick - containers];
        switch (c.id) {
        case 0x0002:
        case 0x3D3E:
            PutU32(d, static_cast<uint32_t>(Below(6)));
            break;
        case 0x0011:
        case 0x0013:
            for (int i = 0; i < 3; ++i) d.push_back(static_cast<uint8_t>(Below(256)));
            break;
        case 0x0010:
        case 0x0012:
        case 0xB013:
            for (int i = 0; i < 3; ++i) PutF32(d, RandomFloat());
            break;
        case 0x0030:
        case 0xB030:
            PutU16(d, static_cast<uint16_t>(OneIn(4) ? 0xFFFF : Below(8)));
            break;
        case 0x4110: {
            const size_t n = Count();
            PutU16(d, static_cast<uint16_t>(n));
            // At most eight entries are written whatever the count says: a count of 65535 is
            // followed by only 24 floats, or 96 bytes. The 0x4140 and 0x4130 cases below do the
            // same.
            for (size_t i = 0; i < std::min<size_t>(n, 8) * 3; ++i) PutF32(d, RandomFloat());
            break;
        }
        case 0x4140: {
            const size_t n = Count();
            PutU16(d, static_cast<uint16_t>(n));
            for (size_t i = 0; i < std::min<size_t>(n, 8) * 2; ++i) PutF32(d, RandomFloat());
            break;
        }
        case 0x4130: {
            PutString(d, RandomName());
            const size_t n = Count();
            PutU16(d, static_cast<uint16_t>(n));
            for (size_t i = 0; i < std::min<size_t>(n, 8); ++i) PutU16(d, static_cast<uint16_t>(Below(10)));
            break;
        }
        case 0x4150:
            for (size_t i = 0, n = Below(9); i < n; ++i) PutU32(d, OneIn(2) ? 1u << Below(32) : static_cast<uint32_t>(m_rng()));
            break;
        case 0x4160:
            for (int i = 0; i < 12; ++i) PutF32(d, OneIn(2) ? ((i % 4 == i / 4) ? 1.0f : 0.0f) : RandomFloat());
            break;
        case 0xA000:
        case 0xA300:
        case 0xB011:
        case folder_entries::kFifo:
            PutString(d, RandomName());
            break;
        case folder_entries::kFile:
            PutString(d, RandomName());
            for (size_t i = 0, n = Below(33); i < n; ++i) d.push_back(static_cast<uint8_t>(Below(256)));
            break;
        case folder_entries::kLink: {
            static const char* const kTargets[] = {"../outside/secret.bmp", "/etc/passwd", "sub/real.bmp", ".", "..",
                                                   "/", "/dev/zero", "/proc/self/fd/0", "loop"};
            PutString(d, RandomName());
            const std::string target = OneIn(3) ? RandomName() : kTargets[Below(sizeof kTargets / sizeof kTargets[0])];
            // The target gets no terminator: it runs to the end of the payload, whereas the name
            // before it ends at its zero.
            d.insert(d.end(), target.begin(), target.end());
            break;
        }
        case 0xA354:
        case 0xA356:
        case 0xA358:
        case 0xA35A:
        case 0xA35C:
        case 0x0031:
            PutF32(d, RandomFloat());
            break;
        case 0xB010:
            PutString(d, RandomName());
            PutU16(d, static_cast<uint16_t>(Below(65536)));
            PutU16(d, static_cast<uint16_t>(Below(65536)));
            PutU16(d, static_cast<uint16_t>(OneIn(3) ? 0xFFFF : Below(8)));
            break;
        case 0xB020:
        case 0xB021:
        case 0xB022: {
            PutU16(d, 0);
            for (int i = 0; i < 8; ++i) d.push_back(0);
            // One time in eight the count claims 0xFFFFFFFF keys, while the loop below writes at
            // most three.
            const size_t keys = OneIn(8) ? 0xFFFFFFFFu : Below(4);
            PutU32(d, static_cast<uint32_t>(keys));
            for (size_t k = 0; k < std::min<size_t>(keys, 3); ++k) {
                PutU32(d, static_cast<uint32_t>(Below(100)));
                const uint16_t flags = static_cast<uint16_t>(OneIn(2) ? 0 : Below(32));
                PutU16(d, flags);
                // Each of the five low flag bits adds one float before the key's value. Flags of 5
                // (bits 0 and 2) add two, so such a key of a 0xB020 chunk takes 4 + 2 + 8 + 12 =
                // 26 bytes.
                for (int bit = 0; bit < 5; ++bit)
                    if (flags & (1 << bit)) PutF32(d, RandomFloat());
                for (int i = 0; i < (c.id == 0xB021 ? 4 : 3); ++i) PutF32(d, RandomFloat());
            }
            break;
        }
        default:
            for (size_t i = 0, n = Below(17); i < n; ++i) d.push_back(static_cast<uint8_t>(Below(256)));
            break;
        }
        return c;
    }

    std::mt19937 m_rng;
    // May be null, as in CrossOver. MutatePayload then reports failure instead of calling it.
    ByteMutator m_bytes;
    std::vector<Place> m_places;
    std::vector<std::string> m_names;
};

size_t CopyOut(const std::vector<uint8_t>& bytes, uint8_t* out, size_t maxSize) {
    const size_t n = std::min(bytes.size(), maxSize);
    // The copy is skipped for zero bytes, since the data pointer of an empty vector may be null.
    if (n) std::memcpy(out, bytes.data(), n);
    return n;
}

}  // namespace

// Parsing and mutation both take a chunk's layout from here. An id that is not listed is a leaf,
// so its payload is carried through as raw bytes.
ChunkKind KindOf(uint16_t id) {
    for (uint16_t c : kPlainContainers)
        if (c == id) return {Kind::Children, 0};
    switch (id) {
    case 0x4000:
    case folder_entries::kFolder: return {Kind::NameThenChildren, 0};
    case 0x4120: return {Kind::FacesThenChildren, 0};
    case 0x4600: return {Kind::FixedThenChildren, 12};  // light: its position, then children
    case 0x4610: return {Kind::FixedThenChildren, 20};  // spotlight: target, hotspot, falloff
    default: return {Kind::Leaf, 0};
    }
}

bool Parse(const uint8_t* data, size_t size, std::vector<Chunk>* top) {
    top->clear();
    if (!data || size < kHeaderBytes) return false;
    // On failure the vector may still hold the chunks read before the bad header, so its contents
    // count only when the result is true.
    return ParseRun(data, size, 0, top) && !top->empty();
}

size_t SerializedSize(const std::vector<Chunk>& top) {
    size_t total = 0;
    for (const Chunk& c : top) total += ChunkBytes(c);
    return total;
}

std::vector<uint8_t> Serialize(const std::vector<Chunk>& top) {
    std::vector<uint8_t> out;
    out.reserve(SerializedSize(top));
    for (const Chunk& c : top) AppendChunk(out, c);
    return out;
}

const std::vector<uint16_t>& KnownIds() {
    static const std::vector<uint16_t> ids = [] {
        std::vector<uint16_t> all(std::begin(kPlainContainers), std::end(kPlainContainers));
        all.insert(all.end(), std::begin(kLeaves), std::end(kLeaves));
        // These ids have their own layouts in KindOf and so are in neither table. An id added to
        // that switch has to be added here too.
        for (uint16_t id : {uint16_t{0x4000}, uint16_t{0x4120}, uint16_t{0x4600}, uint16_t{0x4610}, folder_entries::kFolder})
            all.push_back(id);
        return all;
    }();
    return ids;
}

// The buffer must have room for maxSize bytes, because the result is written over the input and
// may be longer. The return value is the new size.
size_t Mutate(uint8_t* data, size_t size, size_t maxSize, unsigned int seed, ByteMutator bytes) {
    if (size > maxSize) size = maxSize;
    std::vector<Chunk> original;
    if (Parse(data, size, &original)) {
        Mutation mutation(seed, bytes);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // Every attempt starts from the untouched parse, so failed changes do not pile up. The
            // random source carries on between attempts, which makes the next draw a different
            // one.
            std::vector<Chunk> tree = original;
            const size_t budget = maxSize > size ? maxSize - size : 0;
            if (!mutation.Apply(tree, budget)) continue;
            const size_t bytesNeeded = SerializedSize(tree);
            // The budget does not bound insertions and duplicates, so the true size is checked
            // here. The input is overwritten only after this check passes.
            if (bytesNeeded > maxSize || bytesNeeded == 0) continue;
            return CopyOut(Serialize(tree), data, maxSize);
        }
    }
    // Reached when the input does not parse as chunks or no attempt fitted. Without a byte mutator
    // the data is returned unchanged.
    if (!bytes || maxSize == 0) return std::min(size, maxSize);
    // The byte mutator is given at least one byte to work on. maxSize is known to be above zero
    // here.
    if (size == 0) {
        data[0] = 0;
        size = 1;
    }
    return std::min(bytes(data, size, maxSize), maxSize);
}

size_t CrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2, uint8_t* out,
                 size_t maxOutSize, unsigned int seed) {
    std::vector<Chunk> first, second;
    Mutation mutation(seed, nullptr);
    if (Parse(data1, size1, &first) && Parse(data2, size2, &second)) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            mutation.Index(second);
            const Mutation::Place* source = mutation.AnyPlace(true);
            // A tree of top-level chunks alone has no nested one to offer. Parse accepted it, so
            // it holds at least one chunk and this second draw cannot be null.
            if (!source) source = mutation.AnyPlace(false);
            // Copied by value because Graft indexes the other tree, which clears the list that the
            // source pointer leads into.
            const Chunk graft = *source->chunk;
            std::vector<Chunk> tree = first;
            if (!mutation.Graft(tree, graft)) continue;
            if (SerializedSize(tree) > maxOutSize) continue;
            return CopyOut(Serialize(tree), out, maxOutSize);
        }
    }
    // The head of the first and the tail of the second.
    const size_t head = std::min(mutation.Below(size1 + 1), maxOutSize);
    const size_t tailStart = mutation.Below(size2 + 1);
    // The tail gets what the head left over. With sizes 10 and 8 and a limit of 12, a head of 7
    // and a tail start of 2 give min(6, 5) = 5 bytes, 12 in all.
    const size_t tail = std::min(size2 - tailStart, maxOutSize - head);
    if (head) std::memcpy(out, data1, head);
    if (tail) std::memcpy(out + head, data2 + tailStart, tail);
    return head + tail;
}

}  // namespace chunkmut
