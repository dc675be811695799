// Laying out a scratch model folder from an input's folder entries (folder_entries.h): files,
// symbolic links, FIFOs and sub-folders under names the input gives, bounded in count and depth;
// and what the folder-laying targets check afterwards (real paths, inside or not).
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/chunk_mutator.h"
#include "fuzz/folder_entries.h"

namespace folder_layout {

// Entries beyond these are not laid out: each input's folder stays small.
constexpr int kMaxEntries = 64;
constexpr int kMaxFolderDepth = 6;

// A scratch folder of this process, in memory-backed storage when there is some.
inline std::string ScratchRoot(const char* target) {
    return (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) + "/" + target + "_" +
           std::to_string(getpid());
}

// What the folder-laying targets share at start: llvmpipe drawing on the calling thread with no
// shader cache on disk, and the scratch root with the folder "outside" beside the model's.
inline void PrepareScratchRoot(const std::string& root) {
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    mkdir(root.c_str(), 0700);
    mkdir((root + "/outside").c_str(), 0755);
}

// A real 1 x 1 picture (BMP): a lookup that strays outside the model's folder would load it.
inline const std::vector<uint8_t>& StrayPicture() {
    static const std::vector<uint8_t> kBmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                              0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0};
    return kBmp;
}

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}
inline void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

inline bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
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
inline bool UsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.size() <= NAME_MAX;
}

// An entry's name (its data up to the first zero) and the rest of its data after that zero.
struct EntryParts {
    std::string name;
    const uint8_t* rest;
    size_t restSize;
};
inline EntryParts PartsOf(const chunkmut::Chunk& c) {
    const std::vector<uint8_t>& d = c.prefix;
    size_t zero = 0;
    while (zero < d.size() && d[zero] != 0) ++zero;
    const size_t after = std::min(zero + 1, d.size());
    return EntryParts{std::string(d.begin(), d.begin() + static_cast<ptrdiff_t>(zero)), d.data() + after, d.size() - after};
}

inline bool IsEntry(uint16_t id) { return id >= folder_entries::kFile && id <= folder_entries::kFolder; }

// Creates one entry in folder (and, for a folder, what it holds); false when it is not laid out.
inline bool LayOutEntry(const chunkmut::Chunk& c, const std::string& folder, int depth, int* budget);

// The entries among chunks, created inside folder.
inline void LayOut(const std::vector<chunkmut::Chunk>& chunks, const std::string& folder, int depth, int* budget) {
    for (const chunkmut::Chunk& c : chunks) {
        if (*budget <= 0) return;
        LayOutEntry(c, folder, depth, budget);
    }
}

inline bool LayOutEntry(const chunkmut::Chunk& c, const std::string& folder, int depth, int* budget) {
    if (!IsEntry(c.id) || *budget <= 0) return false;
    const EntryParts e = PartsOf(c);
    if (!UsableName(e.name)) return false;
    --*budget;
    const std::string path = folder + "/" + e.name;
    switch (c.id) {
    case folder_entries::kFile: return WriteBytes(path, e.rest, e.restSize);
    case folder_entries::kLink: {
        const std::string target(e.rest, e.rest + e.restSize);
        return !target.empty() && target.find('\0') == std::string::npos && target.size() < PATH_MAX &&
               symlink(target.c_str(), path.c_str()) == 0;
    }
    case folder_entries::kFifo: return mkfifo(path.c_str(), 0600) == 0;
    case folder_entries::kFolder:
        if (depth >= kMaxFolderDepth || mkdir(path.c_str(), 0755) != 0) return false;
        LayOut(c.children, path, depth + 1, budget);
        return true;
    }
    return false;
}

inline std::string RealPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

inline bool Inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace folder_layout
