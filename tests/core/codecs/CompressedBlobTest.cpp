/*
 * Tests the packed blob format from both sides: what the packer writes, and what the unpacker
 * accepts or refuses. A blob is the byte '1', the unpacked length in four bytes, lowest first, and
 * then a bzip2 stream starting at byte 5. Some blobs come from the packer itself and are then cut
 * or altered, while others are built by hand so that the stored length can disagree with the
 * stream. Refusals are checked by an empty result and often by the captured log text as well. The
 * last test ties the stored fuzz corpus to the current encoders.
 */
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/system/Log.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace CompressedBlobTestLocal {

using Ro3::Array;
using Ro3::kMaxBlobDataLength;
using Ro3::PackBlob;
using Ro3::PackBlobBytes;
using Ro3::String;
using Ro3::UnpackBlob;
using Ro3::UnpackBlobRaw;

namespace {

class CompressedBlob : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the captured lines start empty. A test that
    // checks several blobs in a loop must call Clear between them, or an earlier message could
    // satisfy a later check.
    LogCapture log;
};

Array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    Array<uint8_t> array;
    for (uint8_t byte : bytes)
        array.Append(byte);
    return array;
}

std::vector<uint8_t> ToVector(const Array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Text-like bytes that compress, as profile and record data do.
std::vector<uint8_t> SampleBytes(size_t count, unsigned seed)
{
    static const char* words[] = {"gate ", "slope ", "skier ", "turn ", "7 ", "finish ", "snow\n", "42 "};
    // The seed fixes the sequence, so the same count and seed give the same bytes on each run.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const char* word = words[random() % 8];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The loop adds whole words and can overshoot, so the last word is cut to reach the exact
    // count. A count of 0 skips the loop and gives an empty vector.
    bytes.resize(count);
    return bytes;
}

// A blob written by hand: our header in front of a stream that bzip2 made directly.
std::vector<uint8_t> HandMadeBlob(uint32_t storedLength, const std::vector<uint8_t>& data)
{
    // Twice the size plus 1000 is above the room bzip2 asks for, which is the input size plus one
    // percent plus 600 bytes. For 5000 bytes of data it is 11000.
    std::vector<uint8_t> stream(data.size() * 2 + 1000);
    // Goes in as the room available and comes back as the size of the stream.
    unsigned int written = static_cast<unsigned int>(stream.size());
    std::vector<uint8_t> source = data;
    // The extra byte keeps data() from being null for empty data, as bzip2 rejects a null source.
    // It is not compressed, because the call passes data.size().
    source.push_back(0);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &written,
                                       reinterpret_cast<char*>(source.data()),
                                       static_cast<unsigned int>(data.size()), 9, 0, 30),
              BZ_OK);
    std::vector<uint8_t> blob = {'1'};
    // The lowest byte goes first: 5000 is 0x1388 and is stored as 88 13 00 00.
    for (int i = 0; i < 4; ++i)
        blob.push_back(static_cast<uint8_t>(storedLength >> (8 * i)));
    blob.insert(blob.end(), stream.begin(), stream.begin() + written);
    return blob;
}

} // namespace

TEST_F(CompressedBlob, PackWritesVersionLengthAndBzip2Stream)
{
    const Array<uint8_t> blob = PackBlob("hello hello hello");
    // Must stop the test on failure, since the checks below read the blob up to index 8.
    ASSERT_GT(blob.GetQuantity(), 8);
    EXPECT_EQ(blob[0], '1');
    // "hello hello hello" has 17 characters, which fit in the lowest length byte and leave the
    // other three at 0.
    EXPECT_EQ(blob[1], 17);
    EXPECT_EQ(blob[2], 0);
    EXPECT_EQ(blob[3], 0);
    EXPECT_EQ(blob[4], 0);
    // The '9' is bzip2's block size digit, meaning blocks of 900,000 bytes.
    EXPECT_EQ(std::string(blob.begin() + 5, blob.begin() + 9), "BZh9");
    // The stream is plain bzip2: the library itself unpacks it.
    char out[32];
    unsigned int produced = sizeof(out);
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out, &produced, const_cast<char*>(reinterpret_cast<const char*>(blob.begin() + 5)),
                                         static_cast<unsigned int>(blob.GetQuantity() - 5), 0, 0),
              BZ_OK);
    EXPECT_EQ(std::string(out, produced), "hello hello hello");
}

