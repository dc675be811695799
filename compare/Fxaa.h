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
    // Draws the texture nTexture, a picture of nTexWidth x nTexHeight pixels, into the bound
    // draw framebuffer with its lower left corner at (nX, nY) of a framebuffer nFbWidth x
    // nFbHeight. Leaves the fixed-function state as it found it.
    void Draw(unsigned int nTexture, int nTexWidth, int nTexHeight, int nX, int nY, int nFbWidth, int nFbHeight);
    // Deletes the program (its context must be current).
    void Release();
    // Forgets the program without deleting it (its context is gone).
    void Abandon() { m_nProgram = 0; m_bTried = false; }

private:
    unsigned int m_nProgram = 0;
    int m_nImageLocation = -1;
    int m_nTexelLocation = -1;
    int m_nOriginLocation = -1;
    bool m_bTried = false;
    std::string m_strError;
};
