// The keyframer at frame 0 against lib3ds, the C 3DS library, as an oracle through its public
// API: the box of everything the nodes draw, as lib3ds evaluates the file at frame 0, equals the
// box of what the viewer draws, for files with hierarchies, pivots, rotations about any axis,
// scales, mesh frames (mirrored ones too) and instances.
#include <gtest/gtest.h>

#include <lib3ds/file.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

// lib3ds's box of the meshes its nodes place, in the file's axes; false when it cannot load.
bool Lib3dsBox(const Bytes& file, float lo[3], float hi[3]) {
    // The process id keeps test processes running at the same time apart; within one process each
    // case reuses the name, since the file is gone again before the next one is written.
    const std::string path = "/tmp/keyframer_oracle_" + std::to_string(getpid()) + ".3ds";
    if (!WriteFile(path, file)) return false;
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    // The file is removed before the result is checked, so a failed load leaves nothing behind in
    // /tmp either.
    std::remove(path.c_str());
    if (!f) return false;
    // The evaluation sets the node matrices for frame 0, and the box below is built from them, so
    // it has to come first.
    lib3ds_file_eval(f, 0);
    Lib3dsVector a, b;
    // The three flags take in meshes and leave out cameras and lights, which the viewer's drawn
    // box is not meant to contain.
    lib3ds_file_bounding_box_of_nodes(f, LIB3DS_TRUE, LIB3DS_FALSE, LIB3DS_FALSE, a, b);
    lib3ds_file_free(f);
    for (int k = 0; k < 3; ++k) {
        lo[k] = a[k];
        hi[k] = b[k];
    }
    return true;
}

// A node's parent number is a position in the nodes list, so the loop must keep the order:
// reordering the list would hang children on other parents.
Bytes FileWith(std::vector<Chunk> editor, std::vector<NodeDesc> nodes) {
    std::vector<Chunk> chunks;
    for (const NodeDesc& n : nodes) chunks.push_back(ObjectNode(n));
    return Serialize(Primary({Version(3), Editor(std::move(editor)), Keyframer(std::move(chunks))}));
}

// A null frame writes no mesh frame chunk at all. A given one is appended to the object's first
// child, so this relies on BoxObject putting the mesh there.
Chunk Cube(const std::string& name, float half, const std::array<float, 12>* frame = nullptr) {
    BoxOptions box;
    box.half = half;
    Chunk c = BoxObject(name, box);
    if (frame) c.children[0].children.push_back(MeshFrame(*frame));
    return c;
}

// Parent 0xFFFF marks a root. With the defaults a node only moves its mesh: no turn, unit scale,
// pivot at the origin. Angles are in radians.
NodeDesc Node(const std::string& name, uint16_t parent, Vector3 position, float angle = 0, Vector3 axis = {0, 0, 1},
              Vector3 scale = {1, 1, 1}, Vector3 pivot = {0, 0, 0}) {
    NodeDesc n;
    n.name = name;
    n.parent = parent;
    n.position = position;
    n.angle = angle;
    n.axis = axis;
    n.scale = scale;
    n.pivot = pivot;
    return n;
}

}  // namespace

