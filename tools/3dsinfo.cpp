// The model inspector (msaa-modelinfo, also installed as 3dsinfo): reads a model file of any
// format the viewer reads through the viewer's own loader and prints what it holds as JSON: its
// format; per object its name, counts, material, texture flag, dropped faces, bounding box, face
// groups and whether it has smoothing masks; per material its name, texture file, colour,
// texture slot, what became of its texture and its tiling; totals; the instances the keyframer
// places; the box of what is drawn and the framing scale; the loader's messages; the result and
// the times of the parse and of the texture upload. The file is parsed first, then the textures
// are uploaded into a GL context that needs no display (EGL surfaceless), an offscreen GLX one
// when only that exists, or none (the pictures are still found and decoded). Its own lines and
// the loader's messages on standard error carry the name it was run by.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Options.h"
#include "formats/loader.h"
#include "model3ds/C3dsModel.h"
#include "model3ds/texture.h"
#include "platform/afxwin.h"
#include "platform/egl_context.h"
#include "platform/files.h"
#include "platform/offscreen_gl.h"
#include "platform/text.h"

namespace {

const char kUsage[] =
    "usage: %1$s [--textures DIR] FILE\n"
    "       %1$s --help | --version\n"
    "\n"
    "Reads FILE (3DS, glTF 2.0 .gltf or .glb, OBJ, STL or PLY, told apart by their content) through\n"
    "the viewer's model loader and prints JSON to standard output (msaa-modelinfo and 3dsinfo are\n"
    "the same program):\n"
    "  loaded     whether the file was read (for 3DS: it opened and began with a primary chunk)\n"
    "  format     the format recognised: 3ds, gltf, glb, obj, stl, ply or unknown\n"
    "  parseMs    the time the file took to read, normals, instances and box included\n"
    "  uploadMs   the time the textures took to find, decode and upload (the GL context's\n"
    "             creation not included)\n"
    "  loadMs     parseMs + uploadMs\n"
    "  textureFolder  the folder textures are looked up in\n"
    "  upload     where textures went: \"egl-surfaceless\", \"glx\" or \"none\" (then\n"
    "             uploadNote says why, and the pictures are only found and decoded)\n"
    "  objects    per object: name, vertexCount, faceCount, texCoordCount, materialIndex,\n"
    "             hasTexture, textureLoaded, droppedFaces (faces naming missing vertices), bbox\n"
    "             {min, max} in the viewer's axes (y up), faceGroups (per group of faces drawn\n"
    "             with one material: material index, textured, count of faces), smoothingGroups\n"
    "             (whether the file gives the faces smoothing masks)\n"
    "  materials  per material: name, textureFile, color [r, g, b], textureSlot (the GL texture\n"
    "             name, 0 when none was loaded), texture:\n"
    "             state (loaded, not used, not found, outside the folder, unreadable, not a\n"
    "             picture, too large, not uploaded, upload failed), fileBytes (size on disk),\n"
    "             pictureSize [w, h], textureSize [w, h] (the size it was scaled to), decodes;\n"
    "             tiling {uScale, vScale, uOffset, vOffset, rotation} of the texture map\n"
    "  totals     objects, vertices, faces, droppedFaces, texturesLoaded, texturesFailed, decodes\n"
    "  nodes      (glTF) the default scene's node tree: per node its name and parent index\n"
    "  instances  what is drawn when nodes place meshes (the 3DS keyframer's object nodes, a glTF\n"
    "             scene's nodes; empty without them):\n"
    "             per instance its object index, node and instance name, parent node (null for\n"
    "             a root), transformed (false: drawn where its vertices are), mirrored, note (why\n"
    "             a node's mesh is drawn untransformed) and bbox as drawn, in the viewer's axes\n"
    "  drawnBox   {min, max} of every vertex a drawn face names, over all instances (null when\n"
    "             nothing is drawn)\n"
    "  fitScale   the scale that F (framing) applies: the drawn box's largest side becomes 16\n"
    "  messages   the message boxes the loader showed: caption and text (warnings of a\n"
    "             file that ends inside a chunk or holds no mesh among them)\n"
    "\n"
    "Texture files and side files are looked up as the viewer does, in the folder that holds\n"
    "FILE, or the textures in DIR with --textures. FILE is an ordinary path. No X display is\n"
    "needed.\n"
    "Exit status: 0 loaded, 1 not loaded, 2 usage error.\n";

std::vector<ModelMessage> g_messages;

// Records the loader's message boxes instead of showing them (the layer still copies each to
// standard error).
int RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // A null caption or text is stored as an empty string, since building a std::string from a
    // null pointer is undefined.
    g_messages.push_back({caption ? caption : "", text ? text : ""});
    // The loader gets the answer it would get from a user pressing OK, so it carries on without
    // waiting for anyone.
    return IDOK;
}

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // Reading the bytes as unsigned keeps the parts of multi-byte UTF-8 characters at 128 and
    // above. As signed values they would be negative, pass the test for control characters below
    // and be escaped one by one.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A JSON string of code page 936 text.
