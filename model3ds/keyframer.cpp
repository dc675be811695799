// Instances and hierarchy from the keyframer at frame 0: each object node's matrix is its
// parent's times T(position) R(rotation) S(scale); a node naming a mesh draws it with that matrix
// times T(-pivot) times the inverse of the mesh's own frame, applied to the stored vertices in the
// file's axes. The pivot moves the node's own mesh only: children inherit the matrix without it. Nodes are taken in file order and a parent must be an earlier node, so the walk
// is one pass with no recursion and no cycle.
#include <cmath>
#include <string>
#include <unordered_map>

#include "model3ds/C3dsModel.h"
#include "platform/afxwin.h"

namespace {

const char kFaceLimitWarning[] =
    "This 3DS file draws more than 16 million faces per frame; the other instances are skipped";
const char kDummyName[] = "$$$DUMMY";

// A 4 x 4 matrix, row-major, acting on column vectors.
struct Mat4 {
    double m[4][4];
};

Mat4 Identity() {
    Mat4 r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
    return r;
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat4 Translation(double x, double y, double z) {
    Mat4 r = Identity();
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

Mat4 Scaling(double x, double y, double z) {
    Mat4 r = Identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// A turn by angle (radians, right-handed) about the axis; no turn about a zero axis.
Mat4 Rotation(double angle, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0)) return Identity();
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    Mat4 r = Identity();
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y - s * z;
    r.m[0][2] = t * x * z + s * y;
    r.m[1][0] = t * x * y + s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z - s * x;
    r.m[2][0] = t * x * z - s * y;
    r.m[2][1] = t * y * z + s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

double Determinant3(const Mat4& a) {
    return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
           a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
           a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}

bool IsFinite(const Mat4& a) {
    for (const auto& row : a.m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// True when every entry is a finite value a float can hold.
bool FitsFloats(const Mat4& a) {
    for (const auto& row : a.m)
        for (double v : row)
            if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    return true;
}

// The inverse of an affine matrix; false when it is singular or not finite.
bool InverseAffine(const Mat4& a, Mat4* out) {
    const double det = Determinant3(a);
    if (!std::isfinite(det) || det == 0.0) return false;
    Mat4 r = Identity();
    r.m[0][0] = (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) / det;
    r.m[0][1] = (a.m[0][2] * a.m[2][1] - a.m[0][1] * a.m[2][2]) / det;
    r.m[0][2] = (a.m[0][1] * a.m[1][2] - a.m[0][2] * a.m[1][1]) / det;
    r.m[1][0] = (a.m[1][2] * a.m[2][0] - a.m[1][0] * a.m[2][2]) / det;
    r.m[1][1] = (a.m[0][0] * a.m[2][2] - a.m[0][2] * a.m[2][0]) / det;
    r.m[1][2] = (a.m[0][2] * a.m[1][0] - a.m[0][0] * a.m[1][2]) / det;
    r.m[2][0] = (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]) / det;
    r.m[2][1] = (a.m[0][1] * a.m[2][0] - a.m[0][0] * a.m[2][1]) / det;
    r.m[2][2] = (a.m[0][0] * a.m[1][1] - a.m[0][1] * a.m[1][0]) / det;
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * a.m[0][3] + r.m[i][1] * a.m[1][3] + r.m[i][2] * a.m[2][3]);
    *out = r;
    return IsFinite(r);
}

// The node's own matrix at frame 0, the one its children inherit (without the pivot).
Mat4 LocalMatrix(const Node3ds& n) {
    // 3D Studio turns by the negated angle about the axis.
    return Multiply(Multiply(Translation(n.position[0], n.position[1], n.position[2]),
                             Rotation(-n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3])),
                    Scaling(n.scale[0], n.scale[1], n.scale[2]));
}

// The matrix that places the node's own mesh: the node's matrix with its pivot taken off.
Mat4 MeshMatrix(const Mat4& nodeMatrix, const Node3ds& n) {
    return Multiply(nodeMatrix, Translation(-n.pivot[0], -n.pivot[1], -n.pivot[2]));
}

// The mesh's own frame as a matrix: its axes are the columns, its origin the translation.
Mat4 FrameMatrix(const MeshFrame3ds& f) {
    Mat4 r = Identity();
    for (int axis = 0; axis < 4; ++axis)
        for (int k = 0; k < 3; ++k) r.m[k][axis] = f.axes[axis * 3 + k];
    return r;
}

// The matrix in the system's axes: the vertices are stored as (x, z, -y) of the file's.
Mat4 ToSystemAxes(const Mat4& fileMatrix) {
    Mat4 swap{};  // file -> system
    swap.m[0][0] = 1;
    swap.m[1][2] = 1;
    swap.m[2][1] = -1;
    swap.m[3][3] = 1;
    Mat4 back{};  // system -> file
    back.m[0][0] = 1;
    back.m[2][1] = 1;
    back.m[1][2] = -1;
    back.m[3][3] = 1;
    return Multiply(Multiply(swap, fileMatrix), back);
}

// True when the matrix moves no vertex by more than rounding would (the ordinary file whose node
// rebuilds the mesh's own frame): such an instance is drawn as the mesh's vertices are.
bool NearIdentity(const Mat4& a, double reach) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a.m[i][j] - (i == j ? 1.0 : 0.0)) > 1e-6) return false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.m[i][3]) > 1e-6 * std::fmax(1.0, reach)) return false;
    return true;
}

}  // namespace

