// fuzz_loader: the one entry for reading a model, ReadModelFile, on a file whose content and name
// the input gives: its first byte picks the file's name (an extension of every format, in either
// case, or none, or one of no format), the rest is the file. The loader then picks the reader by
// content with the extension as a hint, so the sniffing and every reader are reached from one
// target. The file lies alone in a scratch folder; what every read must leave is checked as in
// the formats' own targets.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/loader.h"
#include "fuzz/folder_layout.h"
#include "fuzz/format_target.h"
#include "platform/afxwin.h"

namespace {

// The names the first byte picks from (its value modulo their count).
const char* const kNames[] = {"model.3ds", "model.gltf", "model.glb", "model.obj",  "model.stl",  "model.ply",
                              "MODEL.3DS", "Model.GLTF", "MODEL.GLB", "model.OBJ",  "MODEL.STL",  "Model.Ply",
                              "model",     "model.txt",  "model.",    ".obj",       "model.stl.x", "a.b/../model.ply"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

int AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

const std::string& Folder() {
    static const std::string folder = folder_layout::ScratchRoot("fuzz_loader");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageBoxHook(AnswerMessageBox);
    mkdir(Folder().c_str(), 0700);
    mkdir((Folder() + "/a.b").c_str(), 0700);
    std::atexit([] { folder_layout::RemoveTree(Folder()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* name = kNames[data[0] % kNameCount];
    const std::string path = Folder() + "/" + name;
    std::remove(path.c_str());
    if (!folder_layout::WriteBytes(path, data + 1, size - 1)) return 0;
    {
        const size_t before = __sanitizer_get_current_allocated_bytes();
        C3dsModel model;
        ModelFormat format = ModelFormat::Unknown;
        const ModelReadResult result = ReadModelFile(path.c_str(), model, &format);
        const size_t held = fuzzheld::HeldBytes(before, __sanitizer_get_current_allocated_bytes());
        fuzzformat::CheckRead("loader", result, model, held, size);
        if (result.loaded && format == ModelFormat::Unknown) fuzzformat::Fail("loader", "a model read in no format");
    }
    std::remove(path.c_str());
    return 0;
}
