// Code page 936 (GBK) text, the narrow strings of the program, converted for X, which shows UTF-8.
#pragma once

#include <string>

// Converts code page 936 bytes to UTF-8; bytes that do not convert become U+FFFD.
std::string CodePageToUtf8(const char* text);
// Converts UTF-8 to code page 936; characters without a GBK form become '?'.
std::string Utf8ToCodePage(const std::string& utf8);
