// Compiled drawing against drawing the same calls directly: the same pixels and the same GL
// state afterwards, for the cases the compiled form treats apart (corners without texture
// coordinates, objects without normals, skipped faces, empty groups, more corners than 16-bit
// indices hold, instances), and the viewer's model scene in a real window at every pixel format
// the screen offers, read back from the screen.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "app/Options.h"
#include "frame/MainFrame.h"
#include "model3ds/C3dsModel.h"
#include "platform/afxwin.h"
#include "platform/pixel_format.h"
#include "platform/platform_internal.h"
#include "platform/wingl.h"
#include "gl_window.h"
#include "scene_test_gl.h"
#include "scenes/Shapes.h"
#include "support/writer3ds.h"
#include "temp_workdir.h"

namespace {

// ---- pictures and state on the offscreen context ---------------------------------------------

// What drawing leaves behind that later drawing could see.
struct DrawState {
    float colour[4], normal[4], texCoord[4];
    GLint texture = 0, matrixMode = 0, frontFace = 0;
    GLint arrayBuffer = 0, elementBuffer = 0;
    bool texturing = false, vertexArray = false, normalArray = false, texCoordArray = false;
};

DrawState ReadState() {
    DrawState s{};
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetFloatv(GL_CURRENT_NORMAL, s.normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, s.texCoord);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    return s;
}

void ExpectSameState(const DrawState& a, const DrawState& b, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.colour[i], b.colour[i]) << what << ": current colour " << i;
        EXPECT_EQ(a.normal[i], b.normal[i]) << what << ": current normal " << i;
        EXPECT_EQ(a.texCoord[i], b.texCoord[i]) << what << ": current texture coordinate " << i;
    }
    EXPECT_EQ(a.texture, b.texture) << what;
    EXPECT_EQ(a.matrixMode, b.matrixMode) << what;
    EXPECT_EQ(a.frontFace, b.frontFace) << what;
    EXPECT_EQ(a.texturing, b.texturing) << what;
    EXPECT_EQ(b.arrayBuffer, 0) << what << ": the array buffer binding is restored";
    EXPECT_EQ(b.elementBuffer, 0) << what << ": the index buffer binding is restored";
    EXPECT_FALSE(b.vertexArray || b.normalArray || b.texCoordArray) << what << ": the arrays are off again";
}

// One lit, depth-tested frame of the model's objects, turned so that every side shows some
// shade; the objects are drawn by DrawObjects (not DrawPlaced), so the state they leave is seen.
// Every attribute is restored afterwards (colour material leaves the material's colours behind).
std::vector<unsigned char> Frame(C3dsModel& model, DrawState* state) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    scenetest::BeginLitFrame();
    glNormal3f(0.2f, 0.4f, 0.9f);
    glTexCoord2f(0.3f, 0.7f);
    glPushMatrix();
    glScalef(3, 3, 3);
    glRotatef(30, 1, 0, 0);
    glRotatef(40, 0, 1, 0);
    model.DrawObjects();
    glPopMatrix();
    *state = ReadState();
    const std::vector<unsigned char> picture = scenetest::Picture();
    glPopAttrib();
    return picture;
}

// A flat grid of n x n quads (two faces each) in the file's xy plane, side units across, with
// texture coordinates for the first texCoords vertices.
w3ds::Chunk GridObject(const std::string& name, int n, float side, int texCoords, const std::string& material,
                       const std::vector<uint32_t>& masks) {
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            // A gentle dome, so that the vertex normals differ across the grid.
            const float fx = static_cast<float>(x) / n - 0.5f, fy = static_cast<float>(y) / n - 0.5f;
            v.push_back(Vector3{fx * side, fy * side, (1 - 2 * (fx * fx + fy * fy)) * side / 4});
            uv.push_back(Vector2{2 * fx, 3 * fy});
        }
    std::vector<std::array<uint16_t, 3>> f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto at = [&](int xx, int yy) { return static_cast<uint16_t>(yy * (n + 1) + xx); };
            f.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            f.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    std::vector<uint16_t> all(f.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    uv.resize(static_cast<size_t>(std::min<int>(texCoords, static_cast<int>(uv.size()))));
    std::vector<w3ds::Chunk> mesh = {w3ds::VertexList(v), w3ds::FaceList(f, {w3ds::FaceMaterial(material, all)})};
    if (!uv.empty()) mesh.push_back(w3ds::TexCoords(uv));
    if (!masks.empty()) mesh.push_back(w3ds::SmoothingMasks(masks));
    return w3ds::Object(name, {w3ds::Mesh(mesh)});
}

