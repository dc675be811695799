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

// Writes RGB rows top to bottom as a screenshot in strFolder under the first name of the
// second (ScreenshotFileName) that no file has yet: its path, or an empty string with
// *pstrError naming the path tried and why it failed.
std::string SaveScreenshot(const std::string& strFolder, const std::tm& when, int nSamples, int nWidth,
                           int nHeight, const std::vector<unsigned char>& rgb, std::string* pstrError);

// Why a capture cannot be written to strPath, or an empty string when the write can be tried:
// the path is a folder, its folder is missing or no folder, or it is a FIFO that no process
// reads (opening it to write would wait for a reader for ever).
std::string CaptureTargetProblem(const std::string& strPath);

// The capture's file, checked before the first frame is drawn so that a run which cannot
// succeed ends at once. A FIFO with a reader is held open for writing until Release, so the
// reader does not see the end of the stream before the picture comes.
class CaptureTarget {
public:
    CaptureTarget() = default;
    CaptureTarget(const CaptureTarget&) = delete;
    CaptureTarget& operator=(const CaptureTarget&) = delete;
    ~CaptureTarget() { Release(); }

    // False with *pstrError ("cannot write PATH: why") when the capture cannot be written.
    bool Check(const std::string& strPath, std::string* pstrError);
    void Release();

private:
    int m_fdHeld = -1;
};
