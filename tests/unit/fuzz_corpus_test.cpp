// What the fuzz targets start from: the committed seed corpus is exactly what the project's
// writers make and holds every chunk the 3DS reader reads; every dictionary parses as libFuzzer
// reads it, and the 3DS one names every chunk id the chunk mutator creates.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "fuzz/chunk_mutator.h"
#include "fuzz/folder_layout.h"
#include "fuzz/seed_corpus_files.h"
#include "support/writer3ds.h"

namespace {

// Rebuilds the seed files in memory and holds three things against them: the committed copies, the
// ids found by the chunk parser, and what the model reader makes of the folders they describe.
// Generated() maps a path such as "target/name" to its bytes, and the part before the slash picks
// the seeds a test wants. The dictionary tests take the other path: they decode the files under
// dict line by line and compare the decoded bytes with what is expected. The tests share only this
// folder path, so they may run in any order.
const std::string kFuzzDir = FUZZ_SOURCE_DIR;

// A folder that cannot be opened gives an empty list, not a failure, so callers that need files
// must check for them. Names come in the order of readdir; the dot test drops "." and ".." along
// with hidden files.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::map<std::string, std::vector<uint8_t>> Generated() {
    std::map<std::string, std::vector<uint8_t>> files;
    // The demo picture is an input of the writers, so the generated bytes may change with it. If
    // two files had the same path, the later one would win silently.
    for (auto& f : SeedCorpusFiles(w3ds::ReadFile(kFuzzDir + "/../demo/3DS/checker.bmp"))) files[f.first] = std::move(f.second);
    return files;
}

TEST(FuzzSeedCorpus, CommittedFilesAreWhatTheWritersMake) {
    const auto generated = Generated();
    std::set<std::string> targets;
    for (const auto& f : generated) {
        // A path without a slash would be taken whole, since substr accepts npos as a length, and
        // would then fail the comparison of target names below.
        targets.insert(f.first.substr(0, f.first.find('/')));
        EXPECT_EQ(w3ds::ReadFile(kFuzzDir + "/seeds/" + f.first), f.second)
            << "fuzz/seeds/" << f.first << " differs from what the writers make: run tools/fuzz-seeds";
    }
    EXPECT_EQ(targets, (std::set<std::string>{"gltf", "loader", "model_folder", "obj", "picture", "ply", "reader", "stl",
                                              "texture"}));
    // The loop above finds missing or changed files; this one goes the other way and finds
    // leftovers that the writers no longer make.
    for (const std::string& target : targets)
        for (const std::string& name : FilesIn(kFuzzDir + "/seeds/" + target))
            EXPECT_EQ(generated.count(target + "/" + name), 1u) << "fuzz/seeds/" << target << "/" << name << " is not made by the writers";
}

// Adds to ids without clearing it, so that one set can gather the ids of many files, at every
// depth.
void CollectIds(const std::vector<chunkmut::Chunk>& chunks, std::set<uint16_t>* ids) {
    for (const chunkmut::Chunk& c : chunks) {
        ids->insert(c.id);
        CollectIds(c.children, ids);
    }
}

TEST(FuzzSeedCorpus, ReaderSeedsHoldEveryChunkTheReaderReads) {
    const std::set<uint16_t> read = {0x4D4D, 0x0002, 0x3D3D, 0x3D3E, 0x4000, 0x4100, 0x4110, 0x4120, 0x4130, 0x4140,
                                     0x4150, 0x4160, 0xAFFF, 0xA000, 0xA020, 0x0010, 0x0011, 0xA200, 0xA300, 0xA354,
                                     0xA356, 0xA358, 0xA35A, 0xA35C, 0xB000, 0xB002, 0xB010, 0xB011, 0xB013, 0xB020,
                                     0xB021, 0xB022, 0xB030};
    std::set<uint16_t> seen;
    for (const auto& f : Generated()) {
        if (f.first.compare(0, 7, "reader/") != 0) continue;
        std::vector<chunkmut::Chunk> tree;
        // A seed that does not parse adds nothing and does not fail by itself; it shows only if no
        // other seed holds its ids.
        if (chunkmut::Parse(f.second.data(), f.second.size(), &tree)) CollectIds(tree, &seen);
    }
    for (uint16_t id : read) EXPECT_EQ(seen.count(id), 1u) << "no reader seed holds chunk " << std::hex << id;
}

