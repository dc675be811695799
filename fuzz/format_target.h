// The shape every format's fuzz target shares: the input is a whole model file held in memory,
// read by one format's reader with an empty folder for its side files; then what every read must
// leave is checked (faces inside their vertices, normals and colours matching the vertices,
// instances naming objects) and the memory it holds is bounded by the input's size.
#pragma once

#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>

#include "formats/readers.h"
#include "fuzz/held_bytes.h"

namespace fuzzformat {

// A folder of this process for the side files an input names (empty but for the side file
// that an input may bring).
inline const std::string& EmptyFolder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/fuzz_format_XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "/nonexistent");
    }();
    return folder;
}

// Ends the run on a broken promise, naming it: libFuzzer's fork mode keeps only a child's lines
// that hold "ERROR:", so a bare trap would leave nothing but "deadly signal".
[[noreturn]] inline void Fail(const char* format, const char* what) {
    std::fprintf(stderr, "==%d== ERROR: %s target: %s\n", static_cast<int>(getpid()), format, what);
    __builtin_trap();
}

// What every model must be, whatever the file: faces inside their vertices, normals and colours
// matching the vertices, instances of objects that exist.
inline void CheckModel(const char* name, const C3dsModel& model) {
    const Model3ds& m = model.m_model;
    for (const Object3ds& o : m.objects) {
        if (o.normals.size() != o.vertices.size()) Fail(name, "normals do not match the vertices");
        if (!o.colors.empty() && o.colors.size() != o.vertices.size()) Fail(name, "colours do not match the vertices");
        for (const Face3ds& f : o.faces)
            for (int k = 0; k < 3; ++k)
                if (f.vertexIndex[k] < 0 || static_cast<size_t>(f.vertexIndex[k]) >= o.vertices.size())
                    Fail(name, "a face outside its vertices");
        if (o.hasTexture && (o.materialIndex < 0 || o.materialIndex >= m.MaterialCount()))
            Fail(name, "a texture flag without a material");
    }
    for (const Instance3ds& in : model.m_instances)
        if (in.object < 0 || in.object >= m.ObjectCount()) Fail(name, "an instance of no object");
}

// What every read must leave: memory held within its bound (held bytes for an input of size
// bytes), a message with every failure, and a sound model.
inline void CheckRead(const char* name, const ModelReadResult& result, const C3dsModel& model, size_t held, size_t size) {
    if (held > (size_t{64} << 20) + 64 * size) Fail(name, "the model holds more memory than its bound");
    if (!result.loaded && result.messages.empty()) Fail(name, "a failure without a message");
    CheckModel(name, model);
}

// sideFile: when given, the bytes after the input's first NUL are that file in the model's folder
// (the model is the bytes before it), so that one input steers a model and its side file.
inline int Run(const uint8_t* data, size_t size, ModelReadResult (*read)(const ModelSource&, C3dsModel&),
               const char* name, const char* sideFile = nullptr) {
    ModelSource source;
    source.path = name;
    source.folder = EmptyFolder();
    source.bytes.assign(data, data + size);
    if (sideFile) {
        const std::string side = EmptyFolder() + "/" + sideFile;
        unlink(side.c_str());
        const uint8_t* nul = static_cast<const uint8_t*>(size ? std::memchr(data, 0, size) : nullptr);
        if (nul) {
            source.bytes.assign(data, nul);
            if (FILE* f = std::fopen(side.c_str(), "wb")) {
                std::fwrite(nul + 1, 1, static_cast<size_t>(data + size - nul - 1), f);
                std::fclose(f);
            }
        }
    }
    const size_t before = __sanitizer_get_current_allocated_bytes();
    C3dsModel model;
    const ModelReadResult result = read(source, model);
    const size_t held = fuzzheld::HeldBytes(before, __sanitizer_get_current_allocated_bytes());
    CheckRead(name, result, model, held, size);
    return 0;
}

}  // namespace fuzzformat
