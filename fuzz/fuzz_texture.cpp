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
#include "model3ds/C3dsModel.h"
#include "model3ds/texture.h"
#include "platform/afxwin.h"
#include "platform/egl_context.h"

namespace {

// Entries beyond these are not laid out: each input's folder stays small.
constexpr int kMaxEntries = 64;
constexpr int kMaxFolderDepth = 6;

int AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// The scratch root of this process: ROOT/3ds, the model folder (laid out anew for each input;
// "3DS" under ROOT finds it without regard to case), and ROOT/outside. While an input that asks
// for the default folder is loaded, ROOT is the working directory.
const std::string& Root() {
    static const std::string root = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
                                    "/fuzz_texture_" + std::to_string(getpid());
    return root;
}
std::string ModelFolder() { return Root() + "/3ds"; }

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path) == 0 ? 0 : 0; }
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == size;
}

// A name usable as one directory entry: not empty, no "." or "..", no slash, not too long.
bool UsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.size() <= NAME_MAX;
}

// The entries among chunks, created inside folder; each entry's data is its name, a zero, then
// the rest (file bytes, link target, or nothing).
void LayOut(const std::vector<chunkmut::Chunk>& chunks, const std::string& folder, int depth, int* budget) {
    for (const chunkmut::Chunk& c : chunks) {
        if (*budget <= 0) return;
        if (c.id < folder_entries::kFile || c.id > folder_entries::kFolder) continue;
        const std::vector<uint8_t>& d = c.prefix;
        size_t zero = 0;
        while (zero < d.size() && d[zero] != 0) ++zero;
        const std::string name(d.begin(), d.begin() + static_cast<ptrdiff_t>(zero));
        if (!UsableName(name)) continue;
        --*budget;
        const std::string path = folder + "/" + name;
        const uint8_t* rest = d.data() + std::min(zero + 1, d.size());
        const size_t restSize = d.size() - std::min(zero + 1, d.size());
        switch (c.id) {
        case folder_entries::kFile: WriteBytes(path, rest, restSize); break;
        case folder_entries::kLink: {
            const std::string target(rest, rest + restSize);
            if (!target.empty() && target.find('\0') == std::string::npos && target.size() < PATH_MAX)
                (void)symlink(target.c_str(), path.c_str());
            break;
        }
        case folder_entries::kFifo: mkfifo(path.c_str(), 0600); break;
        case folder_entries::kFolder:
            if (depth < kMaxFolderDepth && mkdir(path.c_str(), 0755) == 0) LayOut(c.children, path, depth + 1, budget);
            break;
        }
    }
}

std::string RealPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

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

bool Inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // llvmpipe draws on this thread and keeps no shader cache on disk.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    SetMessageBoxHook(AnswerMessageBox);
    mkdir(Root().c_str(), 0700);
    mkdir((Root() + "/outside").c_str(), 0755);
    // A real picture outside the model folder: a lookup that strays there would load it.
    static const uint8_t kBmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                   1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   255, 0, 0, 0};
    WriteBytes(Root() + "/outside/secret.bmp", kBmp, sizeof kBmp);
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
