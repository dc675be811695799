// Reading back the frame a window has drawn, resolved to one sample per pixel, and where
// screenshots go.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Reads the back buffer of the current context's window (the frame drawn and not yet swapped)
// as RGB rows top to bottom. A multisample buffer is resolved through a framebuffer blit into a
// single-sample one first, as the swap resolves it for the screen; reading the multisample
// buffer directly would skip that resolve on some drivers. False with *pstrError on failure.
bool ReadResolvedFrame(int nWidth, int nHeight, std::vector<unsigned char>* pRgb, std::string* pstrError);

// The folder for screenshots: $XDG_PICTURES_DIR when it names a directory, else ~/Pictures when
// it exists, else the working directory (".").
std::string ScreenshotFolder();

// The screenshot's file name for a local time and a sample count, e.g.
// "msaaviewer-2026-12-24-145301-4x.png"; nAttempt > 1 adds "-2", "-3", ... so that shots of the
// same second do not replace each other.
std::string ScreenshotFileName(const std::tm& when, int nSamples, int nAttempt);
