// fuzz_model_folder: a model of any format loaded with its side files and textures from a scratch
// folder that the input lays out. The input is a run of folder entries (folder_entries.h: files,
// symbolic links, FIFOs, sub-folders, under names the input gives); the first of them at the top
// that is not a link is the model, opened by its name, so its extension is the input's too (a
// glTF with its .bin and images, an OBJ with its .mtl and textures, a 3DS with its textures, or a
// FIFO or a folder where the model should be). Beside the folder lie files that a lookup straying
// out of it would open: SCRATCH/secret.* and SCRATCH/outside/secret.*. The model is loaded through
// the loader (content sniffing, reader, side files) and its textures through the viewer's lookup,
// decoders and upload, in a surfaceless GL context (no display), as the viewer loads a model
// (LoadModelFile). Then: no file beside the folder was opened (inotify watches both places), a
// model not loaded said why, a texture counted as loaded has its texture object, and the model
// is sound. Inputs are mutated entry by entry, like the 3DS ones.
#include <GL/gl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "fuzz/chunk_mutator.h"
#include "fuzz/chunk_mutator_hooks.h"
#include "fuzz/folder_entries.h"
#include "fuzz/folder_layout.h"
#include "fuzz/format_target.h"
#include "platform/afxwin.h"
#include "platform/egl_context.h"

namespace {

using namespace folder_layout;

// Message boxes are answered at once, and counted: a model that is not loaded must say why.
int g_messages = 0;
int AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
    ++g_messages;
    return IDOK;
}

// SCRATCH/model is laid out anew for each input; SCRATCH and SCRATCH/outside hold the secrets.
const std::string& Root() {
    static const std::string root = ScratchRoot("fuzz_model_folder");
    return root;
}
std::string ModelFolder() { return Root() + "/model"; }

int g_watch = -1;

// The name of the first file (not a folder) opened in a watched place since the last call, or
// an empty string.
std::string OpenedOutside() {
    std::string first;
    if (g_watch < 0) return first;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(g_watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (!(e->mask & IN_ISDIR) && (e->mask & IN_OPEN) && first.empty())
                first = e->len ? std::string(e->name) : std::string("(a watched file)");
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
    }
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageBoxHook(AnswerMessageBox);
    PrepareScratchRoot(Root());
    // Side files and pictures a straying lookup would find: a picture, a buffer, a material
    // library, a model.
    const std::vector<uint8_t>& kBmp = StrayPicture();
    static const char kMtl[] = "newmtl secret\nKd 1 0 0\nmap_Kd secret.bmp\n";
    static const char kObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::vector<uint8_t> bin(48, 0);
    for (const std::string& where : {Root(), Root() + "/outside"}) {
        WriteBytes(where + "/secret.bmp", kBmp.data(), kBmp.size());
        WriteBytes(where + "/secret.png", kBmp.data(), kBmp.size());
        WriteBytes(where + "/secret.bin", bin.data(), bin.size());
        WriteBytes(where + "/secret.mtl", reinterpret_cast<const uint8_t*>(kMtl), sizeof kMtl - 1);
        WriteBytes(where + "/secret.obj", reinterpret_cast<const uint8_t*>(kObj), sizeof kObj - 1);
    }
    g_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_watch < 0 || inotify_add_watch(g_watch, Root().c_str(), IN_OPEN) < 0 ||
        inotify_add_watch(g_watch, (Root() + "/outside").c_str(), IN_OPEN) < 0) {
        std::fprintf(stderr, "fuzz_model_folder: inotify is not available: files opened beside the folder go unseen\n");
        if (g_watch >= 0) close(g_watch);
        g_watch = -1;
    }
    std::atexit([] { RemoveTree(Root()); });
    std::string why;
    if (!CreateSurfacelessGLContext(&why)) {
        std::fprintf(stderr, "fuzz_model_folder: no surfaceless GL context (%s); textures are looked up and decoded only\n",
                     why.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = ModelFolder();
    RemoveTree(folder);
    OpenedOutside();
    if (mkdir(folder.c_str(), 0755) != 0) return 0;
    std::vector<chunkmut::Chunk> top;
    if (!chunkmut::Parse(data, size, &top)) return 0;
    std::string model;
    int budget = kMaxEntries;
    for (const chunkmut::Chunk& c : top) {
        if (budget <= 0) break;
        const bool laid = LayOutEntry(c, folder, 0, &budget);
        if (laid && model.empty() && c.id != folder_entries::kLink) model = PartsOf(c).name;
    }
    if (!model.empty()) {
        const std::string path = folder + "/" + model;
        C3dsModel loaded;
        // A 3DS model's textures are looked up in its own folder too.
        loaded.m_textureFolder = folder;
        // As the viewer loads a model: read, messages shown, textures uploaded. (The memory a
        // read holds is bounded by the loader's and the formats' targets.)
        g_messages = 0;
        const bool ok = LoadModelFile(path.c_str(), loaded);
        if (!ok && g_messages == 0) fuzzformat::Fail("model folder", "a model not loaded, without a message");
        fuzzformat::CheckModel("model folder", loaded);
        const std::string outside = OpenedOutside();
        if (!outside.empty()) fuzzformat::Fail("model folder", ("a file outside the model's folder was opened: " + outside).c_str());
        // A texture counted as loaded has its texture object; then they are all dropped, since
        // the context outlives the model.
        std::set<GLuint> names;
        for (const Material3ds& material : loaded.m_model.materials) {
            const bool counted = material.textureReport.state == TextureState3ds::Loaded;
            if (counted && (material.texture == 0 || !glIsTexture(material.texture)))
                fuzzformat::Fail("model folder", "a texture counted as loaded has no texture object");
            if (material.texture != 0) names.insert(material.texture);
        }
        for (GLuint name : names) glDeleteTextures(1, &name);
    }
    RemoveTree(folder);
    return 0;
}