TEST_F(CompressedBlob, RoundTripsSizesFromNothingToSeveralBlocks)
{
    // The largest size is above 900,000, so its stream needs more than one bzip2 block. Size 0
    // must still give a full blob with a header and a stream.
    for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(65536), size_t(1234567)}) {
        const std::vector<uint8_t> data = SampleBytes(size, static_cast<unsigned>(size));
        const Array<uint8_t> blob = PackBlobBytes(ToArray(data));
        ASSERT_GT(blob.GetQuantity(), 8) << size;
        EXPECT_EQ(ToVector(UnpackBlob(blob)), data) << size;
        // Starts at a value no success can return, so a call that leaves it unset fails even for
        // size 0.
        int32_t length = -1;
        std::unique_ptr<uint8_t[]> raw = UnpackBlobRaw(blob, length);
        ASSERT_NE(raw, nullptr) << size;
        ASSERT_EQ(length, static_cast<int32_t>(size));
        // The terminator lies one past the reported length, so the buffer holds length + 1 bytes.
        EXPECT_EQ(raw[length], 0) << "zero terminator";
        EXPECT_EQ(std::vector<uint8_t>(raw.get(), raw.get() + length), data);
    }
    // Successful packing and unpacking must not log anything.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CompressedBlob, IncompressibleDataFitsTheRoomBzip2AsksFor)
{
    std::mt19937 random(99);
    std::vector<uint8_t> noise(300000);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    const Array<uint8_t> blob = PackBlobBytes(ToArray(noise));
    // Random bytes do not shrink, so the blob has to come out larger than its input. This is the
    // case that needs output room beyond the data size.
    ASSERT_GT(blob.GetQuantity(), 300000);
    EXPECT_EQ(ToVector(UnpackBlob(blob)), noise);
}