std::string JsonCodePage(const char* text) { return JsonString(CodePageToUtf8(text)); }

// A JSON number; null for values JSON cannot hold.
std::string JsonNumber(double value) {
    // JSON has no notation for infinity or NaN, and printing them as text would make the whole
    // report unparsable.
    if (!std::isfinite(value)) return "null";
    char buffer[40];
    // Nine significant digits are enough to read a float back to the same value. Doubles such as
    // the load time are rounded to that length.
    std::snprintf(buffer, sizeof(buffer), "%.9g", value);
    return buffer;
}

// Each component is converted on its own, so one that is not finite becomes null while the other
// two keep their numbers.
std::string JsonVector(const float v[3]) {
    return "[" + JsonNumber(v[0]) + ", " + JsonNumber(v[1]) + ", " + JsonNumber(v[2]) + "]";
}

// The bounding box of all vertices of the object, or null when it has none.
std::string JsonBox(const Object3ds& object) {
    if (object.vertices.empty()) return "null";
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < object.VertexCount(); ++i) {
        const float p[3] = {object.vertices[i].x, object.vertices[i].y, object.vertices[i].z};
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    return "{\"min\": " + JsonVector(lo) + ", \"max\": " + JsonVector(hi) + "}";
}

// What a texture state is called in the report.
const char* StateName(TextureState3ds state) {
    // The switch has no default, so a compiler that checks enumerations can point out a state
    // added without a name. These words are part of the output and are listed in kUsage too, so
    // change both together.
    switch (state) {
    case TextureState3ds::NotRequested: return "not used";
    case TextureState3ds::Loaded: return "loaded";
    case TextureState3ds::NotFound: return "not found";
    case TextureState3ds::OutsideFolder: return "outside the folder";
    case TextureState3ds::Unreadable: return "unreadable";
    case TextureState3ds::NotPicture: return "not a picture";
    case TextureState3ds::TooLarge: return "too large";
    case TextureState3ds::NotUploaded: return "not uploaded";
    case TextureState3ds::UploadFailed: return "upload failed";
    }
    return "unknown";
}

// A width or height of zero or less stands for a size that is not known, and the pair is then
// given as null instead of a misleading [0, 0].
std::string JsonSize(int w, int h) {
    if (w <= 0 || h <= 0) return "null";
    return "[" + std::to_string(w) + ", " + std::to_string(h) + "]";
}

// The texture part of a material.
std::string JsonTexture(const C3dsModel& model, size_t material) {
    const TextureReport3ds& r = model.m_model.materials[material].textureReport;
    return std::string("{\"state\": \"") + StateName(r.state) + "\", \"fileBytes\": " +
           (r.fileBytes >= 0 ? std::to_string(r.fileBytes) : std::string("null")) +
           ", \"pictureSize\": " + JsonSize(r.pictureWidth, r.pictureHeight) +
           ", \"textureSize\": " + JsonSize(r.textureWidth, r.textureHeight) +
           ", \"decodes\": " + std::to_string(r.decodes) + "}";
}

