// The one entry for reading a model: the format from the content (the extension breaks ties and
// names the reader of a file whose content fits none), the file read whole within the size limit,
// the reader of the format, the messages shown.
#include "formats/loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "formats/readers.h"
#include "platform/afxwin.h"
#include "platform/files.h"

namespace {

// "无法找到文件: " and "!" around the path, as for a 3DS file.
const char kNotFoundPrefix[] = "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: ";
// Also serves as the fallback at the end of ReadModelFile, for a format that its switch has no
// reader for.
const char kUnknownPrefix[] =
    "This file is not a model in a format the viewer reads (3DS, glTF 2.0 as .gltf or .glb, OBJ, STL, PLY): ";
const char kTooLargePrefix[] = "The model file is larger than 256 MB and is not read: ";
const char kUnreadablePrefix[] = "The model file could not be read: ";

// How much of the file the format is judged by. It must stay at 84 or more, or the binary STL test
// in SniffModelFormat could not run; it also bounds how far LooksLikeObj searches for a statement.
constexpr size_t kHeadBytes = 4096;

std::string LowerExtension(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "dir.v2/model" has no extension, while
    // "dir/a.b.OBJ" gives "obj". The npos test must come first, since npos + 1 wraps to 0 and the
    // whole name would be returned.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

ModelFormat FormatOfExtension(const std::string& ext) {
    if (ext == "3ds") return ModelFormat::ThreeDS;
    if (ext == "gltf") return ModelFormat::Gltf;
    if (ext == "glb") return ModelFormat::Glb;
    if (ext == "obj") return ModelFormat::Obj;
    if (ext == "stl") return ModelFormat::Stl;
    if (ext == "ply") return ModelFormat::Ply;
    return ModelFormat::Unknown;
}

// Lowers the file's bytes but not word, so word must be given in lower case. A head shorter than
// word does not match.
bool StartsWithNoCase(const unsigned char* p, size_t n, const char* word) {
    const size_t len = std::strlen(word);
    if (n < len) return false;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// True when the head looks like OBJ text: no zero byte, and a line that starts with one of the
// statements OBJ files are made of.
bool LooksLikeObj(const unsigned char* head, size_t n) {
    // A zero byte marks the head as binary, where a chance "v " would prove nothing.
    if (n == 0 || std::memchr(head, 0, n)) return false;
    size_t i = 0;
    while (i < n) {
        while (i < n && (head[i] == ' ' || head[i] == '\t')) ++i;
        const unsigned char* line = head + i;
        const size_t left = n - i;
        // The blank or tab after each keyword is part of the match. It keeps the "facet" and
        // "vertex" lines of a text STL from passing as "f" and "v".
        for (const char* word : {"v ", "vt ", "vn ", "f ", "o ", "g ", "mtllib ", "usemtl ", "s ", "v\t", "f\t"})
            if (StartsWithNoCase(line, left, word)) return true;
        while (i < n && head[i] != '\n') ++i;
        ++i;
    }
    return false;
}

std::string FolderOf(const std::string& posixPath) {
    const size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/model.obj" the slash is at 0, and substr(0, 0) would give an empty name instead of the
    // root.
    if (slash == 0) return "/";
    return posixPath.substr(0, slash);
}

}  // namespace

const char* ModelFormatName(ModelFormat format) {
    switch (format) {
    case ModelFormat::Unknown: return "unknown";
    case ModelFormat::ThreeDS: return "3ds";
    case ModelFormat::Gltf: return "gltf";
    case ModelFormat::Glb: return "glb";
    case ModelFormat::Obj: return "obj";
    case ModelFormat::Stl: return "stl";
    case ModelFormat::Ply: return "ply";
    }
    // Reached by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

ModelFormat SniffModelFormat(const unsigned char* head, size_t n, uint64_t fileBytes, const std::string& name) {
    // Collects each format the content fits, in order of preference: the first entry wins when the
    // extension settles nothing.
    std::vector<ModelFormat> fits;
    if (n >= 4 && std::memcmp(head, "glTF", 4) == 0) fits.push_back(ModelFormat::Glb);
    if (n >= 4 && std::memcmp(head, "ply", 3) == 0 && (head[3] == '\n' || head[3] == '\r'))
        fits.push_back(ModelFormat::Ply);
    if (n >= 6 && head[0] == 0x4D && head[1] == 0x4D) fits.push_back(ModelFormat::ThreeDS);
    // Binary STL has no signature, so its size is the test: an 80-byte header, a little-endian
    // triangle count, then 50 bytes per triangle. A count of 12 needs 84 + 600 = 684 bytes. The
    // sum is made in 64 bits because a large count times 50 overflows 32.
    if (n >= 84 && fileBytes >= 84) {
        const uint64_t count = static_cast<uint64_t>(head[80]) | (static_cast<uint64_t>(head[81]) << 8) |
                               (static_cast<uint64_t>(head[82]) << 16) | (static_cast<uint64_t>(head[83]) << 24);
        if (84 + 50 * count == fileBytes) fits.push_back(ModelFormat::Stl);
    }
    size_t i = 0;
    // A UTF-8 byte order mark and leading blanks are stepped over before looking for the brace of
    // JSON or the "solid" of a text STL.
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
    while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
    if (i < n && head[i] == '{') fits.push_back(ModelFormat::Gltf);
    if (StartsWithNoCase(head + i, n - i, "solid")) fits.push_back(ModelFormat::Stl);
    if (LooksLikeObj(head, n)) fits.push_back(ModelFormat::Obj);

    const ModelFormat hinted = FormatOfExtension(LowerExtension(name));
    auto same = [](ModelFormat a, ModelFormat b) {
        // The two glTF forms count as one for the hint, and the form found in the content is
        // returned: JSON text named "a.glb" gives Gltf.
        auto gltf = [](ModelFormat f) { return f == ModelFormat::Gltf || f == ModelFormat::Glb; };
        return a == b || (gltf(a) && gltf(b));
    };
    for (ModelFormat f : fits)
        if (hinted != ModelFormat::Unknown && same(f, hinted)) return f;
    // Text that opens with "solid" and also has a "v " line fits Stl and Obj: named "a.obj" it is
    // Obj, named "a.txt" it is Stl.
    if (!fits.empty()) return fits.front();
    // Nothing fitted, as when an OBJ file opens with more than 4096 bytes of comments; the
    // extension alone decides, and may itself give Unknown.
    return hinted;
}

ModelReadResult ReadModelFile(const char* path, C3dsModel& model, ModelFormat* formatOut) {
    if (!path) path = "";
    // Set before the first return, so a caller sees Unknown when the file cannot be opened.
    if (formatOut) *formatOut = ModelFormat::Unknown;
    ModelReadResult result;
    FILE* file = OpenWindowsPath(path, "rb");
    if (!file) {
        result.Error(std::string(kNotFoundPrefix) + path + "!");
        return result;
    }
    struct stat st;
    // Asks the open handle, not the path, so the size belongs to the same file the bytes come
    // from.
    if (fstat(fileno(file), &st) != 0) {
        std::fclose(file);
        result.Error(std::string(kUnreadablePrefix) + path);
        return result;
    }
    const uint64_t fileBytes = static_cast<uint64_t>(st.st_size);
    unsigned char head[kHeadBytes];
    const size_t headBytes = std::fread(head, 1, sizeof head, file);
    const ModelFormat format = SniffModelFormat(head, headBytes, fileBytes, path);
    if (formatOut) *formatOut = format;
    if (format == ModelFormat::Unknown) {
        std::fclose(file);
        result.Error(std::string(kUnknownPrefix) + path);
        return result;
    }
    // Read3dsFile takes the path, not the bytes, so this handle is closed first and the size check
    // below does not apply here.
    if (format == ModelFormat::ThreeDS) {
        std::fclose(file);
        return Read3dsFile(path, model);
    }
    // Checked before the buffer is sized from fileBytes. A file of exactly the limit is still
    // read.
    if (fileBytes > static_cast<uint64_t>(kMaxModelFileBytes)) {
        std::fclose(file);
        result.Error(std::string(kTooLargePrefix) + path + "!");
        return result;
    }
    ModelSource source;
    source.path = path;
    // The path is resolved first because FolderOf looks for forward slashes only.
    source.folder = FolderOf(ResolveWindowsPath(path));
    // The head is kept, so the file needs no rewind. When it did not fill the buffer, there is
    // nothing further to read.
    source.bytes.assign(head, head + headBytes);
    if (headBytes == sizeof head) {
        // The rest, never more than the size the file had when it was opened.
        source.bytes.resize(static_cast<size_t>(fileBytes));
        size_t done = headBytes;
        while (done < source.bytes.size()) {
            const size_t got = std::fread(source.bytes.data() + done, 1, source.bytes.size() - done, file);
            // Zero means end of file or a read error; without this exit the loop would never end.
            if (got == 0) break;
            done += got;
        }
        // Cuts the zero-filled tail when fewer bytes arrived than fileBytes promised.
        source.bytes.resize(done);
    }
    std::fclose(file);
    // Set before the reader runs, and it stays set if the reader then fails.
    if (model.m_textureFolder.empty()) model.m_textureFolder = source.folder;
    switch (format) {
    case ModelFormat::Gltf:
    case ModelFormat::Glb: return ReadGltf(source, model);
    case ModelFormat::Obj: return ReadObj(source, model);
    case ModelFormat::Stl: return ReadStl(source, model);
    case ModelFormat::Ply: return ReadPly(source, model);
    default: break;
    }
    result.Error(std::string(kUnknownPrefix) + path);
    return result;
}

bool LoadModelFile(const char* path, C3dsModel& model) {
    const ModelReadResult result = ReadModelFile(path, model);
    // Shown whether or not the read succeeded, since a loaded model can carry warnings too.
    ShowModelMessages(result);
    if (result.loaded) model.UploadTextures();
    return result.loaded;
}
