// The model every reader fills: construction, the finishing step that turns a reader's records
// into what is drawn (faces checked, face groups by material, normals, instances, the drawn
// box), and the loading of the textures the drawn groups use.
#include "model3ds/C3dsModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/afxwin.h"
#include "platform/text.h"

// An empty model, placement at the origin, unit scale.
C3dsModel::C3dsModel() = default;

// The records release their own storage; GL names belong to the rendering context.
C3dsModel::~C3dsModel() = default;

void C3dsModel::FinishModel(const std::function<void(C3dsModel&)>& placeInstances) {
    FinishObjects();
    BuildLoadedNormals();
    for (Object3ds& object : m_model.objects) object.build = ObjectBuild3ds{};
    if (placeInstances) placeInstances(*this);
    ComputeDrawnBounds();
}

// Compacts each object's faces to those whose three corners exist and records how many went;
// each face's material, smoothing mask and given corner normals go along with it. An object that
// names a material that does not exist is drawn untextured. Then the face groups are built by
// material and texture flag, in the order of their first face, and the textured groups'
// materials are noted for loading.
void C3dsModel::FinishObjects() {
    const int32_t materialCount = m_model.MaterialCount();
    std::vector<char> noted(static_cast<size_t>(materialCount), 0);
    for (int32_t i : m_textureOrder)
        if (i >= 0 && i < materialCount) noted[static_cast<size_t>(i)] = 1;
    for (size_t i = 0; i < m_model.objects.size(); ++i) {
        Object3ds& object = m_model.objects[i];
        ObjectBuild3ds& in = object.build;
        FaceData3ds& data = object.faceData;
        data = FaceData3ds{};
        const int32_t faceCount = object.FaceCount();
        std::vector<int32_t>& faceMaterial = in.faceMaterials;
        if (!faceMaterial.empty()) faceMaterial.resize(static_cast<size_t>(faceCount), kObjectMaterial);
        std::vector<uint32_t> masks;
        if (in.hasSmoothing) {
            // The build is emptied after finishing: its masks are taken, not copied.
            masks = std::move(in.smoothing);
            masks.resize(static_cast<size_t>(faceCount), 0);
        }
        std::vector<Vector3>& corners = in.cornerNormals;
        if (corners.size() != static_cast<size_t>(faceCount) * 3) corners.clear();
        if (!object.colors.empty()) object.colors.resize(object.vertices.size(), VertexColor3ds{255, 255, 255, 255});
        // The faces kept move down over the dropped ones, with their materials, masks and normals.
        const uint32_t vertexCount = static_cast<uint32_t>(object.vertices.size());
        int32_t kept = 0;
        for (int32_t j = 0; j < faceCount; ++j) {
            const Face3ds& face = object.faces[static_cast<size_t>(j)];
            if (static_cast<uint32_t>(face.vertexIndex[0]) >= vertexCount ||
                static_cast<uint32_t>(face.vertexIndex[1]) >= vertexCount ||
                static_cast<uint32_t>(face.vertexIndex[2]) >= vertexCount)
                continue;
            if (kept != j) {
                if (!faceMaterial.empty()) faceMaterial[static_cast<size_t>(kept)] = faceMaterial[static_cast<size_t>(j)];
                if (!masks.empty()) masks[static_cast<size_t>(kept)] = masks[static_cast<size_t>(j)];
                if (!corners.empty())
                    for (int k = 0; k < 3; ++k)
                        corners[static_cast<size_t>(kept) * 3 + k] = corners[static_cast<size_t>(j) * 3 + k];
                object.faces[static_cast<size_t>(kept)] = face;
            }
            ++kept;
        }
        object.droppedFaceCount += faceCount - kept;
        object.faces.resize(static_cast<size_t>(kept));
        if (!faceMaterial.empty()) faceMaterial.resize(static_cast<size_t>(kept));
        if (!masks.empty()) masks.resize(static_cast<size_t>(kept));
        if (!corners.empty()) corners.resize(static_cast<size_t>(kept) * 3);
        if (object.materialIndex < 0 || object.materialIndex >= materialCount) object.hasTexture = false;
        auto note = [&](int32_t material, bool textured) {
            if (textured && material >= 0 && material < materialCount && !noted[static_cast<size_t>(material)]) {
                noted[static_cast<size_t>(material)] = 1;
                m_textureOrder.push_back(material);
            }
        };

        // Groups keyed by material and texture flag, in the order of their first face: each
        // face's group first (runs of faces mostly share one), then the groups' face lists.
        // Without materials per face, all the faces make one group.
        data.hasSmoothing = in.hasSmoothing;
        if (faceMaterial.empty()) {
            if (kept > 0) {
                data.groups.push_back(FaceGroup3ds{object.materialIndex, object.hasTexture, {}});
                note(object.materialIndex, object.hasTexture);
                std::vector<int32_t>& faces = data.groups.back().faces;
                faces.resize(static_cast<size_t>(kept));
                for (int32_t j = 0; j < kept; ++j) faces[static_cast<size_t>(j)] = j;
            }
            if (data.hasSmoothing) data.smoothing = std::move(masks);
            continue;
        }
        std::vector<int32_t> groupOfFace(static_cast<size_t>(kept));
        std::vector<int32_t> groupSizes;
        std::unordered_map<int64_t, int32_t> groupOf;
        int64_t lastKey = 0;
        int32_t lastGroup = -1;
        for (int32_t j = 0; j < kept; ++j) {
            int32_t material = faceMaterial[static_cast<size_t>(j)];
            bool textured;
            if (material == kObjectMaterial) {
                material = object.materialIndex;
                textured = object.hasTexture;
            } else {
                textured = material >= 0 && material < materialCount &&
                           m_model.materials[static_cast<size_t>(material)].HasTextureMap();
            }
            const int64_t key = static_cast<int64_t>(material) * 2 + (textured ? 1 : 0);
            if (lastGroup < 0 || key != lastKey) {
                const auto found = groupOf.emplace(key, static_cast<int32_t>(data.groups.size()));
                if (found.second) {
                    data.groups.push_back(FaceGroup3ds{material, textured, {}});
                    note(material, textured);
                    groupSizes.push_back(0);
                }
                lastKey = key;
                lastGroup = found.first->second;
            }
            groupOfFace[static_cast<size_t>(j)] = lastGroup;
            ++groupSizes[static_cast<size_t>(lastGroup)];
        }
        for (size_t g = 0; g < data.groups.size(); ++g) data.groups[g].faces.reserve(static_cast<size_t>(groupSizes[g]));
        for (int32_t j = 0; j < kept; ++j) data.groups[static_cast<size_t>(groupOfFace[static_cast<size_t>(j)])].faces.push_back(j);
        if (data.hasSmoothing) data.smoothing = std::move(masks);
    }
}

