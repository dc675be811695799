// The fast approximate antialiasing pass: a fragment shader that finds the contrast edges of a
// finished picture by their luminance and blends along them, leaving flat areas as they are.
#pragma once

#include <string>

class FxaaPass {
public:
    FxaaPass() = default;
    ~FxaaPass();
    FxaaPass(const FxaaPass&) = delete;
    FxaaPass& operator=(const FxaaPass&) = delete;

    // Compiles and links the program in the current context (once); false with *pstrError when
    // the context has no GLSL or the program does not build.
    bool Prepare(std::string* pstrError);
    // Draws the rectangle (nX, nY, nWidth, nHeight) of the bound draw framebuffer from the same
    // rectangle of the texture nTexture, a picture of nTexWidth x nTexHeight pixels. Leaves the
    // fixed-function state as it found it.
    void Draw(unsigned int nTexture, int nTexWidth, int nTexHeight, int nX, int nY, int nWidth, int nHeight);
    // Deletes the program (its context must be current).
    void Release();
    // Forgets the program without deleting it (its context is gone).
    void Abandon() { m_nProgram = 0; m_bTried = false; }

private:
    unsigned int m_nProgram = 0;
    int m_nImageLocation = -1;
    int m_nTexelLocation = -1;
    bool m_bTried = false;
    std::string m_strError;
};
