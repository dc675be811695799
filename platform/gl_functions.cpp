// The per-context table of GL entry points and the version parser.
#include "gl_functions.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "wingl.h"

// Reads the version and extension strings of the current rendering context and resolves the
// matching GL entry points into a table kept for that context. CurrentGLFunctions is the way in:
// it finds the context's table or has LoadTable fill one, which parses the version first because
// each later group of functions is gated on it. Lookups go through wglGetProcAddress, so the
// context must be current while its table is filled. The tables and a one-entry cache of the last
// one used are shared by all callers.
bool ParseGLVersion(const char* pszVersion, int* pnMajor, int* pnMinor) {
    *pnMajor = 0;
    *pnMinor = 0;
    if (!pszVersion) return false;
    const char* p = pszVersion;
    static const char kEsPrefix[] = "OpenGL ES ";
    // sizeof counts the terminating zero, hence the minus 1: ten characters are compared and
    // skipped.
    if (std::strncmp(p, kEsPrefix, sizeof kEsPrefix - 1) == 0) p += sizeof kEsPrefix - 1;
    // Digits, a dot, digits; each number kept small so that nothing overflows.
    auto readNumber = [&p](int* pn) {
        if (*p < '0' || *p > '9') return false;
        int n = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits past the limit are consumed but not added, so n never exceeds 999999:
            // "1234567" gives 123456.
            if (n < 100000) n = n * 10 + (*p - '0');
            ++p;
        }
        *pn = n;
        return true;
    };
    // Parsed into locals so that a failure halfway, as in "4.x", leaves the caller with 0.0 and
    // not 4.0.
    int nMajor = 0, nMinor = 0;
    if (!readNumber(&nMajor) || *p != '.') return false;
    ++p;
    if (!readNumber(&nMinor)) return false;
    *pnMajor = nMajor;
    *pnMinor = nMinor;
    return true;
}