struct CompiledCase {
    const char* name;
    std::function<bool(C3dsModel&)> make;
};

bool Load(C3dsModel& model, const w3ds::Bytes& file) { return w3ds::LoadBytes(model, file); }

const w3ds::Bytes& TexturedGridFile(int texCoords) {
    static std::vector<std::pair<int, w3ds::Bytes>> files;
    for (const auto& f : files)
        if (f.first == texCoords) return f.second;
    files.emplace_back(texCoords, w3ds::SceneFile({w3ds::Material({w3ds::MaterialName("T"), w3ds::TextureMap("t.bmp")}),
                                                   GridObject("grid", 8, 10, texCoords, "T", {})}));
    return files.back().second;
}

// The five-material box with a smoothing group per side, and a grid of more distinct corners
// (each face its own group) than 16-bit indices can number.
w3ds::Bytes ManyCornersFile() {
    std::vector<uint32_t> masks(2 * 190 * 190);
    for (size_t i = 0; i < masks.size(); ++i) masks[i] = 1u << (i % 3) | (i % 2 ? 0u : 8u << (i % 5));
    w3ds::BoxOptions box;
    box.sideMaterials = {"ORANGE", "CYAN", "", "ORANGE", "CYAN", "GREY"};
    box.sideMasks = {1, 2, 4, 8, 16, 0};
    return w3ds::SceneFile({w3ds::SimpleMaterial("ORANGE", 255, 102, 0), w3ds::SimpleMaterial("CYAN", 0, 255, 255),
                            w3ds::SimpleMaterial("GREY", 128, 128, 128), w3ds::BoxObject("box", box),
                            GridObject("many", 190, 12, 0, "CYAN", masks)});
}

// Vertex colours of two kinds: every third vertex green, the others orange.
void OrangeAndGreenCorners(Object3ds& o) {
    o.colors.assign(o.vertices.size(), VertexColor3ds{255, 128, 0, 255});
    for (size_t v = 0; v < o.colors.size(); v += 3) o.colors[v] = VertexColor3ds{0, 255, 64, 255};
}

struct DrawCompiledTest : scenetest::GLFixture {};

