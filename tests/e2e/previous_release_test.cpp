// A model of single-material objects without keyframer data looks exactly as the previous
// release drew it: its own captures of the demo model it shipped, at one sample and at four,
// against this build's captures of the same frames.
#include "e2e_common.h"
#include "run_program.h"

#include <GL/glx.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDataDir = std::string(E2E_DATA_DIR) + "/previous-release";

// GL_RENDERER and GL_VERSION of a context on the test's display, one per line; empty when no
// GLX context can be made.
std::string RendererOf(Display* dpy) {
    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), configAttributes, &count);
    if (!configs || count == 0) return "";
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    GLXPbuffer pbuffer = glXCreatePbuffer(dpy, configs[0], pbufferAttributes);
    GLXContext context = glXCreateNewContext(dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    std::string text;
    if (context && glXMakeContextCurrent(dpy, pbuffer, pbuffer, context)) {
        const GLubyte* renderer = glGetString(GL_RENDERER);
        const GLubyte* version = glGetString(GL_VERSION);
        if (renderer && version)
            text = std::string(reinterpret_cast<const char*>(renderer)) + "\n" + reinterpret_cast<const char*>(version) + "\n";
        glXMakeContextCurrent(dpy, None, None, nullptr);
    }
    if (context) glXDestroyContext(dpy, context);
    glXDestroyPbuffer(dpy, pbuffer);
    return text;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PreviousRelease : public ViewerTest {};

TEST_F(PreviousRelease, SingleMaterialModelLooksTheSame) {
    const std::string renderer = RendererOf(x.Dpy());
    const std::string recorded = FileText(kDataDir + "/renderer.txt");
    ASSERT_FALSE(recorded.empty()) << "no " << kDataDir << "/renderer.txt";
    if (renderer != recorded)
        GTEST_SKIP() << "the pictures were taken on " << recorded << "this display renders with " << renderer;

    ScratchDir dir("msaaviewer-previous");
    std::error_code ec;
    fs::copy(kDataDir + "/3DS", dir / "3DS", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    struct Case {
        int samples, frames;
    };
    for (const Case c : {Case{0, 40}, Case{4, 97}}) {
        const std::string name = "demo-s" + std::to_string(c.samples) + "-f" + std::to_string(c.frames) + ".png";
        const Image before = LoadPng(kDataDir + "/" + name);
        ASSERT_FALSE(before.Empty()) << "no picture " << name;
        const RunResult r = RunToEnd(VIEWER_BINARY,
                                     {"--samples", std::to_string(c.samples), "--frames", std::to_string(c.frames),
                                      "--capture", dir / name, "3DS/SCENE.3ds"},
                                     dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image now = LoadPng(dir / name);
        ASSERT_FALSE(now.Empty()) << r.out << r.err;
        EXPECT_EQ(DifferingPixels(now, before), 0) << name << ": pixels that differ from the previous release";
        if (HasFailure()) Shot(now, name.substr(0, name.size() - 4));
    }
}

}  // namespace
}  // namespace e2e
