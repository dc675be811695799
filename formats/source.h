// What a reader of the formats other than 3DS gets: the whole file, already read and bounded by
// the size limit, the folder its side files are confined to, and a confined, bounded reader of
// those side files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModelSource {
    std::string path;                  // as the user gave it (for messages)
    std::string folder;                // POSIX folder of the file; side files must lie inside it
    std::vector<unsigned char> bytes;  // the whole file
};

// The outcome of reading a side file.
enum class SideFileStatus { Ok, NotFound, OutsideFolder, Unreadable, TooLarge, BadName, NameTooLong };

// Reads a file that the model names by a relative path (slashes or backslashes between its
// parts, UTF-8) from inside folder: absolute paths, drive letters, "..", URLs and names that
// resolve (links included) outside folder are refused, each part is matched exactly or else
// without regard to ASCII case, and files over maxBytes are refused unread. Special files are
// never opened for reading. A name as long as the longest path or longer (PATH_MAX bytes) names
// no file and is refused before anything is looked up.
SideFileStatus ReadSideFile(const std::string& folder, const std::string& relativeName, uint64_t maxBytes,
                            std::vector<unsigned char>* out);

// A short text for a side file's status, for messages.
const char* SideFileStatusText(SideFileStatus status);

// Decodes the percent escapes of a URI's path ("%20" -> " "); false when an escape is broken or
// stands for a zero byte, which no file name holds.
bool DecodeUriPath(const std::string& uri, std::string* out);
