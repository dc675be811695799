// Windows-style paths on a POSIX file system.
#pragma once

#include <cstdio>
#include <string>

#include "wintypes.h"

// Resolves a path such as "3DS\SCENE.3ds" or "/work/dir\3DS\wood.bmp": backslashes and slashes
// separate components, and each component matches a directory entry exactly or, failing that,
// case-insensitively. Returns the POSIX path (the unresolved remainder appended as given when a
// component has no match).
std::string ResolveWindowsPath(const char* path);
// fopen on a resolved Windows-style path.
FILE* OpenWindowsPath(const char* path, const char* mode);
// The working directory as a POSIX path; returns its length, 0 on failure, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
