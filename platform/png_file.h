// PNG files of 8-bit RGB pictures (libpng): screenshots and captures are written with it, and
// the comparison tool reads captures back; the icon's pictures are written as RGBA.
#pragma once

#include <string>
#include <vector>

// Writes width x height RGB pixels (rows top to bottom, 3 bytes each) to path. With bExclusive
// an existing file is never replaced: the call fails and sets *pbExisted (when given). On
// failure no file is left at path (a device it names stays) and *pstrError says why.
bool WritePngFile(const std::string& path, int nWidth, int nHeight, const std::vector<unsigned char>& rgb,
                  bool bExclusive, std::string* pstrError, bool* pbExisted = nullptr);

// Writes width x height RGBA pixels (rows top to bottom, 4 bytes each, alpha not premultiplied)
// to path, replacing any file there; otherwise as WritePngFile.
bool WriteRgbaPngFile(const std::string& path, int nWidth, int nHeight, const std::vector<unsigned char>& rgba,
                      std::string* pstrError);

// Reads a PNG file as RGB pixels (any PNG colour type and depth is converted; alpha is dropped).
// Pictures wider or taller than 16384 pixels are refused.
bool ReadPngFile(const std::string& path, int* pnWidth, int* pnHeight, std::vector<unsigned char>* pRgb,
                 std::string* pstrError);
