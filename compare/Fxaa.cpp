// The FXAA program and its full-rectangle draw.
#include "compare/Fxaa.h"

#include <GL/gl.h>

#include <vector>

#include "platform/gl_functions.h"

namespace {

// Smooths the contrast edges of a finished picture by drawing it as one rectangle through a GLSL
// program. Prepare builds that program and keeps either its name or the error text, so later calls
// answer from the stored result. Draw needs a successful Prepare first and draws nothing without
// one. The vertex stage passes positions through unchanged, so Draw computes clip coordinates
// itself and the matrix stacks play no part. Release and Abandon both forget the outcome, after
// which Prepare builds again.
const char kVertexShader[] =
    "#version 120\n"
    "void main() { gl_Position = gl_Vertex; }\n";

// Each pixel is compared with its four diagonal neighbours by luminance. Where the contrast is
// low (flat colour, smooth gradients) the pixel stays as it is. Elsewhere the edge's direction
// is the luminance gradient turned by a quarter; the picture is sampled along it at two short
// and two long distances, and the long blend is taken unless it leaves the neighbourhood's
// luminance range (then it crossed another edge and the short blend is taken).
const char kFragmentShader[] =
    "#version 120\n"
    "uniform sampler2D uImage;\n"
    "uniform vec2 uTexel;\n"
    "uniform vec2 uOrigin;\n"
    "float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
    "vec3 At(vec2 p) { return texture2D(uImage, p).rgb; }\n"
    "void main() {\n"
    "  vec2 p = (gl_FragCoord.xy - uOrigin) * uTexel;\n"
    "  vec3 rgbM = At(p);\n"
    "  float lM = Luma(rgbM);\n"
    "  float lNW = Luma(At(p + vec2(-1.0, 1.0) * uTexel));\n"
    "  float lNE = Luma(At(p + vec2(1.0, 1.0) * uTexel));\n"
    "  float lSW = Luma(At(p + vec2(-1.0, -1.0) * uTexel));\n"
    "  float lSE = Luma(At(p + vec2(1.0, -1.0) * uTexel));\n"
    "  float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));\n"
    "  float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));\n"
    "  if (lMax - lMin < max(0.0312, lMax * 0.125)) { gl_FragColor = vec4(rgbM, 1.0); return; }\n"
    "  vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));\n"
    "  float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);\n"
    "  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);\n"
    "  dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;\n"
    "  vec3 rgbA = 0.5 * (At(p + dir * (1.0 / 3.0 - 0.5)) + At(p + dir * (2.0 / 3.0 - 0.5)));\n"
    "  vec3 rgbB = rgbA * 0.5 + 0.25 * (At(p - dir * 0.5) + At(p + dir * 0.5));\n"
    "  float lB = Luma(rgbB);\n"
    "  gl_FragColor = vec4((lB < lMin || lB > lMax) ? rgbA : rgbB, 1.0);\n"
    "}\n";

// Returns the shader's name, which the caller must delete, or 0 with the driver's log in
// *pstrError. A failed shader is deleted here, so 0 leaves nothing to free.
unsigned int Compile(const GLFunctions& gl, GLenum type, const char* pszSource, std::string* pstrError) {
    GLuint shader = gl.createShader(type);
    gl.shaderSource(shader, 1, &pszSource, nullptr);
    gl.compileShader(shader);
    GLint ok = 0;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.getShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        *pstrError = std::string("the antialiasing shader does not compile: ") + log;
        gl.deleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

FxaaPass::~FxaaPass() {
    if (CurrentGLFunctions().bShaders) Release();
}

void FxaaPass::Release() {
    const GLFunctions& gl = CurrentGLFunctions();
    if (m_nProgram && gl.bShaders) gl.deleteProgram(m_nProgram);
    Abandon();
}

// Three states: built (true at once), tried and failed (the stored error again), and not tried
// yet.
bool FxaaPass::Prepare(std::string* pstrError) {
    if (m_nProgram) return true;
    if (m_bTried) {
        *pstrError = m_strError;
        return false;
    }
    // Set before the first way out, so a failure of any kind is remembered and a caller asking
    // every frame does not compile every frame.
    m_bTried = true;
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.bShaders) {
        m_strError = "the driver has no GLSL programs";
        *pstrError = m_strError;
        return false;
    }
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, kVertexShader, &m_strError);
    // The fragment stage is compiled only after the vertex stage succeeded, so m_strError keeps
    // the first failure and only vs can be left to delete below.
    GLuint fs = vs ? Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader, &m_strError) : 0;
    if (!vs || !fs) {
        if (vs) gl.deleteShader(vs);
        *pstrError = m_strError;
        return false;
    }
    GLuint program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    // Attached shaders are only marked for deletion here; they go when the program itself is
    // deleted.
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    GLint ok = 0;
    gl.getProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.getProgramInfoLog(program, sizeof log - 1, nullptr, log);
        m_strError = std::string("the antialiasing shader does not link: ") + log;
        gl.deleteProgram(program);
        *pstrError = m_strError;
        return false;
    }
    // Stored only after a successful link, so a nonzero m_nProgram is proof enough for Draw.
    m_nProgram = program;
    m_nImageLocation = gl.getUniformLocation(program, "uImage");
    m_nTexelLocation = gl.getUniformLocation(program, "uTexel");
    m_nOriginLocation = gl.getUniformLocation(program, "uOrigin");
    return true;
}

void FxaaPass::Draw(unsigned int nTexture, int nTexWidth, int nTexHeight, int nX, int nY, int nFbWidth,
                    int nFbHeight) {
    const GLFunctions& gl = CurrentGLFunctions();
    if (!m_nProgram || nTexWidth <= 0 || nTexHeight <= 0 || nFbWidth <= 0 || nFbHeight <= 0) return;
    // Covers the enables, texture binding, viewport and depth state changed below; the current
    // program is not part of the attribute stack and is reset by hand at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glViewport(0, 0, nFbWidth, nFbHeight);
    glBindTexture(GL_TEXTURE_2D, nTexture);
    gl.useProgram(m_nProgram);
    // The sampler reads texture unit 0, while the bind above goes to the active unit, so unit 0
    // must be the active one.
    gl.uniform1i(m_nImageLocation, 0);
    gl.uniform2f(m_nTexelLocation, 1.0f / static_cast<float>(nTexWidth), 1.0f / static_cast<float>(nTexHeight));
    // Fragment coordinates count from the framebuffer's corner. For a 400 wide picture at nX 400
    // the first pixel centre is 400.5, giving (400.5 - 400) / 400, the centre of the first texel.
    gl.uniform2f(m_nOriginLocation, static_cast<float>(nX), static_cast<float>(nY));
    // The rectangle in normalised device coordinates of a viewport over the whole framebuffer.
    const float x0 = 2.0f * static_cast<float>(nX) / static_cast<float>(nFbWidth) - 1.0f;
    // With nX 400, nTexWidth 400 and nFbWidth 800, x0 is 0 and x1 is 1: the right half.
    const float x1 = 2.0f * static_cast<float>(nX + nTexWidth) / static_cast<float>(nFbWidth) - 1.0f;
    const float y0 = 2.0f * static_cast<float>(nY) / static_cast<float>(nFbHeight) - 1.0f;
    const float y1 = 2.0f * static_cast<float>(nY + nTexHeight) / static_cast<float>(nFbHeight) - 1.0f;
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    gl.useProgram(0);
    glPopAttrib();
}