void C3dsModel::BuildInstances(std::vector<ModelMessage>* messages) {
    m_instances.clear();
    if (m_nodes.empty()) return;
    const size_t objectCount = m_model.objects.size();
    std::unordered_map<std::string, int32_t> objectByName;
    for (size_t i = 0; i < objectCount; ++i) objectByName.emplace(m_model.objects[i].name, static_cast<int32_t>(i));

    // Node matrices in file order; a parent is an earlier node with that id (else a root).
    std::vector<Mat4> world(m_nodes.size());
    std::vector<int32_t> parentOf(m_nodes.size(), -1);
    std::unordered_map<int32_t, int32_t> nodeById;
    for (size_t k = 0; k < m_nodes.size(); ++k) {
        const Node3ds& node = m_nodes[k];
        Mat4 parent = Identity();
        if (node.parentId != 0xFFFF) {
            const auto found = nodeById.find(node.parentId);
            if (found != nodeById.end()) {
                parentOf[k] = found->second;
                parent = world[static_cast<size_t>(found->second)];
            }
        }
        world[k] = Multiply(parent, LocalMatrix(node));
        nodeById.emplace(node.id, static_cast<int32_t>(k));
    }

    // Per object, the nodes naming it, in node order.
    std::vector<std::vector<int32_t>> nodesOf(objectCount);
    for (size_t k = 0; k < m_nodes.size(); ++k) {
        if (m_nodes[k].name == kDummyName) continue;
        const auto found = objectByName.find(m_nodes[k].name);
        if (found != objectByName.end()) nodesOf[static_cast<size_t>(found->second)].push_back(static_cast<int32_t>(k));
    }

    int64_t faces = 0;
    bool capped = false;
    for (size_t i = 0; i < objectCount && !capped; ++i) {
        const Object3ds& object = m_model.objects[i];
        // How far the mesh reaches from the origin, for telling rounding from a real move (only
        // a mesh that nodes name needs it). A NaN coordinate fails the comparison and is passed
        // over, as fmax would pass it over.
        double reach = 0;
        for (size_t v = 0; v < object.vertices.size() && !nodesOf[i].empty(); ++v)
            for (const float c : {object.vertices[v].x, object.vertices[v].y, object.vertices[v].z}) {
                const double a = std::fabs(static_cast<double>(c));
                if (a > reach) reach = a;
            }
        auto add = [&](Instance3ds instance) {
            if (faces + object.FaceCount() > kMaxDrawnFaces) {
                capped = true;
                return;
            }
            faces += object.FaceCount();
            m_instances.push_back(std::move(instance));
        };
        if (nodesOf[i].empty()) {
            Instance3ds plain;
            plain.object = static_cast<int32_t>(i);
            add(plain);
            continue;
        }
        Mat4 frame = object.meshFrame.present ? FrameMatrix(object.meshFrame) : Identity();
        // A mirrored frame is mirrored in x first.
        if (Determinant3(frame) < 0) frame = Multiply(frame, Scaling(-1, 1, 1));
        Mat4 inverseFrame = Identity();
        const bool frameOk = InverseAffine(frame, &inverseFrame);
        for (int32_t k : nodesOf[i]) {
            if (capped) break;
            Instance3ds instance;
            instance.object = static_cast<int32_t>(i);
            instance.node = k;
            instance.parent = parentOf[static_cast<size_t>(k)];
            const Mat4 w = MeshMatrix(world[static_cast<size_t>(k)], m_nodes[static_cast<size_t>(k)]);
            const Mat4 m = frameOk ? ToSystemAxes(Multiply(w, inverseFrame)) : Identity();
            const double det = Determinant3(w);
            if (!frameOk) {
                instance.note = "mesh frame singular or not finite: drawn untransformed";
            } else if (!IsFinite(w) || !IsFinite(m)) {
                instance.note = "node matrix not finite: drawn untransformed";
            } else if (det == 0.0) {
                instance.note = "node matrix singular: drawn untransformed";
            } else if (!FitsFloats(m)) {
                instance.note = "node matrix not finite: drawn untransformed";
            } else if (!NearIdentity(m, reach)) {
                instance.transformed = true;
                instance.mirrored = Determinant3(m) < 0;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) instance.matrix[c * 4 + r] = static_cast<float>(m.m[r][c]);
            }
            add(instance);
        }
    }
    if (capped && messages) messages->push_back({"Warning", kFaceLimitWarning});
}
