// Side files of a model (glTF buffers and images, OBJ material libraries): looked up part by
// part inside the model's folder, confined to it, bounded in size.
#include "formats/source.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace {

// realpath follows symbolic links and gives an absolute path, so two results can be compared as
// text. An empty result means failure, since a real one begins with a slash; an empty path stands
// for the current folder.
std::string RealFolder(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.empty() ? "." : path.c_str(), buffer)) return std::string();
    return buffer;
}

}  // namespace

// The name is checked as text first, then the folders on the way by their real location, and last
// the file itself by OpenFileInFolder. Every status but Ok leaves out empty.
SideFileStatus ReadSideFile(const std::string& folder, const std::string& relativeName, uint64_t maxBytes,
                            std::vector<unsigned char>* out) {
    out->clear();
    // Checked first: the parts of a longer name are neither split nor looked up.
    if (relativeName.size() >= PATH_MAX) return SideFileStatus::NameTooLong;
    // A colon would allow a drive or a URI scheme, and a NUL would end the name early in C calls.
    if (relativeName.empty() || relativeName[0] == '/' || relativeName[0] == '\\' ||
        relativeName.find(':') != std::string::npos || relativeName.find('\0') != std::string::npos)
        return SideFileStatus::BadName;
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end with a made-up slash, so the last part is stored too.
    // "tex\./wood.png" gives "tex" and "wood.png"; any ".." is refused, even one that would stay
    // inside.
    for (size_t i = 0; i <= relativeName.size(); ++i) {
        const char c = i < relativeName.size() ? relativeName[i] : '/';
        if (c == '/' || c == '\\') {
            if (part == "..") return SideFileStatus::OutsideFolder;
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // A name such as "./" has no part left to open, and parts.back() below needs one.
    if (parts.empty()) return SideFileStatus::BadName;
    const std::string realFolder = RealFolder(folder);
    if (realFolder.empty()) return SideFileStatus::NotFound;
    // The folders on the way, each matched as the viewer matches path parts, must stay inside.
    std::string dir = folder.empty() ? "." : folder;
    if (parts.size() > 1) {
        std::string windows = dir;
        for (size_t i = 0; i + 1 < parts.size(); ++i) windows += "\\" + parts[i];
        dir = ResolveWindowsPath(windows.c_str());
        // Resolved again after the lookup, so a symbolic link is judged by where it leads.
        const std::string realDir = RealFolder(dir);
        if (realDir.empty()) return SideFileStatus::NotFound;
        // The closing slash keeps "/m/cars" from passing as inside "/m/car". The root already ends
        // in one.
        const std::string inside = realFolder == "/" ? realFolder : realFolder + "/";
        if (realDir != realFolder && realDir.compare(0, inside.size(), inside) != 0)
            return SideFileStatus::OutsideFolder;
    }
    int fd = -1;
    int64_t size = 0;
    // Once Found, fd belongs to this function and every return below must close it.
    switch (OpenFileInFolder(dir, parts.back(), &fd, &size)) {
    case FolderLookup::Found: break;
    case FolderLookup::NotFound: return SideFileStatus::NotFound;
    case FolderLookup::OutsideFolder: return SideFileStatus::OutsideFolder;
    case FolderLookup::NotRegular:
    case FolderLookup::Unreadable: return SideFileStatus::Unreadable;
    }
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
        close(fd);
        return SideFileStatus::TooLarge;
    }
    out->resize(static_cast<size_t>(size));
    size_t done = 0;
    // read may give fewer bytes than asked, so it is repeated from where it stopped; an
    // interrupted call is simply tried again.
    while (done < out->size()) {
        const ssize_t got = read(fd, out->data() + done, out->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // A failed read (or one that would wait) is not a short file.
            close(fd);
            out->clear();
            return SideFileStatus::Unreadable;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    // If the file shrank after its size was taken, the unread tail is cut off and the status is
    // still Ok.
    out->resize(done);
    return SideFileStatus::Ok;
}

const char* SideFileStatusText(SideFileStatus status) {
    switch (status) {
    case SideFileStatus::Ok: return "read";
    case SideFileStatus::NotFound: return "not found";
    case SideFileStatus::OutsideFolder: return "outside the model's folder";
    case SideFileStatus::Unreadable: return "unreadable";
    case SideFileStatus::TooLarge: return "too large";
    case SideFileStatus::BadName: return "not a relative path";
    case SideFileStatus::NameTooLong: return "a name longer than any path";
    }
    return "unreadable";
}

// Turns "my%20car.png" into "my car.png". Decoding can bring in slashes or dots, and ReadSideFile
// does not decode, so it must come first. out must not be uri itself, and may hold a partial name
// on failure.
bool DecodeUriPath(const std::string& uri, std::string* out) {
    out->clear();
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            *out += uri[i];
            continue;
        }
        if (i + 2 >= uri.size()) return false;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = hex(uri[i + 1]), lo = hex(uri[i + 2]);
        // "%41" gives 4 * 16 + 1 = 65, an A; "%00" is refused because a path cannot hold a NUL.
        if (hi < 0 || lo < 0 || hi * 16 + lo == 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}
