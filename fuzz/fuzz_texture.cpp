// fuzz_texture: the texture lookup and loading, steered by the input. The input is a 3DS file;
// its folder entries (folder_entries.h: files, symbolic links, FIFOs, sub-folders, all under
// names from the input) are laid out in a scratch model folder, next to a folder "outside" that
// holds a real picture. The model is then loaded with its textures from that folder (given as
// the model's texture folder, or, when the input says so, found as "3DS" under the working
// directory, the viewer's default), through the viewer's own lookup, decoders and upload, in a
// surfaceless GL context (no display). Every texture file that a material's name finds must lie
// inside the model folder; a loaded texture must have a texture object. Inputs are mutated chunk
// by chunk, like the reader's.
#include <GL/gl.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/chunk_mutator.h"
#include "fuzz/chunk_mutator_hooks.h"
#include "fuzz/folder_entries.h"
#include "fuzz/folder_layout.h"
#include "model3ds/C3dsModel.h"
#include "model3ds/texture.h"
#include "platform/afxwin.h"
#include "platform/egl_context.h"

namespace {

using namespace folder_layout;

int AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// The scratch root of this process: ROOT/3ds, the model folder (laid out anew for each input;
// "3DS" under ROOT finds it without regard to case), and ROOT/outside. While an input that asks
// for the default folder is loaded, ROOT is the working directory.
const std::string& Root() {
    static const std::string root = ScratchRoot("fuzz_texture");
    return root;
}
std::string ModelFolder() { return Root() + "/3ds"; }

// The bytes of a regular file; a path that names anything else (which would block or never end)
// gives a single byte that no picture read can equal.
std::vector<unsigned char> ReadRegularFile(const std::string& path) {
    const std::vector<unsigned char> notAFile(1, 0);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return notAFile;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return notAFile;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageBoxHook(AnswerMessageBox);
    PrepareScratchRoot(Root());
    WriteBytes(Root() + "/outside/secret.bmp", StrayPicture().data(), StrayPicture().size());
    std::atexit([] { RemoveTree(Root()); });
    std::string why;
    if (!CreateSurfacelessGLContext(&why)) {
        std::fprintf(stderr, "fuzz_texture: no surfaceless GL context (%s); textures are looked up and decoded only\n",
                     why.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = ModelFolder();
    RemoveTree(folder);
    if (mkdir(folder.c_str(), 0755) != 0) return 0;
    std::vector<chunkmut::Chunk> top;
    bool workingFolder = false;
    if (chunkmut::Parse(data, size, &top)) {
        int budget = kMaxEntries;
        for (const chunkmut::Chunk& c : top) {
            LayOut(c.children, folder, 0, &budget);
            for (const chunkmut::Chunk& child : c.children) workingFolder |= child.id == folder_entries::kWorkingFolder;
        }
    }
    // The model file itself lies outside the folder, so no entry can take its name.
    const std::string modelPath = Root() + "/scene.3ds";
    std::remove(modelPath.c_str());
    if (!WriteBytes(modelPath, data, size)) return 0;

    // The working directory is ROOT only while such an input runs: libFuzzer starts its worker
    // processes by the path it was started with, which may be relative.
    const int home = workingFolder ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (workingFolder && (home < 0 || chdir(Root().c_str()) != 0)) {
        if (home >= 0) close(home);
        return 0;
    }
    C3dsModel model;
    if (!workingFolder) model.m_textureFolder = folder;
    model.Load(modelPath.c_str());

    // Whatever a material's texture name finds lies inside the model folder, and the bytes the
    // lookup read are that file's.
    const std::string realFolder = RealPathOf(folder);
    for (const Material3ds& material : model.m_model.materials) {
        const TextureFile3ds found = FindTextureFile(model.m_textureFolder, material.textureFile.c_str());
        if (found.state != TextureState3ds::Loaded) continue;
        if (!Inside(RealPathOf(found.path), realFolder)) __builtin_trap();
        if (ReadRegularFile(found.path) != found.bytes) __builtin_trap();
    }
    // A texture counted as loaded has its texture object; then they are all dropped, since the
    // context outlives the model.
    std::set<GLuint> names;
    for (const Material3ds& material : model.m_model.materials) {
        const bool loaded = material.textureReport.state == TextureState3ds::Loaded;
        if (loaded && (material.texture == 0 || !glIsTexture(material.texture))) __builtin_trap();
        if (material.texture != 0) names.insert(material.texture);
    }
    for (GLuint name : names) glDeleteTextures(1, &name);
    RemoveTree(folder);
    std::remove(modelPath.c_str());
    if (home >= 0) {
        if (fchdir(home) != 0) std::abort();
        close(home);
    }
    return 0;
}
