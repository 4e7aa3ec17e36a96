// The seed archives of the archive fuzz target are made by our own writer. This
// test checks that the committed seeds are still what the writer makes, and
// rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/files/ArchiveFileStream.h"
#include "core/files/ArchiveWriter.h"
#include "core/files/ScrambleFileData.h"
#include "core/objects/Ptr.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ArchiveSeedCorpusTestLocal {

namespace {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t entries; // what the reader finds in it
};

std::vector<uint8_t> Build(const Ro3::ArchiveWriter& writer)
{
    Ro3::Array<uint8_t> bytes(0, 1);
    writer.Build(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    Ro3::ArchiveWriter track(1, 0);
    track.AddFile("hill/scene.wmof", "SCENE", 5);
    track.AddFile("hill/gates.xml", "<gates/>", 8);
    seeds.push_back({"track.pak", Build(track), 2});

    seeds.push_back({"empty.pak", Build(Ro3::ArchiveWriter(3, 1)), 0});

    Ro3::ArchiveWriter duplicates(2, 0);
    duplicates.AddFile("a.txt", "first", 5);
    duplicates.AddFile("a.txt", "second", 6);
    duplicates.AddFile("nothing.bin", nullptr, 0);
    seeds.push_back({"duplicates.pak", Build(duplicates), 3});

    std::vector<uint8_t> scrambled = Build(track);
    Ro3::ScrambleFileData("track.pak", scrambled.data(), static_cast<int64_t>(scrambled.size()));
    seeds.push_back({"scrambled.pak", scrambled, 0});
    return seeds;
}

} // namespace

TEST(ArchiveSeedCorpus, SeedsAreWhatTheWriterMakes)
{
    for (const Seed& seed : Seeds()) {
        Ro3::Ptr<Ro3::ArchiveFileStream> archive(
            new Ro3::ArchiveFileStream(seed.name.c_str(), seed.bytes.data(), static_cast<int32_t>(seed.bytes.size())));
        EXPECT_EQ(archive->GetEntryQuantity(), seed.entries) << seed.name;
        Ro3Test::CompareOrRewriteSeed("archive_fuzz", seed.name, seed.bytes);
    }
}

} // namespace ArchiveSeedCorpusTestLocal