TEST_F(CompressedBlob, BadHeadersAreRefused)
{
    // Each bad blob below is a cut or a single changed byte of this valid one, so the change alone
    // causes the refusal.
    const std::vector<uint8_t> good = ToVector(PackBlob("some text to pack"));
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 7)); // 7 bytes: header and "BZ"
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 8)); // header and "BZh", no stream
    std::vector<uint8_t> version = good;
    version[0] = '2';
    bad.push_back(version);
    std::vector<uint8_t> signature = good;
    // Index 7 is the 'h' of "BZh", as the stream starts at index 5.
    signature[7] = 'x';
    bad.push_back(signature);
    for (const std::vector<uint8_t>& blob : bad) {
        log.Clear();
        // A nonzero start shows that a refusal sets the length to 0 and does not just leave it
        // alone.
        int32_t length = 123;
        EXPECT_EQ(UnpackBlobRaw(blob.data(), static_cast<int32_t>(blob.size()), length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(UnpackBlob(ToArray(blob)).GetQuantity(), 0);
        // Both unpack calls run before this check, so a message from either one satisfies it.
        EXPECT_TRUE(log.Contains("UnpackBlob: ")) << blob.size();
    }
}

TEST_F(CompressedBlob, StoredLengthMustMatchWhatTheStreamProduces)
{
    const std::vector<uint8_t> data = SampleBytes(5000, 3);
    // The stream yields 5000 bytes in every case, and only the claim changes. Smaller claims are
    // passed by the stream, while 5001 and 1 MiB are never reached; both directions must give an
    // empty result and a message.
    struct Case {
        uint32_t stored;
        bool valid;
    } cases[] = {{5000, true}, {4999, false}, {1, false}, {0, false}, {5001, false}, {1u << 20, false}};
    for (const Case& c : cases) {
        log.Clear();
        const std::vector<uint8_t> blob = HandMadeBlob(c.stored, data);
        const Array<uint8_t> unpacked = UnpackBlob(blob.data(), static_cast<int32_t>(blob.size()));
        EXPECT_EQ(unpacked.GetQuantity(), c.valid ? 5000 : 0) << c.stored;
        EXPECT_EQ(log.Contains("UnpackBlob: "), !c.valid) << c.stored;
    }
}

TEST_F(CompressedBlob, ClaimAboveTheLimitIsRefusedBeforeDecompressing)
{
    // The first value is the smallest one over the limit. The second has all bits set and would be
    // -1 if taken as a signed 32-bit number.
    for (uint32_t stored : {kMaxBlobDataLength + 1, 0xFFFFFFFFu}) {
        log.Clear();
        // The stream itself is valid and unpacks to 100 bytes, so only the stored length can lead
        // to the refusal.
        const std::vector<uint8_t> blob = HandMadeBlob(stored, SampleBytes(100, 1));
        EXPECT_EQ(UnpackBlob(blob.data(), static_cast<int32_t>(blob.size())).GetQuantity(), 0);
        EXPECT_TRUE(log.Contains("above the limit")) << stored;
    }
}

TEST_F(CompressedBlob, DecompressionBombStopsAtTheClaim)
{
    // 8 MiB of zeros pack into a few dozen bytes; a blob that claims far less must
    // stop once the stream passes its claim instead of unpacking everything.
    const std::vector<uint8_t> zeros(8u << 20, 0);
    const std::vector<uint8_t> blob = HandMadeBlob(1000, zeros);
    // Confirms the premise: the 8 MiB really are packed into a tiny blob.
    ASSERT_LT(blob.size(), 200u);
    EXPECT_EQ(UnpackBlob(blob.data(), static_cast<int32_t>(blob.size())).GetQuantity(), 0);
    EXPECT_TRUE(log.Contains("more than the stored length"));
}

TEST_F(CompressedBlob, TruncatedOrDamagedStreamsGiveNothing)
{
    const std::vector<uint8_t> blob = ToVector(PackBlobBytes(ToArray(SampleBytes(20000, 8))));
    // Keeping 9 bytes leaves the header and "BZh9" with no block after them. Dropping just the
    // last byte cuts the end of the stream, so data that was already produced must be thrown away
    // too.
    for (size_t keep : {size_t(9), size_t(20), blob.size() / 2, blob.size() - 1}) {
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + keep);
        EXPECT_EQ(UnpackBlob(cut.data(), static_cast<int32_t>(cut.size())).GetQuantity(), 0) << keep;
    }
    std::vector<uint8_t> damaged = blob;
    // Flips four bits in the middle of the stream, which leaves the blob header and the bzip2
    // signature intact.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_EQ(UnpackBlob(damaged.data(), static_cast<int32_t>(damaged.size())).GetQuantity(), 0);
}

TEST_F(CompressedBlob, StreamsEndingAtAWindowBoundaryRoundTrip)
{
    // Highly compressible data makes the output window start small and double;
    // lengths that are whole multiples of it end exactly at a window's end, where
    // the terminator still needs its byte (the address sanitizer build checks it).
    for (size_t size : {size_t(256) << 10, size_t(512) << 10, size_t(1) << 20, size_t(4) << 20}) {
        std::vector<uint8_t> data(size, 'z');
        // One differing byte breaks up the run, so output that is shifted or repeated shows up in
        // the comparison.
        data[size / 3] = 'y';
        const Array<uint8_t> blob = PackBlobBytes(data.data(), static_cast<int32_t>(data.size()));
        int32_t length = 0;
        std::unique_ptr<uint8_t[]> raw = UnpackBlobRaw(blob, length);
        ASSERT_NE(raw, nullptr) << size;
        ASSERT_EQ(length, static_cast<int32_t>(size));
        EXPECT_EQ(raw[length], 0);
        EXPECT_EQ(std::memcmp(raw.get(), data.data(), size), 0) << size;
    }
}

TEST_F(CompressedBlob, PackRefusesDataAboveTheLimit)
{
    // One byte over the limit, the smallest size that must be refused.
    std::vector<uint8_t> big(kMaxBlobDataLength + 1, 'x');
    EXPECT_EQ(PackBlobBytes(big.data(), static_cast<int32_t>(big.size())).GetQuantity(), 0);
    EXPECT_EQ(PackBlobBytes(big.data(), -1).GetQuantity(), 0);
    // Looks at the messages of both calls above together, so it does not tell which of them
    // logged.
    EXPECT_TRUE(log.Contains("PackBlobBytes: "));
}