namespace {

// T is deduced from the table member, so each lookup is cast to that member's own type. A failed
// lookup stores null.
template <typename T>
void Take(T* pfn, const char* pszName) {
    *pfn = reinterpret_cast<T>(wglGetProcAddress(pszName));
}

// Fills the table from the current context.
void LoadTable(GLFunctions* gl) {
    // Set even if the version cannot be parsed; the version is then 0.0 and only extension checks
    // can enable a group.
    gl->bLoaded = true;
    ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), &gl->nMajor, &gl->nMinor);
    // Core profile contexts return null here; has() then answers false and the version alone
    // decides.
    const char* pszExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    auto has = [pszExtensions](const char* pszName) {
        return pszExtensions && ExtensionListHasWord(pszExtensions, pszName);
    };

    const bool bBuffers15 = gl->AtLeast(1, 5);
    // A 1.4 context with the extension gets names such as glGenBuffersARB. The 1.2 minimum is
    // there for glDrawRangeElements, which is core since 1.2 and takes no suffix.
    if (bBuffers15 || (gl->AtLeast(1, 2) && has("GL_ARB_vertex_buffer_object"))) {
        const std::string suffix = bBuffers15 ? "" : "ARB";
        Take(&gl->genBuffers, ("glGenBuffers" + suffix).c_str());
        Take(&gl->deleteBuffers, ("glDeleteBuffers" + suffix).c_str());
        Take(&gl->bindBuffer, ("glBindBuffer" + suffix).c_str());
        Take(&gl->bufferData, ("glBufferData" + suffix).c_str());
        Take(&gl->drawRangeElements, "glDrawRangeElements");
        // GLX may return a non-null address for a function the context lacks, so a group needs
        // both the gate above and every pointer.
        gl->bBufferObjects = gl->genBuffers && gl->deleteBuffers && gl->bindBuffer && gl->bufferData &&
                             gl->drawRangeElements;
    }

    // This extension uses the core names, so both routes load the same strings.
    if (gl->AtLeast(3, 0) || has("GL_ARB_framebuffer_object")) {
        Take(&gl->genFramebuffers, "glGenFramebuffers");
        Take(&gl->deleteFramebuffers, "glDeleteFramebuffers");
        Take(&gl->bindFramebuffer, "glBindFramebuffer");
        Take(&gl->genRenderbuffers, "glGenRenderbuffers");
        Take(&gl->deleteRenderbuffers, "glDeleteRenderbuffers");
        Take(&gl->bindRenderbuffer, "glBindRenderbuffer");
        Take(&gl->renderbufferStorage, "glRenderbufferStorage");
        Take(&gl->renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Take(&gl->getRenderbufferParameteriv, "glGetRenderbufferParameteriv");
        Take(&gl->framebufferRenderbuffer, "glFramebufferRenderbuffer");
        Take(&gl->framebufferTexture2D, "glFramebufferTexture2D");
        Take(&gl->checkFramebufferStatus, "glCheckFramebufferStatus");
        Take(&gl->blitFramebuffer, "glBlitFramebuffer");
        gl->bFramebufferObjects = gl->genFramebuffers && gl->deleteFramebuffers && gl->bindFramebuffer &&
                                  gl->genRenderbuffers && gl->deleteRenderbuffers && gl->bindRenderbuffer &&
                                  gl->renderbufferStorage && gl->renderbufferStorageMultisample &&
                                  gl->getRenderbufferParameteriv && gl->framebufferRenderbuffer &&
                                  gl->framebufferTexture2D && gl->checkFramebufferStatus &&
                                  gl->blitFramebuffer;
    }

    if (gl->AtLeast(4, 2) || has("GL_ARB_internalformat_query")) {
        Take(&gl->getInternalformativ, "glGetInternalformativ");
        gl->bInternalformatQuery = gl->getInternalformativ != nullptr;
    }

    // No flag goes with this one; the pointer being non-null is the test.
    if (gl->AtLeast(3, 2) || has("GL_ARB_texture_multisample")) Take(&gl->getMultisamplefv, "glGetMultisamplefv");

    if (gl->AtLeast(4, 0)) {
        Take(&gl->minSampleShading, "glMinSampleShading");
    } else if (has("GL_ARB_sample_shading")) {
        Take(&gl->minSampleShading, "glMinSampleShadingARB");
    }
    // Stays false when neither branch ran, since the pointer starts null.
    gl->bSampleShading = gl->minSampleShading != nullptr;

    if (gl->AtLeast(2, 0)) {
        Take(&gl->createShader, "glCreateShader");
        Take(&gl->deleteShader, "glDeleteShader");
        Take(&gl->shaderSource, "glShaderSource");
        Take(&gl->compileShader, "glCompileShader");
        Take(&gl->getShaderiv, "glGetShaderiv");
        Take(&gl->getShaderInfoLog, "glGetShaderInfoLog");
        Take(&gl->createProgram, "glCreateProgram");
        Take(&gl->deleteProgram, "glDeleteProgram");
        Take(&gl->attachShader, "glAttachShader");
        Take(&gl->linkProgram, "glLinkProgram");
        Take(&gl->getProgramiv, "glGetProgramiv");
        Take(&gl->getProgramInfoLog, "glGetProgramInfoLog");
        Take(&gl->useProgram, "glUseProgram");
        Take(&gl->getUniformLocation, "glGetUniformLocation");
        Take(&gl->uniform1i, "glUniform1i");
        Take(&gl->uniform2f, "glUniform2f");
        gl->bShaders = gl->createShader && gl->deleteShader && gl->shaderSource && gl->compileShader &&
                       gl->getShaderiv && gl->getShaderInfoLog && gl->createProgram && gl->deleteProgram &&
                       gl->attachShader && gl->linkProgram && gl->getProgramiv && gl->getProgramInfoLog &&
                       gl->useProgram && gl->getUniformLocation && gl->uniform1i && gl->uniform2f;
    }
}

// lastContext and lastTable are set together; lastTable points into a table owned by byContext.
struct FunctionTables {
    std::unordered_map<HGLRC, std::unique_ptr<GLFunctions>> byContext;
    HGLRC lastContext = nullptr;
    const GLFunctions* lastTable = nullptr;
};

// Allocated once and never destroyed, so references to tables stay valid during static destruction
// too.
FunctionTables& Tables() {
    static FunctionTables* tables = new FunctionTables;
    return *tables;
}

}  // namespace

const GLFunctions& CurrentGLFunctions() {
    static const GLFunctions kNone;
    HGLRC hglrc = wglGetCurrentContext();
    if (!hglrc) return kNone;
    FunctionTables& tables = Tables();
    // hglrc is non-null here, so the initial null lastContext cannot match and lastTable is set
    // whenever it is dereferenced.
    if (hglrc == tables.lastContext) return *tables.lastTable;
    // Inserts an empty slot for a context not seen before, which the next test detects.
    std::unique_ptr<GLFunctions>& slot = tables.byContext[hglrc];
    if (!slot) {
        slot.reset(new GLFunctions);
        LoadTable(slot.get());
    }
    tables.lastContext = hglrc;
    tables.lastTable = slot.get();
    return *slot;
}
