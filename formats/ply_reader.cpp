#include "formats/readers.h"

ModelReadResult ReadPly(const ModelSource& source, C3dsModel&) {
    ModelReadResult result;
    result.Error("This file format is not read yet: " + source.path);
    return result;
}
