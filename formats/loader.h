// Reading a model file of any format the viewer knows: the format is recognised by the file's
// content, with its name's extension (in any case) as a hint, and the reader of that format
// fills the model. Readers give their messages back with their result; the loader shows them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"

enum class ModelFormat { Unknown, ThreeDS, Gltf, Glb, Obj, Stl, Ply };

// The format's name as messages and the inspector give it.
const char* ModelFormatName(ModelFormat format);

// The format that the first bytes of a file (head, all of it when the file is short) and its
// size show, with the extension of name as the hint where the content fits more than one.
ModelFormat SniffModelFormat(const unsigned char* head, size_t headBytes, uint64_t fileBytes,
                             const std::string& name);

// Reads a model file (a Windows-style or POSIX path) into an empty model, whatever its format;
// its side files (buffers, material libraries, textures) are looked up in its own folder, which
// becomes the model's texture folder unless one is set (3DS files keep theirs). *format (when
// given) receives the format recognised. Makes no GL call.
ModelReadResult ReadModelFile(const char* path, C3dsModel& model, ModelFormat* format = nullptr);

// ReadModelFile, then its messages in message boxes; then, when it was read, the textures (the
// GL context must be current).
bool LoadModelFile(const char* path, C3dsModel& model);