// One load per distinct picture: materials naming the same file (or sharing the same bytes)
// with the same sampler share one texture, and the picture is decoded once.
void C3dsModel::UploadTextures() {
    std::map<std::pair<std::string, const void*>, std::vector<int32_t>> loadedBy;
    for (int32_t i : m_textureOrder) {
        if (i < 0 || static_cast<size_t>(i) >= m_model.materials.size()) continue;
        Material3ds& material = m_model.materials[static_cast<size_t>(i)];
        if (!material.HasTextureMap()) continue;
        const auto key = std::make_pair(material.textureBytes ? std::string() : material.textureFile,
                                        static_cast<const void*>(material.textureBytes.get()));
        const Material3ds* same = nullptr;
        auto found = loadedBy.find(key);
        if (found != loadedBy.end())
            for (int32_t j : found->second)
                if (m_model.materials[static_cast<size_t>(j)].sampler == material.sampler) {
                    same = &m_model.materials[static_cast<size_t>(j)];
                    break;
                }
        if (same) {
            material.texture = same->texture;
            material.textureReport = same->textureReport;
            material.textureReport.decodes = 0;
            continue;
        }
        LoadMaterialTexture(material);
        loadedBy[key].push_back(i);
    }
}

void ShowModelMessages(const ModelReadResult& result) {
    const size_t count = result.messages.size();
    // A box for every message when one more would only say that a single one is elsewhere.
    const size_t boxes = count <= kMaxModelMessageBoxes + 1 ? count : kMaxModelMessageBoxes;
    for (size_t i = 0; i < count; ++i) {
        const ModelMessage& message = result.messages[i];
        if (i < boxes) {
            ::MessageBox(NULL, message.text.c_str(), message.caption.c_str(), MB_OK);
            continue;
        }
        std::string line = CodePageToUtf8(message.caption.c_str()) + ": " + CodePageToUtf8(message.text.c_str());
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), line.c_str());
    }
    std::fflush(stderr);
    if (boxes < count) {
        const std::string text = std::to_string(count - boxes) + " more messages about this model are on standard error only.";
        ::MessageBox(NULL, text.c_str(), "Warning", MB_OK);
    }
}
