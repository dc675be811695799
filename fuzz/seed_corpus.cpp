// fuzz_seed_corpus DIR: writes the seed corpora of the fuzz targets into DIR/TARGET/ (reader,
// picture, texture, gltf, obj, stl, ply, loader, model_folder): the files SeedCorpusFiles makes.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "seed_corpus_files.h"
#include "support/writer3ds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    bool ok = true;
    for (const auto& file : SeedCorpusFiles(w3ds::ReadFile(std::string(VIEWER_SOURCE_DIR) + "/demo/3DS/checker.bmp"))) {
        mkdir((dir + "/" + file.first.substr(0, file.first.find('/'))).c_str(), 0755);
        ok = w3ds::WriteFile(dir + "/" + file.first, file.second) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "fuzz_seed_corpus: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("seed corpus written to %s\n", dir.c_str());
    return 0;
}
