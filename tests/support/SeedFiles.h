#pragma once
// The fuzz targets' seed corpora are files our own writers make, committed
// under fuzz/corpus/<target>/. A seed test makes the bytes again and compares
// them with the committed file; with RO3_WRITE_FUZZ_SEEDS set in the
// environment it writes the file first, so the seeds follow the writers.
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3Test {

// The folder of a fuzz target's seeds, ending in a slash.
std::string SeedFolder(const std::string& target);

// Writes the seed first when asked to, then reports a test failure naming the
// seed when the committed file differs from the bytes.
void CompareOrRewriteSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes);

// Reports a test failure naming the seed when the bytes do not load and link
// as an object file.
void ExpectSeedLoadsAndLinks(const std::string& name, const std::vector<uint8_t>& bytes);

} // namespace Ro3Test
