// libFuzzer entry points. Built as fuzz_reader: inputs are mutated chunk by chunk (the custom
// mutator and cross-over below); each is written to a file and read by C3dsModel::Load, with
// message boxes answered at once and no GL context, so texture loading fails cleanly; the memory
// the loaded model holds must stay within 64 MiB plus 16 times the input's size. Built with FUZZ_PICTURE as fuzz_picture: the input goes to the picture
// decoders (JPEG, PNG, BMP, TGA) through DecodePictureMemory.
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/chunk_mutator.h"
#include "fuzz/held_bytes.h"
#ifndef FUZZ_PICTURE
#include "fuzz/chunk_mutator_hooks.h"  // the 3DS target's inputs change chunk by chunk
#endif
#include "model3ds/C3dsModel.h"
#include "platform/afxwin.h"
#include "platform/picture.h"

#ifndef FUZZ_PICTURE
namespace {

// Message boxes are answered at once: nobody is there to click.
int AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// One scratch file per fuzzing process, in memory-backed storage when there is some.
const std::string& ScratchPath() {
    static const std::string path = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
                                    "/fuzz_reader_" + std::to_string(getpid()) + ".3ds";
    return path;
}

}  // namespace

#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_PICTURE
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    if (DecodePictureMemory(data, size, &width, &height, &rgba)) {
        // A decoded picture holds exactly its pixels.
        if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) __builtin_trap();
    }
#else
    SetMessageBoxHook(AnswerMessageBox);
    FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    if (!file) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    {
        const size_t before = __sanitizer_get_current_allocated_bytes();
        C3dsModel model;
        model.Load(ScratchPath().c_str());
        // What a load may hold, whatever the file.
        const size_t held = fuzzheld::HeldBytes(before, __sanitizer_get_current_allocated_bytes());
        if (held > (size_t{64} << 20) + 16 * size) __builtin_trap();
        const Model3ds& m = model.m_model;
        // What every load must leave: counts that match the arrays, faces inside their vertices.
        for (const Object3ds& o : m.objects) {
            if (o.normals.size() != o.vertices.size()) __builtin_trap();
            for (int j = 0; j < o.FaceCount(); ++j)
                for (int k = 0; k < 3; ++k)
                    if (o.faces[j].vertexIndex[k] < 0 || o.faces[j].vertexIndex[k] >= o.VertexCount()) __builtin_trap();
            for (int v = 0; v < o.VertexCount(); ++v)
                if (o.normals[v].x != o.normals[v].x) __builtin_trap();
            if (o.hasTexture && (o.materialIndex < 0 || o.materialIndex >= m.MaterialCount())) __builtin_trap();
        }
    }
    std::remove(ScratchPath().c_str());
#endif
    return 0;
}
