// fuzz_seed_corpus DIR: writes the seed corpora of the fuzz targets, all generated here:
//   DIR/reader/   the 3DS fixtures of the test writer
//   DIR/picture/  small BMP, TGA, PNG and JPEG images made by the picture tests' image makers
//                 (a top-down BMP and a JPEG without its end marker among them), and the demo
//                 texture
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/writer3ds.h"
#include "unit/picture_test_images.h"

namespace {

// A w x h test pattern with a pure black quarter (the texels that load as transparent).
testimg::Bytes Pattern(int w, int h) {
    return testimg::Pattern(w, h, [w, h](int x, int y, unsigned char* p) {
        const bool black = x < w / 2 && y < h / 2;
        p[0] = black ? 0 : static_cast<unsigned char>(40 * x);
        p[1] = black ? 0 : static_cast<unsigned char>(50 * y);
        p[2] = black ? 0 : 200;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/reader").c_str(), 0755);
    mkdir((dir + "/picture").c_str(), 0755);
    bool ok = true;
    for (const auto& fixture : w3ds::SampleFixtures())
        ok = w3ds::WriteFile(dir + "/reader/" + fixture.first, fixture.second) && ok;
    const std::string pictures = dir + "/picture/";
    ok = testimg::WriteFile(pictures + "odd.bmp", testimg::MakeBmp(5, 3, Pattern(5, 3))) && ok;
    ok = testimg::WriteFile(pictures + "top_down.bmp", testimg::MakeBmpBits(5, 3, Pattern(5, 3), 24, true)) && ok;
    ok = testimg::WriteFile(pictures + "small.tga", testimg::MakeTga(4, 4, Pattern(4, 4), true)) && ok;
    ok = testimg::WriteFile(pictures + "small.png", testimg::MakePngRgb(6, 4, Pattern(6, 4))) && ok;
    const testimg::Bytes jpeg = testimg::MakeJpeg(16, 8, Pattern(16, 8));
    ok = testimg::WriteFile(pictures + "small.jpg", jpeg) && ok;
    // The same JPEG without its end-of-image marker (two bytes).
    ok = jpeg.size() > 2 &&
         testimg::WriteFile(pictures + "no_end_marker.jpg", testimg::Bytes(jpeg.begin(), jpeg.end() - 2)) && ok;
    ok = w3ds::WriteFile(pictures + "checker.bmp",
                         w3ds::ReadFile(std::string(VIEWER_SOURCE_DIR) + "/demo/3DS/checker.bmp")) && ok;
    if (!ok) {
        std::fprintf(stderr, "fuzz_seed_corpus: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("seed corpus written to %s/reader and %s/picture\n", dir.c_str(), dir.c_str());
    return 0;
}
