// Construction and destruction of the model: empty content, identity placement, the reader's
// two chunk records; the destructor releases everything the model owns.
#include "model3ds/C3dsModel.h"

#include <cstring>

// An empty model with no file open, placement at the origin, unit scale.
C3dsModel::C3dsModel() {
    std::memset(m_model.textures, 0, sizeof(m_model.textures));
    m_model.objectCount = 0;
    m_model.materialCount = 0;
    m_pChunk = new Chunk3ds;
    m_pScratchChunk = new Chunk3ds;
}

// Closes the file, releases the chunk records, then every object's arrays and the two lists.
C3dsModel::~C3dsModel() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    delete m_pChunk;
    delete m_pScratchChunk;
    m_pChunk = nullptr;
    m_pScratchChunk = nullptr;
    delete[] m_pScratch;
    m_pScratch = nullptr;
    const int count = static_cast<int>(m_model.objects.size());
    for (int i = 0; i < m_model.objectCount && i < count; ++i) {
        Object3ds& object = m_model.objects[i];
        delete[] object.faces;
        delete[] object.normals;
        delete[] object.vertices;
        delete[] object.texCoords;
        object.faces = nullptr;
        object.normals = nullptr;
        object.vertices = nullptr;
        object.texCoords = nullptr;
    }
    std::vector<Object3ds>().swap(m_model.objects);
    std::vector<Material3ds>().swap(m_model.materials);
}