TEST(KeyframerOracle, DrawnBoxMatchesLib3dsAtFrameZero) {
    const float kPi = 3.14159265f;
    // Each frame is three axis rows, then the origin. Here x goes to +y and y to -x, a quarter
    // turn about z, with the origin at (2, 3, 4). The two mirrored frames below have determinant
    // -1.
    const std::array<float, 12> turnedFrame{0, 1, 0, -1, 0, 0, 0, 0, 1, 2, 3, 4};
    const std::array<float, 12> movedFrame{1, 0, 0, 0, 1, 0, 0, 0, 1, 3, -2, 1};
    const std::array<float, 12> mirroredFrame{-1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 1, 0};
    const std::array<float, 12> mirroredTurnedFrame{0, -1, 0, -1, 0, 0, 0, 0, 1, -3, 2, 1};
    struct Case {
        const char* what;
        Bytes file;
    };
    // Parents count every node, header-only ones included: in the last case two of those take
    // positions 0 and 1, so parent 2 is the $$$DUMMY. No mesh has that name; it only places its
    // children.
    const Case cases[] = {
        {"two instances", FileWith({Cube("c", 1)}, {Node("c", 0xFFFF, {10, 0, 0}), Node("c", 0xFFFF, {-4, 2, 1})})},
        {"four instances under a turned hub",
         FileWith({Cube("c", 1)}, {Node("$$$DUMMY", 0xFFFF, {0, 0, 5}, 0.7f, {0, 0, 1}), Node("c", 0, {6, 0, 0}),
                                   Node("c", 0, {-6, 0, 0}), Node("c", 0, {0, 6, 0}), Node("c", 0, {0, -6, 0})})},
        {"hub and spokes with pivots, scales and rotations about any axis",
         FileWith({Cube("spoke", 1), Cube("other", 1, &turnedFrame)},
                  {Node("$$$DUMMY", 0xFFFF, {10, 0, 0}, -kPi / 2), Node("spoke", 0, {5, 0, 0}, 0, {0, 0, 1}, {2, 2, 2}, {1, 0, 0}),
                   Node("other", 0, {0, 0, 3}, 0.4f, {1, 1, 0}, {1, 1, 1}, {0.5f, 0, 0})})},
        {"a grandchild with its own turn and scale",
         FileWith({Cube("a", 0.5f), Cube("b", 2, &movedFrame)},
                  {Node("a", 0xFFFF, {1, 2, 3}, 1.1f, {0, 1, 0}), Node("b", 0, {0, 4, 0}, -0.3f, {1, 0, 0}, {1, 0.5f, 3}),
                   Node("a", 1, {2, 0, 0}, 2.0f, {0.2f, 0.3f, 0.9f}, {1.5f, 1.5f, 1.5f}, {0, 0.25f, 0})})},
        {"children and a grandchild under a pivoted, scaled parent",
         FileWith({Cube("c", 1), Cube("g", 0.5f)},
                  {Node("$$$DUMMY", 0xFFFF, {0, 0, 0}, 0.6f, {0, 0, 1}),
                   Node("c", 0, {4, 0, 0}, 0, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}), Node("c", 0, {-4, 1, 0}),
                   Node("g", 1, {0, 3, 0}), Node("g", 3, {2, 0, 0}, 0.3f, {1, 0, 0}, {1, 1, 1}, {0, 0.5f, 0})})},
        {"mirrored mesh frames, placed and turned",
         FileWith({Cube("m", 1, &mirroredFrame), Cube("n", 0.5f, &mirroredTurnedFrame)},
                  {Node("m", 0xFFFF, {4, 0, 0}, 0.5f, {0, 0, 1}), Node("n", 0xFFFF, {0, 3, 1}, -0.8f, {1, 0, 0}, {2, 1, 1})})},
        {"cameras and lights among object nodes without node ids",
         Serialize(Primary({Version(3), Editor({Cube("c", 1)}),
                            Keyframer({HeaderOnlyNode(0xB003), HeaderOnlyNode(0xB004),
                                       ObjectNode(Node("$$$DUMMY", 0xFFFF, {0, 0, 5}, 0.7f, {0, 0, 1})),
                                       ObjectNode(Node("c", 2, {6, 0, 0})), HeaderOnlyNode(0xB005),
                                       ObjectNode(Node("c", 2, {-6, 0, 0}, 0, {0, 0, 1}, {1, 1, 2}))})}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float lo[3], hi[3];
        // Fatal on failure, because lo and hi are unset when Lib3dsBox returns false.
        ASSERT_TRUE(Lib3dsBox(c.file, lo, hi));
        // A fresh model for each case, so nothing loaded earlier can widen the box.
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, c.file));
        Vector3 a, b;
        ASSERT_TRUE(model.DrawnBounds(a, b));
        // The viewer's (x, y, z) is the file's (x, z, -y): the file's box is (x, -z, y).
        const float ours[2][3] = {{a.x, -b.z, a.y}, {b.x, -a.z, b.y}};
        // Negating an axis swaps its ends, hence -b.z in the minimum: a viewer z range of -4 to 2
        // is a file y range of -2 to 4.
        for (int k = 0; k < 3; ++k) {
            // The tolerance is absolute, in file units, and leaves room for float rounding between
            // two separate evaluations. A mismatch is not fatal, so the remaining axes and cases
            // still report.
            EXPECT_NEAR(ours[0][k], lo[k], 1e-3f) << "min, axis " << k;
            EXPECT_NEAR(ours[1][k], hi[k], 1e-3f) << "max, axis " << k;
        }
    }
}
