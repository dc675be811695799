// Windows-style paths on a POSIX file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "wintypes.h"

// Resolves a path such as "3DS\SCENE.3ds" or "/work/dir\3DS\wood.bmp": backslashes and slashes
// separate components, and each component matches a directory entry exactly or, failing that,
// case-insensitively. Returns the POSIX path (the unresolved remainder appended as given when a
// component has no match).
std::string ResolveWindowsPath(const char* path);
// fopen on a resolved Windows-style path. Only regular files open: a FIFO, a device or a
// directory fails at once instead of blocking or reading without end.
FILE* OpenWindowsPath(const char* path, const char* mode);

// Opens a regular file for reading without blocking on special files: the descriptor is opened
// non-blocking, checked with fstat, and left non-blocking (an ordinary regular file reads as
// usual; a kernel file that would wait for data fails its read with EAGAIN instead). -1 when the
// path names nothing or something other than a regular file. *sizeOut (when given) receives the
// file's size.
int OpenRegularFileForReading(const std::string& posixPath, int64_t* sizeOut);

// The outcome of looking a file up inside a folder.
enum class FolderLookup { Found, NotFound, OutsideFolder, NotRegular, Unreadable };

// Looks a single file name (UTF-8, no separators) up in a folder (a POSIX path; "" is the working
// directory), exactly first and then ignoring ASCII case, and opens it for reading. The file's
// real location, symbolic links resolved, must lie inside the folder's real location: a link
// whose target is outside gives OutsideFolder and nothing is opened. On Found, *fd is the open
// descriptor (the caller closes it) and *sizeOut the file's size.
FolderLookup OpenFileInFolder(const std::string& folder, const std::string& name, int* fd,
                              int64_t* sizeOut);
// Converts code page 936 text to UTF-8 (the file system's names); false when any byte sequence
// does not convert.
bool CodePageToUtf8Strict(const std::string& text, std::string* utf8);
// The working directory as a POSIX path; returns its length, 0 on failure, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