// For every case: the compiling frame and a replayed frame equal the direct frame pixel for
// pixel, and leave the same current colour, normal and texture coordinate, texture state and
// matrix mode, with the arrays and buffer bindings as they were.
TEST_F(DrawCompiledTest, CompiledFramesEqualDirectFramesAndLeaveTheSameState) {
    const GLuint texture = scenetest::FourColourTexture();
    const auto textured = [texture](int texCoords) {
        return [texture, texCoords](C3dsModel& m) {
            if (!Load(m, TexturedGridFile(texCoords))) return false;
            m.m_model.materials[0].texture = texture;
            return m.m_model.objects.size() == 1 && m.m_model.objects[0].hasTexture;
        };
    };
    const std::vector<CompiledCase> cases = {
        {"a textured grid with a texture coordinate per vertex", textured(81)},
        // Corners beyond the texture coordinates keep the one sent before them.
        {"a textured grid with texture coordinates for a third of its vertices", textured(27)},
        {"a textured grid without texture coordinates", textured(0)},
        {"a box per material and a grid of more corners than 16-bit indices number",
         [](C3dsModel& m) { return Load(m, ManyCornersFile()); }},
        {"an object without normals, drawn under the normal current before",
         [](C3dsModel& m) {
             if (!Load(m, ManyCornersFile())) return false;
             for (Object3ds& o : m.m_model.objects) o.normals.clear();
             for (Object3ds& o : m.m_model.objects) o.faceData.hasSmoothing = false;
             return true;
         }},
        {"vertex colours on every object, times their groups' material colours",
         [](C3dsModel& m) {
             if (!Load(m, ManyCornersFile())) return false;
             for (Object3ds& o : m.m_model.objects) {
                 o.colors.resize(o.vertices.size());
                 for (size_t v = 0; v < o.colors.size(); ++v)
                     o.colors[v] = VertexColor3ds{static_cast<uint8_t>(v * 37), static_cast<uint8_t>(v * 11),
                                                  static_cast<uint8_t>(255 - v * 5), 255};
             }
             return true;
         }},
        {"vertex colours under a texture",
         [textured](C3dsModel& m) {
             if (!textured(81)(m)) return false;
             OrangeAndGreenCorners(m.m_model.objects[0]);
             return true;
         }},
        {"a texture times its material's colour, some corners without texture coordinates",
         [textured](C3dsModel& m) {
             if (!textured(27)(m)) return false;
             Material3ds& material = m.m_model.materials[0];
             material.colorTimesTexture = true;
             material.color[0] = 255, material.color[1] = 128, material.color[2] = 64;
             return true;
         }},
        {"vertex colours under a texture times its material's colour",
         [textured](C3dsModel& m) {
             if (!textured(81)(m)) return false;
             Material3ds& material = m.m_model.materials[0];
             material.colorTimesTexture = true;
             material.color[0] = 64, material.color[1] = 200, material.color[2] = 255;
             OrangeAndGreenCorners(m.m_model.objects[0]);
             return true;
         }},
        {"faces naming missing vertices, an empty group, groups sharing corners",
         [](C3dsModel& m) {
             if (!Load(m, ManyCornersFile())) return false;
             Object3ds& box = m.m_model.objects[0];
             box.faces[1].vertexIndex[2] = box.VertexCount() + 5;
             box.faces[4].vertexIndex[0] = -1;
             FaceData3ds& data = m.m_model.objects[0].faceData;
             if (data.groups.size() < 2) return false;
             FaceGroup3ds empty;
             empty.materialIndex = 2;
             data.groups.insert(data.groups.begin() + 1, empty);
             data.groups.back().faces.push_back(data.groups[0].faces.front());
             return true;
         }},
    };
    std::vector<w3ds::Bytes> fixtureFiles;
    for (const auto& fixture : w3ds::SampleFixtures()) fixtureFiles.push_back(fixture.second);
    std::vector<std::string> fixtureNames;
    for (const auto& fixture : w3ds::SampleFixtures()) fixtureNames.push_back("fixture " + fixture.first);
    std::vector<CompiledCase> all = cases;
    for (size_t i = 0; i < fixtureFiles.size(); ++i) {
        const w3ds::Bytes& bytes = fixtureFiles[i];
        all.push_back({fixtureNames[i].c_str(), [&bytes, texture](C3dsModel& m) {
                           const bool ok = Load(m, bytes);
                           for (Material3ds& material : m.m_model.materials) material.texture = texture;
                           return ok;
                       }});
    }
    for (const CompiledCase& c : all) {
        SCOPED_TRACE(c.name);
        C3dsModel direct, compiled;
        ASSERT_TRUE(c.make(direct));
        ASSERT_TRUE(c.make(compiled));
        direct.m_bCompiledDrawing = false;
        DrawState want{}, got{};
        const std::vector<unsigned char> picture = Frame(direct, &want);
        EXPECT_TRUE(Frame(compiled, &got) == picture) << "the compiling frame differs";
        ExpectSameState(want, got, "compiling frame");
        EXPECT_TRUE(Frame(compiled, &got) == picture) << "a replayed frame differs";
        ExpectSameState(want, got, "replayed frame");
    }
    // The cases draw something, and differently: the pictures are not all one.
    C3dsModel some, other;
    ASSERT_TRUE(textured(81)(some));
    ASSERT_TRUE(textured(27)(other));
    DrawState ignored{};
    const std::vector<unsigned char> a = Frame(some, &ignored), b = Frame(other, &ignored);
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](unsigned char v) { return v > 0 && v < 255; }), 1000);
    EXPECT_FALSE(a == b) << "corners without texture coordinates show";
    glDeleteTextures(1, &texture);
}

// ---- the model scene in a real window --------------------------------------------------------

// A second connection that looks at the windows as the user's screen would.
Display* Viewer() {
    static Display* dpy = XOpenDisplay(nullptr);
    return dpy;
}

constexpr int kWindowWidth = 480, kWindowHeight = 360;

