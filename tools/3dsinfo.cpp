// 3dsinfo: loads a 3DS file through the viewer's own model reader and prints what it holds as
// JSON: per object its counts, material, texture flag, dropped faces and bounding box; per
// material its name, texture file, colour and texture slot; the loader's messages; the result
// and the load time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/afxwin.h"
#include "platform/offscreen_gl.h"
#include "platform/text.h"

namespace {

const char kUsage[] =
    "usage: 3dsinfo FILE.3ds\n"
    "\n"
    "Loads FILE.3ds through the viewer's model reader and prints JSON to standard output:\n"
    "  objects    per object: vertexCount, faceCount, texCoordCount, materialIndex, hasTexture,\n"
    "             droppedFaces (faces naming missing vertices), bbox {min, max} in the viewer's\n"
    "             axes (y up)\n"
    "  materials  per material: name, textureFile, color [r, g, b], textureSlot (the GL texture\n"
    "             name, 0 when none was loaded; null beyond the 100 texture slots)\n"
    "  messages   the message boxes the loader showed: caption and text\n"
    "  loaded     whether the file opened and began with a primary chunk\n"
    "  loadMs     the time the load took, textures and normals included\n"
    "\n"
    "Texture files are looked up as the viewer does, in the folder 3DS under the current\n"
    "directory: run 3dsinfo from the folder that holds 3DS/ (for example: cd demo && 3dsinfo\n"
    "3DS/SCENE.3ds). FILE.3ds itself is an ordinary path.\n"
    "\n"
    "Needs an X display with GLX (DISPLAY set), since textures are OpenGL objects.\n"
    "Exit status: 0 loaded, 1 not loaded, 2 usage error or no display.\n";

struct Message {
    std::string caption;
    std::string text;
};

std::vector<Message> g_messages;

// Records the loader's message boxes instead of showing them.
int RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    g_messages.push_back({caption ? caption : "", text ? text : ""});
    return IDOK;
}

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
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
    if (!std::isfinite(value)) return "null";
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%.9g", value);
    return buffer;
}

std::string JsonVector(const float v[3]) {
    return "[" + JsonNumber(v[0]) + ", " + JsonNumber(v[1]) + ", " + JsonNumber(v[2]) + "]";
}

// The bounding box of all vertices of the object, or null when it has none.
std::string JsonBox(const Object3ds& object) {
    if (object.vertexCount <= 0 || !object.vertices) return "null";
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < object.vertexCount; ++i) {
        const float p[3] = {object.vertices[i].x, object.vertices[i].y, object.vertices[i].z};
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    return "{\"min\": " + JsonVector(lo) + ", \"max\": " + JsonVector(hi) + "}";
}

// The whole report.
std::string Report(const C3dsModel& model, bool loaded, double loadMs) {
    const Model3ds& m = model.m_model;
    std::string out = "{\n  \"loaded\": ";
    out += loaded ? "true" : "false";
    out += ",\n  \"loadMs\": " + JsonNumber(loadMs) + ",\n  \"objects\": [";
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const Object3ds& o = m.objects[i];
        const int dropped = i < model.m_droppedFaceCounts.size() ? model.m_droppedFaceCounts[i] : 0;
        out += i ? ",\n    " : "\n    ";
        out += "{\"vertexCount\": " + std::to_string(o.vertexCount) +
               ", \"faceCount\": " + std::to_string(o.faceCount) +
               ", \"texCoordCount\": " + std::to_string(o.texCoordCount) +
               ", \"materialIndex\": " + std::to_string(o.materialIndex) +
               ", \"hasTexture\": " + (o.hasTexture ? "true" : "false") +
               ", \"droppedFaces\": " + std::to_string(dropped) + ", \"bbox\": " + JsonBox(o) + "}";
    }
    out += m.objects.empty() ? "],\n" : "\n  ],\n";
    out += "  \"materials\": [";
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const Material3ds& mat = m.materials[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": " + JsonCodePage(mat.name) + ", \"textureFile\": " + JsonCodePage(mat.textureFile) +
               ", \"color\": [" + std::to_string(mat.color[0]) + ", " + std::to_string(mat.color[1]) + ", " +
               std::to_string(mat.color[2]) + "], \"textureSlot\": " +
               (i < static_cast<size_t>(kTextureSlots) ? std::to_string(m.textures[i]) : std::string("null")) + "}";
    }
    out += m.materials.empty() ? "],\n" : "\n  ],\n";
    out += "  \"messages\": [";
    for (size_t i = 0; i < g_messages.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        out += "{\"caption\": " + JsonCodePage(g_messages[i].caption.c_str()) +
               ", \"text\": " + JsonCodePage(g_messages[i].text.c_str()) + "}";
    }
    out += g_messages.empty() ? "]\n" : "\n  ]\n";
    return out + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!CreateOffscreenGLContext()) {
        std::fputs("3dsinfo: no X display (set DISPLAY) or no usable GLX configuration; textures need an "
                   "OpenGL context\n",
                   stderr);
        return 2;
    }
    SetMessageBoxHook(RecordMessageBox);
    bool loaded = false;
    double loadMs = 0;
    std::string report;
    {
        C3dsModel model;
        const auto start = std::chrono::steady_clock::now();
        loaded = model.Load(argv[1]);
        loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        report = Report(model, loaded, loadMs);
    }
    SetMessageBoxHook(nullptr);
    std::fputs(report.c_str(), stdout);
    DestroyOffscreenGLContext();
    return loaded ? 0 : 1;
}
