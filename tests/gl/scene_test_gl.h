// Shared pieces of the scene and drawing tests: an offscreen GL context with a plain orthographic
// view, and the GL feedback buffer parsed into primitives with their vertices in object space.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/offscreen_gl.h"
#include "scenes/Shapes.h"

namespace scenetest {

// Half extent of the orthographic view cube: object coordinates from -kExtent to kExtent map
// onto the 256 x 256 pbuffer and the full depth range, so nothing in the tests gets clipped.
constexpr float kExtent = 50.0f;
constexpr int kSize = 256;

// One vertex as feedback reports it, mapped back to object coordinates.
struct FeedbackVertex {
    float x, y, z;
    float r, g, b, a;
    float s, t;
};

// A primitive of the feedback buffer.
struct FeedbackPrimitive {
    GLenum kind;  // GL_POLYGON_TOKEN, GL_LINE_TOKEN (resets included) or GL_POINT_TOKEN
    std::vector<FeedbackVertex> vertices;
};

// Resets the context to the test view: viewport over the pbuffer, orthographic cube, identity
// modelview, no lighting, texturing or culling, white current colour.
inline void ResetView() {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kExtent, kExtent, -kExtent, kExtent, -kExtent, kExtent);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
}

// Starts a lit, depth-tested frame in the test view: cleared to black, one directional light,
// colour material on.
inline void BeginLitFrame() {
    ResetView();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    const float direction[4] = {0.3f, 0.5f, 1, 0};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
}

// A 2 x 2 RGBA texture of these texels (bottom row first), nearest filtering, left unbound.
inline GLuint TwoByTwoTexture(const unsigned char (&texels)[16]) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Red, blue, yellow and green texels.
inline GLuint FourColourTexture() {
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 0, 255, 0, 255};
    return TwoByTwoTexture(texels);
}

// The pbuffer's pixels (RGBA, bottom row first), once everything drawn has finished.
inline std::vector<unsigned char> Picture() {
    std::vector<unsigned char> pixels(static_cast<size_t>(kSize) * kSize * 4);
    glFinish();
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Runs draw in feedback mode (GL_4D_COLOR_TEXTURE) and returns what it drew, vertices in the
// coordinates of the test view (object coordinates when the modelview is the identity).
// NOTE: Mesa 22.3 (llvmpipe) crashes when a display list is called in feedback mode, and it
// reports each quad as two triangles. The sphere cache is therefore forgotten first, so that
// every sphere is compiled afresh (compile-and-execute works in feedback mode).
inline std::vector<FeedbackPrimitive> Feedback(const std::function<void()>& draw) {
    ResetShapeListCache();
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";
    std::vector<FeedbackPrimitive> out;
    auto readVertex = [&](GLint& i) {
        FeedbackVertex v;
        float wx = buffer[i], wy = buffer[i + 1], wz = buffer[i + 2];
        v.x = (wx / (kSize / 2.0f) - 1.0f) * kExtent;
        v.y = (wy / (kSize / 2.0f) - 1.0f) * kExtent;
        v.z = -(wz * 2.0f - 1.0f) * kExtent;
        v.r = buffer[i + 4];
        v.g = buffer[i + 5];
        v.b = buffer[i + 6];
        v.a = buffer[i + 7];
        v.s = buffer[i + 8];
        v.t = buffer[i + 9];
        i += 12;
        return v;
    };
    for (GLint i = 0; i < n;) {
        GLenum token = static_cast<GLenum>(buffer[i++]);
        FeedbackPrimitive p;
        p.kind = token;
        if (token == GL_POLYGON_TOKEN) {
            int count = static_cast<int>(buffer[i++]);
            for (int k = 0; k < count; ++k) p.vertices.push_back(readVertex(i));
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = GL_LINE_TOKEN;
            p.vertices.push_back(readVertex(i));
            p.vertices.push_back(readVertex(i));
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            p.vertices.push_back(readVertex(i));
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        } else {
            ADD_FAILURE() << "unknown feedback token " << token;
            break;
        }
        out.push_back(p);
    }
    return out;
}

// Number of primitives of a kind.
inline int CountOf(const std::vector<FeedbackPrimitive>& prims, GLenum kind) {
    int n = 0;
    for (const FeedbackPrimitive& p : prims) n += (p.kind == kind) ? 1 : 0;
    return n;
}

// The distinct vertices of some primitives in order of first appearance (a quad's four corners
// from its two triangles).
inline std::vector<FeedbackVertex> Corners(const std::vector<FeedbackPrimitive>& prims) {
    std::vector<FeedbackVertex> out;
    for (const FeedbackPrimitive& p : prims) {
        for (const FeedbackVertex& v : p.vertices) {
            bool seen = false;
            for (const FeedbackVertex& o : out) {
                float d = std::fabs(o.x - v.x) + std::fabs(o.y - v.y) + std::fabs(o.z - v.z) +
                          std::fabs(o.s - v.s) + std::fabs(o.t - v.t) + std::fabs(o.r - v.r) +
                          std::fabs(o.g - v.g) + std::fabs(o.b - v.b);
                if (d < 1e-3f) seen = true;
            }
            if (!seen) out.push_back(v);
        }
    }
    return out;
}

// The corner with these texture coordinates; fails the test when there is none.
inline FeedbackVertex CornerWithTex(const std::vector<FeedbackVertex>& corners, float s, float t) {
    for (const FeedbackVertex& v : corners) {
        if (std::fabs(v.s - s) < 1e-5f && std::fabs(v.t - t) < 1e-5f) return v;
    }
    ADD_FAILURE() << "no corner with texture coordinates " << s << "," << t;
    return FeedbackVertex{};
}

// The sum of the primitives' face normals by their winding (counter-clockwise is front).
inline void WindingNormal(const std::vector<FeedbackPrimitive>& prims, float n[3]) {
    n[0] = n[1] = n[2] = 0;
    for (const FeedbackPrimitive& p : prims) {
        if (p.vertices.size() < 3) continue;
        const FeedbackVertex& a = p.vertices[0];
        const FeedbackVertex& b = p.vertices[1];
        const FeedbackVertex& c = p.vertices[2];
        float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        n[0] += uy * vz - uz * vy;
        n[1] += uz * vx - ux * vz;
        n[2] += ux * vy - uy * vx;
    }
}

// Pixels of the pbuffer that are not black.
inline int LitPixels() {
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glFinish();
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int n = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
        if (rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 30) ++n;
    }
    return n;
}

// The colour at a pixel of the pbuffer, 0..255 per channel.
struct Pixel {
    int r, g, b;
};
inline Pixel ReadPixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2]};
}

// Fixture: a current offscreen context, reset to the test view before each test.
struct GLFixture : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(CreateOffscreenGLContext()) << "needs DISPLAY with GLX"; }
    void SetUp() override {
        ASSERT_TRUE(CreateOffscreenGLContext());
        ResetView();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

}  // namespace scenetest
