// The demo model the viewer starts with and its texture, as the bytes of their files. The
// generator writes them into demo/3DS; the tests compare the committed files with them.
#pragma once

#include "support/writer3ds.h"

// The demo model file's bytes (SCENE.3ds).
w3ds::Bytes DemoSceneFile();

// The demo texture's bytes (checker.bmp, named by the model's textured material).
w3ds::Bytes DemoTextureFile();