// The folder textures are looked up in, as a POSIX path (null when no name would fit in it).
std::string TextureFolderOf(const C3dsModel& model) {
    if (model.m_textureFolder.empty()) return "null";
    return JsonString(ResolveWindowsPath(model.m_textureFolder.c_str()));
}

// The times of the load, in milliseconds.
struct Times {
    double parseMs = 0;
    double uploadMs = 0;
};

// The face groups of an object: material, texture flag and face count of each.
std::string JsonGroups(const C3dsModel& model, size_t object) {
    if (object >= model.m_model.objects.size() || model.m_model.objects[object].faceData.groups.empty()) return "[]";
    std::string out = "[";
    const std::vector<FaceGroup3ds>& groups = model.m_model.objects[object].faceData.groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        out += g ? ", " : "";
        out += "{\"material\": " + std::to_string(groups[g].materialIndex) +
               ", \"textured\": " + (groups[g].hasTexture ? "true" : "false") +
               ", \"count\": " + std::to_string(groups[g].faces.size()) + "}";
    }
    return out + "]";
}

// The tiling of a material's texture map.
std::string JsonTiling(const C3dsModel& model, size_t material) {
    const TextureTiling3ds& t = model.m_model.materials[material].tiling;
    return "{\"uScale\": " + JsonNumber(t.uScale) + ", \"vScale\": " + JsonNumber(t.vScale) +
           ", \"uOffset\": " + JsonNumber(t.uOffset) + ", \"vOffset\": " + JsonNumber(t.vOffset) +
           ", \"rotation\": " + JsonNumber(t.rotation) + "}";
}

// Where the textures went.
struct Upload {
    // The default also covers a file that fails to load: no context is tried then, so the report
    // says "none" and has no uploadNote. The pointer is set to string literals, so it needs no
    // owner.
    const char* kind = "none";
    std::string note;
};

