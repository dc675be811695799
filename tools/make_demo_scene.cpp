// make_demo_scene: writes the demo model SCENE.3ds and its texture checker.bmp into a folder.
//
// usage: make_demo_scene [OUTPUT_DIR]   (default demo/3DS)
#include <cstdio>
#include <string>

#include "demo_scene.h"

using namespace w3ds;

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "demo/3DS";
    const Bytes scene = DemoSceneFile();
    const std::string scenePath = dir + "/SCENE.3ds";
    const std::string texturePath = dir + "/checker.bmp";
    if (!WriteFile(scenePath, scene) || !WriteFile(texturePath, DemoTextureFile())) {
        std::fprintf(stderr, "make_demo_scene: cannot write into %s (does the folder exist?)\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes) and %s\n", scenePath.c_str(), scene.size(), texturePath.c_str());
    return 0;
}