class SceneWindow : public CFrameWnd {
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        cs.x = 0;
        cs.y = 0;
        cs.cx = kWindowWidth;
        cs.cy = kWindowHeight;
        cs.style = WS_OVERLAPPEDWINDOW;
        cs.lpszClass = AfxRegisterWndClass(CS_OWNDC | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                           nullptr, nullptr);
        return TRUE;
    }
};

using gltest::DispatchAvailable;
using SceneWindowGL = gltest::GLWindow;

// A shown window with the format (0: ChoosePixelFormat's) and its context current.
SceneWindowGL OpenSceneWindow(int format) {
    SceneWindow* frame = new SceneWindow;
    if (!frame->Create(nullptr, "compiled drawing test")) return SceneWindowGL{};
    SceneWindowGL w = gltest::AttachContext(frame->m_hWnd, format);
    if (!w.rc) return w;
    frame->ShowWindow(SW_SHOW);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        XSync(Viewer(), False);
        DispatchAvailable();
        XWindowAttributes attrs{};
        BeginErrorTrap();
        const Status ok = XGetWindowAttributes(Viewer(), w.hwnd->xwin, &attrs);
        const int error = EndErrorTrap();
        if (ok && error == 0 && attrs.map_state == IsViewable) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        usleep(2000);
    }
    return w;
}

void CloseSceneWindow(SceneWindowGL& w) { gltest::CloseGLWindow(w); }

