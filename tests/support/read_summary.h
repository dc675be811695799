// What a model read said and gave, for the readers' tests.
#pragma once

#include <string>

#include "model3ds/C3dsModel.h"

namespace readsum {

// Every message, "caption: text" a line.
inline std::string Messages(const ModelReadResult& r) {
    std::string out;
    for (const ModelMessage& m : r.messages) out += m.caption + ": " + m.text + "\n";
    return out;
}

// The faces of every object.
inline int Triangles(const C3dsModel& model) {
    int n = 0;
    for (const Object3ds& o : model.m_model.objects) n += o.FaceCount();
    return n;
}

}  // namespace readsum
