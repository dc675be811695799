// The seed corpora of the fuzz targets, all made by the project's own writers: fuzz_seed_corpus
// writes them, tools/fuzz-seeds commits them under fuzz/seeds/, and a unit test checks that the
// committed files are exactly what this makes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Path under the corpus folder (TARGET/NAME, TARGET being the fuzz target's name without
// "fuzz_") and contents, for every seed. checkerBmp is the demo scene's texture, a real picture.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedCorpusFiles(const std::vector<uint8_t>& checkerBmp);