// The window's picture as the screen shows it after the frame's swap.
std::vector<unsigned long> ScreenPicture(const SceneWindowGL& w) {
    glFinish();
    XSync(PlatformDisplay(), False);
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(Viewer(), w.hwnd->xwin, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

// A dense ring of small faces (as a large model has) beside the five-material box and a mesh
// placed twice by keyframer nodes, one of them mirrored.
w3ds::Bytes SceneModel() {
    std::vector<Vector3> v;
    std::vector<std::array<uint16_t, 3>> f;
    const int rings = 90, sides = 60;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * M_PI * i / rings, b = 2 * M_PI * j / sides, r = 6 + 1.5 * std::cos(b);
            v.push_back(Vector3{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                                static_cast<float>(1.5 * std::sin(b))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const auto at = [&](int ii, int jj) { return static_cast<uint16_t>((ii % rings) * sides + jj % sides); };
            f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    std::vector<uint16_t> all(f.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    w3ds::BoxOptions box;
    box.half = 2;
    box.sideMaterials = {"ORANGE", "CYAN", "", "ORANGE", "CYAN", "GREY"};
    box.sideMasks = {1, 2, 4, 8, 16, 0};
    w3ds::NodeDesc left, right;
    left.name = right.name = "box";
    left.id = 0;
    right.id = 1;
    left.position = {-3, 0, 0};
    right.position = {3, 1, 0};
    right.scale = {-1, 1, 1};
    right.instance = "mirrored";
    w3ds::NodeDesc ringNode;
    ringNode.name = "ring";
    ringNode.id = 2;
    const w3ds::Chunk ring = w3ds::Object(
        "ring", {w3ds::Mesh({w3ds::VertexList(v), w3ds::FaceList(f, {w3ds::FaceMaterial("COPPER", all)}),
                             w3ds::SmoothingGroups(f.size())})});
    return w3ds::Serialize(w3ds::Primary(
        {w3ds::Version(3),
         w3ds::Editor({w3ds::SimpleMaterial("ORANGE", 255, 102, 0), w3ds::SimpleMaterial("CYAN", 0, 255, 255),
                       w3ds::SimpleMaterial("GREY", 128, 128, 128), w3ds::SimpleMaterial("COPPER", 200, 120, 60), ring,
                       w3ds::BoxObject("box", box)}),
         w3ds::Keyframer({w3ds::ObjectNode(ringNode), w3ds::ObjectNode(left), w3ds::ObjectNode(right)})}));
}

// The multisample formats wglChoosePixelFormatARB gives for 2, 4, 8 and 16 samples (each once),
// then 0 for the single-sample format ChoosePixelFormat gives.
std::vector<int> OfferedFormats() {
    std::vector<int> formats;
    SceneWindowGL probe = OpenSceneWindow(0);
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    for (int samples : {2, 4, 8, 16}) {
        const int attribs[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_ACCELERATION_ARB,
                               WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_DEPTH_BITS_ARB, 16,
                               WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples, 0, 0};
        const float fattribs[] = {0, 0};
        int found[8] = {0};
        UINT count = 0;
        if (probe.rc && choose && choose(probe.dc, attribs, fattribs, 8, found, &count) && count > 0 &&
            std::find(formats.begin(), formats.end(), found[0]) == formats.end())
            formats.push_back(found[0]);
    }
    CloseSceneWindow(probe);
    formats.push_back(0);
    return formats;
}

int AnswerModelScene(HWND, LPCSTR, LPCSTR caption, UINT) {
    return caption && std::strcmp(caption, "RederTest Selection") == 0 ? IDNO : IDOK;
}

// The viewer's model scene, drawn by its RenderFrame into a real window at every offered
// format (multisampled ones included), with the demo scene and with a generated one: the frame
// that compiles the model and a replayed frame show what the same frame drawn directly shows,
// pixel for pixel, on the screen.
TEST(DrawCompiledWindowTest, ModelSceneFramesEqualDirectFramesAtEveryOfferedFormat) {
    const std::vector<int> formats = OfferedFormats();
    ASSERT_GE(formats.size(), 2u) << "a multisample format and the single-sample one";
    TempWorkDir dir("draw_compiled_test");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(w3ds::WriteFile(dir.path() + "/ring.3ds", SceneModel()));
    struct Scene {
        std::string path;
        size_t objects;
    };
    const Scene scenes[] = {{dir.path() + "/ring.3ds", 2}, {std::string(VIEWER_DEMO_DIR) + "/3DS/SCENE.3ds", 0}};
    for (const Scene& scene : scenes)
        for (int format : formats) {
            SCOPED_TRACE(scene.path + ", pixel format " + std::to_string(format));
            SceneWindowGL w = OpenSceneWindow(format);
            ASSERT_NE(w.rc, nullptr);
            GLint samples = 0;
            glGetIntegerv(GL_SAMPLES, &samples);
            ResetShapeListCache();
            {
                ViewerOptions options;
                options.strModelPath = scene.path;
                CMainFrame frame;
                frame.m_pOptions = &options;
                frame.m_bModelScene = true;
                frame.m_nWidth = kWindowWidth;
                frame.m_nHeight = kWindowHeight;
                SetMessageBoxHook(AnswerModelScene);
                ASSERT_TRUE(frame.SetupGLState());
                SetMessageBoxHook(nullptr);
                ASSERT_NE(frame.m_pModel, nullptr);
                if (scene.objects) {
                    ASSERT_EQ(frame.m_pModel->m_model.objects.size(), scene.objects);
                }
                ASSERT_FALSE(frame.m_pModel->m_model.objects.empty());
                frame.m_hDC = w.dc;
                frame.m_bActive = TRUE;
                const auto shot = [&](bool compiled) {
                    frame.m_pModel->m_bCompiledDrawing = compiled;
                    frame.m_motion.nSpinFrame = 20;
                    frame.m_motion.fOrbitPhaseA = frame.m_motion.fOrbitPhaseB = 0.5f;
                    frame.RenderFrame();
                    return ScreenPicture(w);
                };
                const std::vector<unsigned long> compiling = shot(true), replayed = shot(true), direct = shot(false);
                ASSERT_EQ(direct.size(), static_cast<size_t>(kWindowWidth) * kWindowHeight);
                // The model shows: the picture differs from the room alone.
                std::vector<Object3ds> objects;
                objects.swap(frame.m_pModel->m_model.objects);
                const std::vector<unsigned long> room = shot(false);
                objects.swap(frame.m_pModel->m_model.objects);
                const auto changed = std::inner_product(room.begin(), room.end(), direct.begin(), size_t{0},
                                                        std::plus<size_t>(), std::not_equal_to<unsigned long>());
                EXPECT_GT(changed, 2000u) << "the model shows (" << samples << " samples)";
                EXPECT_TRUE(compiling == direct) << "the compiling frame differs (" << samples << " samples)";
                EXPECT_TRUE(replayed == direct) << "a replayed frame differs (" << samples << " samples)";
                frame.m_hDC = nullptr;  // the window's own; released with the window below
            }
            ResetShapeListCache();
            CloseSceneWindow(w);
        }
}

}  // namespace