// The whole report.
std::string Report(const C3dsModel& model, bool loaded, ModelFormat format, const Times& times, const Upload& upload) {
    const Model3ds& m = model.m_model;
    std::string out = "{\n  \"loaded\": ";
    out += loaded ? "true" : "false";
    out += ",\n  \"format\": " + JsonString(ModelFormatName(format));
    out += ",\n  \"parseMs\": " + JsonNumber(times.parseMs);
    out += ",\n  \"uploadMs\": " + JsonNumber(times.uploadMs);
    out += ",\n  \"loadMs\": " + JsonNumber(times.parseMs + times.uploadMs);
    out += ",\n  \"textureFolder\": " + TextureFolderOf(model);
    out += ",\n  \"upload\": " + JsonString(upload.kind);
    if (!upload.note.empty()) out += ",\n  \"uploadNote\": " + JsonString(upload.note);
    out += ",\n  \"objects\": [";
    long vertices = 0, faces = 0, dropped = 0;
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const Object3ds& o = m.objects[i];
        const int droppedHere = o.droppedFaceCount;
        const std::string& name = o.name;
        const bool textureLoaded = o.hasTexture && o.materialIndex >= 0 && o.materialIndex < m.MaterialCount() &&
                                   model.m_model.materials[o.materialIndex].textureReport.state == TextureState3ds::Loaded;
        vertices += o.VertexCount();
        faces += o.FaceCount();
        dropped += droppedHere;
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": " + JsonString(name) + ", \"vertexCount\": " + std::to_string(o.VertexCount()) +
               ", \"faceCount\": " + std::to_string(o.FaceCount()) +
               ", \"texCoordCount\": " + std::to_string(o.TexCoordCount()) +
               ", \"materialIndex\": " + std::to_string(o.materialIndex) +
               ", \"hasTexture\": " + (o.hasTexture ? "true" : "false") +
               ", \"textureLoaded\": " + (textureLoaded ? "true" : "false") +
               ", \"droppedFaces\": " + std::to_string(droppedHere) + ", \"bbox\": " + JsonBox(o) +
               ", \"faceGroups\": " + JsonGroups(model, i) + ", \"smoothingGroups\": " +
               (o.faceData.hasSmoothing ? "true" : "false") + "}";
    }
    out += m.objects.empty() ? "],\n" : "\n  ],\n";
    out += "  \"materials\": [";
    int texturesLoaded = 0, texturesFailed = 0, decodes = 0;
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const Material3ds& mat = m.materials[i];
        {
            const TextureReport3ds& r = model.m_model.materials[i].textureReport;
            decodes += r.decodes;
            if (r.state == TextureState3ds::Loaded) ++texturesLoaded;
            else if (r.state != TextureState3ds::NotRequested) ++texturesFailed;
        }
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": " + JsonString(mat.name) + ", \"textureFile\": " + JsonString(mat.textureFile) +
               ", \"color\": [" + std::to_string(mat.color[0]) + ", " + std::to_string(mat.color[1]) + ", " +
               std::to_string(mat.color[2]) + "], \"textureSlot\": " +
               std::to_string(mat.texture) +
               ", \"texture\": " + JsonTexture(model, i) + ", \"tiling\": " + JsonTiling(model, i) + "}";
    }
    out += m.materials.empty() ? "],\n" : "\n  ],\n";
    out += "  \"totals\": {\"objects\": " + std::to_string(m.objects.size()) +
           ", \"vertices\": " + std::to_string(vertices) + ", \"faces\": " + std::to_string(faces) +
           ", \"droppedFaces\": " + std::to_string(dropped) +
           ", \"texturesLoaded\": " + std::to_string(texturesLoaded) +
           ", \"texturesFailed\": " + std::to_string(texturesFailed) +
           ", \"decodes\": " + std::to_string(decodes) + "},\n";
    if (format == ModelFormat::Gltf || format == ModelFormat::Glb) {
        out += "  \"nodes\": [";
        for (size_t i = 0; i < model.m_nodes.size(); ++i) {
            const Node3ds& node = model.m_nodes[i];
            out += i ? ",\n    " : "\n    ";
            out += "{\"name\": " + JsonString(node.name) + ", \"parent\": " +
                   (node.parentId == 0xFFFF ? std::string("null") : std::to_string(node.parentId)) + "}";
        }
        out += model.m_nodes.empty() ? "],\n" : "\n  ],\n";
    }
    out += "  \"instances\": [";
    for (size_t i = 0; i < model.m_instances.size(); ++i) {
        const Instance3ds& in = model.m_instances[i];
        const Node3ds* node = in.node >= 0 && static_cast<size_t>(in.node) < model.m_nodes.size()
                                  ? &model.m_nodes[static_cast<size_t>(in.node)]
                                  : nullptr;
        const Node3ds* parent = in.parent >= 0 && static_cast<size_t>(in.parent) < model.m_nodes.size()
                                    ? &model.m_nodes[static_cast<size_t>(in.parent)]
                                    : nullptr;
        std::string box = "null";
        if (in.hasBounds) {
            const float l[3] = {in.boundsMin.x, in.boundsMin.y, in.boundsMin.z};
            const float h[3] = {in.boundsMax.x, in.boundsMax.y, in.boundsMax.z};
            box = "{\"min\": " + JsonVector(l) + ", \"max\": " + JsonVector(h) + "}";
        }
        out += i ? ",\n    " : "\n    ";
        out += "{\"object\": " + std::to_string(in.object) +
               ", \"node\": " + (node ? JsonString(node->name) : std::string("null")) +
               ", \"instanceName\": " + (node ? JsonString(node->instanceName) : std::string("null")) +
               ", \"parent\": " + (parent ? JsonString(parent->name) : std::string("null")) +
               ", \"transformed\": " + (in.transformed ? "true" : "false") +
               ", \"mirrored\": " + (in.mirrored ? "true" : "false") + ", \"note\": " + JsonString(in.note) +
               ", \"bbox\": " + box + "}";
    }
    out += model.m_instances.empty() ? "],\n" : "\n  ],\n";
    Vector3 lo, hi;
    if (model.DrawnBounds(lo, hi)) {
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        out += "  \"drawnBox\": {\"min\": " + JsonVector(l) + ", \"max\": " + JsonVector(h) + "},\n";
    } else {
        out += "  \"drawnBox\": null,\n";
    }
    out += "  \"fitScale\": " + JsonNumber(model.FitScale()) + ",\n";
    out += "  \"messages\": [";
    for (size_t i = 0; i < g_messages.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        out += "{\"caption\": " + JsonCodePage(g_messages[i].caption.c_str()) +
               ", \"text\": " + JsonCodePage(g_messages[i].text.c_str()) + "}";
    }
    out += g_messages.empty() ? "]\n" : "\n  ]\n";
    return out + "}\n";
}