TEST_F(CompressedBlob, BlobAtTheLimitRoundTrips)
{
    std::vector<uint8_t> data(kMaxBlobDataLength, 'a');
    // Marks the start of each 4096-byte page with the low byte of its page number: offset 4096
    // gets 1, offset 8192 gets 2, and after 256 pages the marks start again at 0. Pages that are
    // lost or swapped then differ from the input.
    for (size_t i = 0; i < data.size(); i += 4096)
        data[i] = static_cast<uint8_t>(i >> 12);
    const Array<uint8_t> blob = PackBlobBytes(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_GT(blob.GetQuantity(), 8);
    int32_t length = 0;
    std::unique_ptr<uint8_t[]> raw = UnpackBlobRaw(blob, length);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(length, static_cast<int32_t>(kMaxBlobDataLength));
    EXPECT_EQ(std::memcmp(raw.get(), data.data(), data.size()), 0);
}

// The fuzz seeds are our own writers' output: each blob seed must unpack and pack
// again to the same bytes, each base64 seed decode and encode again to itself.
// With RO3_WRITE_FUZZ_SEEDS set, the seeds are written anew first.
TEST_F(CompressedBlob, FuzzSeedsAreOurEncodersOutput)
{
    const std::filesystem::path corpus = RO3_FUZZ_CORPUS_DIR;
    if (std::getenv("RO3_WRITE_FUZZ_SEEDS") != nullptr) {
        // Creates the folder first, since an ofstream does not make missing directories.
        auto write = [](const std::filesystem::path& path, const uint8_t* bytes, size_t count) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), count);
        };
        // Covers an empty input, a single byte, text that compresses and a long run of zeros.
        const std::vector<uint8_t> seeds[] = {{}, {'x'}, SampleBytes(300, 11), std::vector<uint8_t>(2000, 0)};
        int index = 0;
        for (const std::vector<uint8_t>& seed : seeds) {
            const Array<uint8_t> blob = PackBlobBytes(seed.data(), static_cast<int32_t>(seed.size()));
            write(corpus / "blob_fuzz" / ("seed" + std::to_string(index) + ".blob"), blob.begin(), blob.GetQuantity());
            // The base64 seed with the same index is the text form of this blob, so the two
            // folders are written in pairs.
            const String text = Ro3::Base64EncodeArray(blob);
            write(corpus / "base64_fuzz" / ("seed" + std::to_string(index) + ".txt"),
                  reinterpret_cast<const uint8_t*>(text.GetText()), text.GetLength());
            ++index;
        }
        const char* hex = "00112233445566778899aabbccddeeff";
        // The ".hex" ending matters: the base64 loop below takes only ".txt" files and so passes
        // this one by.
        write(corpus / "base64_fuzz" / "installation.hex", reinterpret_cast<const uint8_t*>(hex), std::strlen(hex));
    }
    int blobs = 0;
    int texts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "blob_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t length = 0;
        std::unique_ptr<uint8_t[]> data = UnpackBlobRaw(seed.data(), static_cast<int32_t>(seed.size()), length);
        ASSERT_NE(data, nullptr) << entry.path();
        // Needs the same bytes, not just the same data, so a change in the packer's header or
        // compression settings fails here until the seeds are written anew.
        EXPECT_EQ(ToVector(PackBlobBytes(data.get(), length)), seed) << entry.path();
        ++blobs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "base64_fuzz")) {
        if (entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The text must match to the last character. A line break at the end of a seed file would
        // fail, because decoding drops the short tail and encoding does not bring it back.
        EXPECT_STREQ(Ro3::Base64EncodeArray(Ro3::Base64Decode(seed.c_str())).GetText(), seed.c_str()) << entry.path();
        ++texts;
    }
    // Without these counts, empty folders would let both loops pass with nothing checked.
    EXPECT_GT(blobs, 0);
    EXPECT_GT(texts, 0);
}

} // namespace CompressedBlobTestLocal
