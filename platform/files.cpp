// Windows-style paths resolved on a POSIX file system: backslashes separate components, and each
// component matches a directory entry exactly or, failing that, case-insensitively.
#include "files.h"

#include "text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// True for the separators of a Windows-style path.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII-only case folding: multibyte code-page bytes are compared as they are.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares two names ignoring ASCII case.
bool EqualNoCase(const std::string& a, const char* b) {
    size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// True when something exists at the path (without following a final symbolic link's absence).
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Finds the directory entry of dir that equals name ignoring case; of several, the smallest in
// byte order wins, so the choice does not depend on the order readdir returns.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool have = false;
    while (struct dirent* e = readdir(d)) {
        if (!EqualNoCase(name, e->d_name)) continue;
        if (!have || std::strcmp(e->d_name, found->c_str()) < 0) {
            *found = e->d_name;
            have = true;
        }
    }
    closedir(d);
    return have;
}

// Joins a directory prefix and a component ("" is the working directory, "/" the root).
std::string Join(const std::string& base, const std::string& comp) {
    if (base.empty()) return comp;
    if (base.back() == '/') return base + comp;
    return base + "/" + comp;
}

// Converts between encodings with iconv, failing on any byte that does not convert.
bool ConvertStrict(const char* to, const char* from, const std::string& in, std::string* out) {
    std::string converted;
    if (!PlatformConvertEncoding(to, from, in.data(), in.size(), &converted,
                                 [](size_t, std::string*) -> size_t { return 0; }))
        return false;
    *out = std::move(converted);
    return true;
}

// True when the text holds a byte outside ASCII.
bool HasHighBytes(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return true;
    }
    return false;
}

// True for a mode that only reads ("r", "rb").
bool ReadOnlyMode(const char* mode) { return mode[0] == 'r' && !std::strchr(mode, '+'); }

// fopen that opens regular files only. Reading modes open the descriptor without blocking (and
// keep it so), so a FIFO without a writer cannot hang the caller; other modes refuse directories
// as before.
FILE* OpenFileOnly(const std::string& path, const char* mode) {
    if (path.empty()) return nullptr;
    if (ReadOnlyMode(mode)) {
        const int fd = OpenRegularFileForReading(path, nullptr);
        if (fd < 0) return nullptr;
        FILE* f = fdopen(fd, mode);
        if (!f) close(fd);
        return f;
    }
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The canonical absolute form of an existing path, symbolic links resolved; empty on failure.
std::string RealPath(const std::string& path) {
    char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

std::string ResolveWindowsPath(const char* path) {
    if (!path || !*path) return std::string();
    const std::string p(path);
    size_t pos = 0;
    std::string result;
    // NOTE: a drive prefix ("C:") has no meaning on POSIX; the path after it is taken as absolute.
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        pos = 2;
        result = "/";
    } else if (IsSeparator(p[0])) {
        result = "/";
    }
    result.reserve(p.size() + 1);
    // Components are taken one at a time (empty ones, from doubled or trailing separators, are
    // dropped) and the result grows in place, so that a path of a million parts costs time and
    // memory in proportion to its length. Once a component has no match, or the path grows
    // longer than any the system opens, the rest is appended as given and no longer looked up:
    // the caller's open then fails naturally.
    bool resolving = true;
    while (pos < p.size()) {
        while (pos < p.size() && IsSeparator(p[pos])) ++pos;
        size_t end = pos;
        while (end < p.size() && !IsSeparator(p[end])) ++end;
        if (end == pos) break;
        const std::string comp = p.substr(pos, end - pos);
        pos = end;
        if (resolving && result.size() + 1 + comp.size() >= PATH_MAX) resolving = false;
        if (resolving) {
            std::string candidate = Join(result, comp);
            if (comp == "." || comp == ".." || Exists(candidate)) {
                result = std::move(candidate);
                continue;
            }
            std::string found;
            if (FindNoCase(result, comp, &found)) {
                result = Join(result, found);
                continue;
            }
            resolving = false;
        }
        if (!result.empty() && result.back() != '/') result += '/';
        result += comp;
    }
    return result;
}

int OpenRegularFileForReading(const std::string& posixPath, int64_t* sizeOut) {
    if (posixPath.empty()) return -1;
    // NOTE: opening a FIFO for reading blocks until a writer appears; O_NONBLOCK returns at once,
    // and fstat then tells what was opened.
    const int fd = open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // The descriptor stays non-blocking: reads of an ordinary regular file ignore the flag, while
    // a kernel file that passes for regular but waits for data (/proc/kmsg, a trace pipe) gives
    // EAGAIN, which the caller reports as unreadable, instead of hanging the program.
    if (sizeOut) *sizeOut = static_cast<int64_t>(st.st_size);
    return fd;
}

FolderLookup OpenFileInFolder(const std::string& folder, const std::string& name, int* fd,
                              int64_t* sizeOut) {
    *fd = -1;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return FolderLookup::NotFound;
    const std::string realFolder = RealPath(folder);
    if (realFolder.empty()) return FolderLookup::NotFound;
    std::string entry = name;
    if (!Exists(Join(folder, name)) && !FindNoCase(folder, name, &entry)) return FolderLookup::NotFound;
    const std::string candidate = Join(folder, entry);
    const std::string real = RealPath(candidate);
    // A dangling link names nothing that could be read.
    if (real.empty()) return FolderLookup::NotFound;
    const std::string inside = realFolder == "/" ? realFolder : realFolder + "/";
    if (real.compare(0, inside.size(), inside) != 0) return FolderLookup::OutsideFolder;
    struct stat byName;
    if (stat(real.c_str(), &byName) != 0) return FolderLookup::NotFound;
    if (!S_ISREG(byName.st_mode)) return FolderLookup::NotRegular;
    const int opened = OpenRegularFileForReading(real, sizeOut);
    if (opened < 0) return FolderLookup::Unreadable;
    // What was opened must be the file that was checked, not one swapped in meanwhile.
    struct stat byDescriptor;
    if (fstat(opened, &byDescriptor) != 0 || byDescriptor.st_dev != byName.st_dev ||
        byDescriptor.st_ino != byName.st_ino) {
        close(opened);
        return FolderLookup::OutsideFolder;
    }
    *fd = opened;
    return FolderLookup::Found;
}

FILE* OpenWindowsPath(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    FILE* f = OpenFileOnly(ResolveWindowsPath(path), mode);
    if (f) return f;
    // Narrow paths are code page 936 text, while the file system holds UTF-8 names: when the
    // bytes as given name nothing, try them converted.
    std::string asGiven(path);
    std::string utf8;
    if (HasHighBytes(asGiven) && ConvertStrict("UTF-8", "CP936", asGiven, &utf8)) {
        f = OpenFileOnly(ResolveWindowsPath(utf8.c_str()), mode);
    }
    return f;
}

bool CodePageToUtf8Strict(const std::string& text, std::string* utf8) {
    return ConvertStrict("UTF-8", "CP936", text, utf8);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() >= (1u << 20)) return 0;
        buf.resize(buf.size() * 2);
    }
    std::string cwd(buf.data());
    // The narrow interface speaks code page 936; a UTF-8 directory name is given in it when it
    // converts, else as its bytes.
    std::string narrow;
    if (HasHighBytes(cwd) && ConvertStrict("CP936", "UTF-8", cwd, &narrow)) cwd = narrow;
    DWORD needed = static_cast<DWORD>(cwd.size() + 1);
    if (!lpBuffer || nBufferLength < needed) return needed;
    std::memcpy(lpBuffer, cwd.c_str(), needed);
    return needed - 1;
}
