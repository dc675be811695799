// The shape every format's fuzz target shares: the input is a whole model file held in memory,
// read by one format's reader with an empty folder for its side files; then what every read must
// leave is checked (faces inside their vertices, normals and colours matching the vertices,
// instances naming objects) and the memory it holds is bounded by the input's size.
#pragma once

#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/readers.h"

namespace fuzzformat {

// An empty folder of this process for the side files an input names.
inline const std::string& EmptyFolder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/fuzz_format_XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "/nonexistent");
    }();
    return folder;
}

inline int Run(const uint8_t* data, size_t size, ModelReadResult (*read)(const ModelSource&, C3dsModel&),
               const char* name) {
    ModelSource source;
    source.path = name;
    source.folder = EmptyFolder();
    source.bytes.assign(data, data + size);
    const size_t before = __sanitizer_get_current_allocated_bytes();
    C3dsModel model;
    const ModelReadResult result = read(source, model);
    const size_t held = __sanitizer_get_current_allocated_bytes() - before;
    if (held > (size_t{64} << 20) + 64 * size) __builtin_trap();
    if (!result.loaded && result.messages.empty()) __builtin_trap();  // a failure is always told
    const Model3ds& m = model.m_model;
    for (const Object3ds& o : m.objects) {
        if (o.normals.size() != o.vertices.size()) __builtin_trap();
        if (!o.colors.empty() && o.colors.size() != o.vertices.size()) __builtin_trap();
        for (const Face3ds& f : o.faces)
            for (int k = 0; k < 3; ++k)
                if (f.vertexIndex[k] < 0 || static_cast<size_t>(f.vertexIndex[k]) >= o.vertices.size()) __builtin_trap();
        if (o.hasTexture && (o.materialIndex < 0 || o.materialIndex >= m.MaterialCount())) __builtin_trap();
    }
    for (const Instance3ds& in : model.m_instances)
        if (in.object < 0 || in.object >= m.ObjectCount()) __builtin_trap();
    return 0;
}

}  // namespace fuzzformat
