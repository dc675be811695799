// Code page 936 (GBK) text, the narrow strings of the program, converted for X, which shows UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Converts code page 936 bytes to UTF-8; bytes that do not convert become U+FFFD.
std::string CodePageToUtf8(const char* text);
// Converts UTF-8 to code page 936; characters without a GBK form become '?'.
std::string Utf8ToCodePage(const std::string& utf8);

// The layer's one encoding conversion (iconv): appends the conversion of `length` bytes of `text`
// to *out. An input sequence that does not convert, or one cut off at the end, is handed to
// `invalid` with its offset in the input: it appends what stands for it and returns how many
// bytes to skip, or 0 to give up. False when no converter exists for the pair or `invalid` gave up.
bool PlatformConvertEncoding(const char* to, const char* from, const char* text, size_t length,
                             std::string* out, const std::function<size_t(size_t, std::string*)>& invalid);