// Makes a GL context for the uploads: surfaceless EGL first (no display needed), then an
// offscreen GLX context where an X display is set.
Upload MakeUploadContext() {
    Upload upload;
    std::string why;
    // The reason for a failure is kept in why, because it is needed further down if GLX cannot
    // help either.
    if (CreateSurfacelessGLContext(&why)) {
        upload.kind = "egl-surfaceless";
        return upload;
    }
    const char* display = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY are treated alike, and the test comes first so that GLX is not
    // attempted without a display.
    if (display && *display && CreateOffscreenGLContext()) {
        upload.kind = "glx";
        return upload;
    }
    // The kind stays "none" on this path. The note joins the EGL reason with what happened to GLX,
    // telling a missing display from a display on which no context could be made.
    upload.note = "no GL context (" + why + (display && *display ? "; no usable GLX either" : "; no X display") +
                  "): textures were found and decoded but not uploaded";
    return upload;
}

// The name the program was run by (the last part of argv[0]).
std::string g_programName = "msaa-modelinfo";

void PrintUsage(FILE* to) { std::fprintf(to, kUsage, g_programName.c_str()); }

int UsageError(const char* what) {
    std::fprintf(stderr, "%s: %s\n", g_programName.c_str(), what);
    PrintUsage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && *argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        if (slash ? slash[1] : true) g_programName = slash ? slash + 1 : argv[0];
    }
    // The application object carries the name, so the loader's messages on standard error say
    // who speaks.
    CWinApp app(g_programName.c_str());
    const char* file = nullptr;
    const char* textures = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            // The inspector comes with the viewer and carries its version.
            std::printf("%s (%s)\n", g_programName.c_str(), ViewerVersion().c_str());
            return 0;
        }
        if (std::strcmp(arg, "--textures") == 0) {
            if (i + 1 >= argc) return UsageError("--textures needs a folder");
            textures = argv[++i];
            continue;
        }
        if (arg[0] == '-' && arg[1] != 0) return UsageError((std::string("unknown option ") + arg).c_str());
        if (file) return UsageError("only one FILE is read");
        file = arg;
    }
    if (!file) return UsageError("no FILE given");

    bool loaded = false;
    ModelFormat format = ModelFormat::Unknown;
    Times times;
    std::string report;
    Upload upload;
    SetMessageBoxHook(RecordMessageBox);
    {
        C3dsModel model;
        // Textures are looked up where the viewer would look for this model, unless told.
        model.m_textureFolder = textures ? std::string(textures) : TextureFolderForModel(file);
        using Clock = std::chrono::steady_clock;
        const auto parseStart = Clock::now();
        const ModelReadResult result = ReadModelFile(file, model, &format);
        times.parseMs = std::chrono::duration<double, std::milli>(Clock::now() - parseStart).count();
        loaded = result.loaded;
        // The reader's messages, shown as the viewer shows them: recorded for the report.
        for (const ModelMessage& message : result.messages)
            ::MessageBox(NULL, message.text.c_str(), message.caption.c_str(), MB_OK);
        if (loaded) {
            upload = MakeUploadContext();
            const auto uploadStart = Clock::now();
            model.UploadTextures();
            times.uploadMs = std::chrono::duration<double, std::milli>(Clock::now() - uploadStart).count();
        }
        report = Report(model, loaded, format, times, upload);
    }
    SetMessageBoxHook(nullptr);
    std::fputs(report.c_str(), stdout);
    DestroySurfacelessGLContext();
    DestroyOffscreenGLContext();
    return loaded ? 0 : 1;
}