// The model-folder seeds lay out a folder whose model is read, in the format its name says, or,
// where a FIFO or a folder stands in the model's place or its buffer is a link out of the folder,
// a FIFO or a folder, refused with a message.
TEST(FuzzSeedCorpus, ModelFolderSeedsReachEveryReader) {
    std::set<ModelFormat> formats;
    int seeds = 0;
    for (const auto& f : Generated()) {
        if (f.first.compare(0, 13, "model_folder/") != 0) continue;
        SCOPED_TRACE(f.first);
        ++seeds;
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/fuzz_corpus_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string folder = tmpl;
        std::vector<chunkmut::Chunk> top;
        ASSERT_TRUE(chunkmut::Parse(f.second.data(), f.second.size(), &top));
        std::string model;
        uint16_t modelKind = 0;
        int budget = folder_layout::kMaxEntries;
        // The model is the first top-level entry that was laid out and is not a link. LayOutEntry
        // stands first in the condition because it must run for every entry: with model.empty()
        // ahead of it, the side files after the model would never be laid out.
        for (const chunkmut::Chunk& c : top)
            if (folder_layout::LayOutEntry(c, folder, 0, &budget) && model.empty() && c.id != folder_entries::kLink) {
                model = folder_layout::PartsOf(c).name;
                modelKind = c.id;
            }
        ASSERT_FALSE(model.empty());
        C3dsModel loaded;
        loaded.m_textureFolder = folder;
        ModelFormat format = ModelFormat::Unknown;
        const ModelReadResult result = ReadModelFile((folder + "/" + model).c_str(), loaded, &format);
        // In these two the model itself is a regular file, so its kind cannot tell that a refusal
        // is expected; they are listed by name.
        const std::set<std::string> refused = {"model_folder/gltf_links_out.mf", "model_folder/gltf_odd_side_files.mf"};
        if (modelKind == folder_entries::kFile && !refused.count(f.first)) {
            EXPECT_TRUE(result.loaded);
            EXPECT_GT(loaded.m_model.ObjectCount(), 0);
            formats.insert(format);
        } else {
            EXPECT_FALSE(result.loaded);
            EXPECT_FALSE(result.messages.empty());
        }
        folder_layout::RemoveTree(folder);
    }
    // Without a lower bound, a changed path prefix would skip every seed and leave the checks in
    // the loop unused.
    EXPECT_GE(seeds, 10);
    EXPECT_EQ(formats, (std::set<ModelFormat>{ModelFormat::ThreeDS, ModelFormat::Gltf, ModelFormat::Glb, ModelFormat::Obj,
                                              ModelFormat::Stl}));
}

// One dictionary entry's value as libFuzzer decodes it: name="value" with \\, \" and \xHH.
bool ParseEntry(const std::string& line, std::string* value) {
    const size_t quote = line.find('"');
    if (quote == std::string::npos || line.back() != '"' || quote + 1 >= line.size()) return false;
    const size_t eq = line.find('=');
    // The equals sign must touch the opening quote, so a bare "a=b" is refused: its first quote is
    // at 0 and its equals sign at 2.
    if (eq == std::string::npos || eq + 1 != quote) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!std::isalnum(static_cast<unsigned char>(line[i])) && line[i] != '_') return false;
    value->clear();
    for (size_t i = quote + 1; i + 1 < line.size(); ++i) {
        if (line[i] != '\\') {
            if (line[i] == '"') return false;
            value->push_back(line[i]);
            continue;
        }
        // The last character is the closing quote, so an escape needs one more character before
        // it. In k="a\" the backslash is at 4 of 6 characters, 4 + 2 reaches the size, and the
        // line is refused.
        if (i + 2 >= line.size()) return false;
        const char next = line[++i];
        if (next == '\\' || next == '"') {
            value->push_back(next);
        } else if (next == 'x' && i + 3 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
            // Here i stands on the x: \x4D takes the two digits after it and stores the byte 77.
            // The step of 2 and the loop's own increment then move past them.
            value->push_back(static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            return false;
        }
    }
    return !value->empty();
}

std::vector<std::string> DictionaryValues(const std::string& path, std::vector<std::string>* bad) {
    std::vector<std::string> values;
    std::ifstream in(path);
    std::string line;
    // Comments and blank lines count too, so the number reported is the line's place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::string value;
        if (ParseEntry(line, &value)) values.push_back(value);
        else bad->push_back(path + ":" + std::to_string(number) + ": " + line);
    }
    return values;
}

TEST(FuzzDictionaries, EveryEntryParsesAndEachFormatHasOne) {
    std::set<std::string> names;
    for (const std::string& name : FilesIn(kFuzzDir + "/dict")) {
        std::vector<std::string> bad;
        const auto values = DictionaryValues(kFuzzDir + "/dict/" + name, &bad);
        EXPECT_EQ(bad, std::vector<std::string>{});
        // An unreadable dictionary yields no values and no bad lines, so only this minimum makes
        // it fail.
        EXPECT_GE(values.size(), 5u) << name;
        names.insert(name);
    }
    for (const char* format : {"reader", "picture", "texture", "gltf", "obj", "mtl", "stl", "ply"})
        EXPECT_EQ(names.count(std::string(format) + ".dict"), 1u) << format;
}

TEST(FuzzDictionaries, TheChunkDictionariesNameEveryIdTheMutatorMakes) {
    for (const char* name : {"reader.dict", "texture.dict"}) {
        std::vector<std::string> bad;
        const auto values = DictionaryValues(kFuzzDir + "/dict/" + name, &bad);
        const std::set<std::string> entries(values.begin(), values.end());
        for (uint16_t id : chunkmut::KnownIds()) {
            // Low byte first, as 3DS files store ids: 0x3D3E becomes 3E 3D. The braced list keeps
            // zero bytes, so 0x0010 still gives two characters.
            const std::string stored = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8)};
            EXPECT_EQ(entries.count(stored), 1u) << name << " lacks chunk id " << std::hex << id;
        }
    }
}

}  // namespace
