/*
 * Checks that a race record survives being turned into text and back, and that damaged or foreign
 * texts are turned away. A record is saved as object-file bytes, compressed with bzip2 behind a
 * size word and a version word, and encoded as base64. SampleRecord supplies the record whose
 * values the tests read back; RecordText builds the same layout by hand, so a test can put a wrong
 * word or another object into it. The last test covers the text that carries a range of key events
 * under a tag.
 */
#include "race/records/RaceRecordText.h"

#include "core/codecs/Base64.h"
#include "core/objects/Stream.h"
#include "race/records/RaceData.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace RaceRecordTextTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Written into the header and demanded again on reading. The header bytes {4, 0, 0, 0} in the
// tests below spell the same number, so they have to change with it.
constexpr int32_t kVersion = 4;

// The game's record (the base declares no attributes of its own), made
// without appearance settings, which it logs.
Ptr<RaceDataBase> SampleRecord()
{
    LogCapture quiet;
    Ptr<RaceDataBase> record(new RaceData(2, 250, nullptr, nullptr, 7, 1, 0));
    record->SetDistance(1830);
    record->SetFinalTime(61234);
    record->SetTopSpeed(97);
    record->AppendCheckpointTime(20100);
    record->AppendCheckpointTime(41950);
    KeyEventStream* keys = record->GetKeyEvents();
    keys->AddEvent(0, 1, 1.0f);
    // The range test depends on these frames: 0 and 40 lie below its end of 41, and the next event
    // lies exactly on it.
    keys->AddEvent(40, 1, 0.0f);
    keys->AddEvent(41, 3, 1.0f);
    keys->AddState(499, std::vector<uint8_t>(84, 0x5a));
    return record;
}

std::vector<uint8_t> Decode(const String& text)
{
    const Array<uint8_t> bytes = Base64Decode(text);
    return std::vector<uint8_t>(bytes.GetElements(), bytes.GetElements() + bytes.GetQuantity());
}

String Encode(const std::vector<uint8_t>& bytes)
{
    return Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A record text built by hand: the words, then bzip2 of the file bytes.
String RecordText(uint32_t sizeWord, uint32_t version, const std::vector<uint8_t>& file)
{
    // Eight bytes for the two words, then the room bzip2 asks for in the worst case: the input, 1%
    // more and 600 bytes. A file of 1000 bytes gets 8 + 1000 + 10 + 600 = 1618.
    std::vector<uint8_t> bytes(8 + file.size() + file.size() / 100 + 600);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: version 4 becomes 04 00 00 00.
        bytes[i] = static_cast<uint8_t>(sizeWord >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(version >> (8 * i));
    }
    // Holds the available room on the way in and the compressed length on the way out, which the
    // resize below uses to drop the unused tail.
    unsigned int compressed = static_cast<unsigned int>(bytes.size() - 8);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(bytes.data() + 8), &compressed,
                                       reinterpret_cast<char*>(const_cast<uint8_t*>(file.data())),
                                       static_cast<unsigned int>(file.size()), 9, 0, 30),
              BZ_OK);
    bytes.resize(8 + compressed);
    return Encode(bytes);
}

TEST(RaceRecordText, RoundTripGivesAnEqualRecord)
{
    Ptr<RaceDataBase> record = SampleRecord();
    String text;
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), kVersion, text));
    Ptr<RaceDataBase> loaded = RaceRecordText::Deserialize(text, kVersion);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded.Get(), record.Get());
    EXPECT_EQ(loaded->GetFinalTime(), 61234);
    EXPECT_EQ(loaded->GetDistance(), 1830);
    EXPECT_EQ(loaded->GetTopSpeed(), 97);
    EXPECT_EQ(loaded->GetCredit(), 250);
    EXPECT_EQ(loaded->GetDataType(), 2);
    EXPECT_EQ(loaded->GetOperatingSystem(), RaceDataBase::ENGINE_OPERATING_SYSTEM);
    EXPECT_EQ(loaded->GetPhysicsVersion(), RaceDataBase::ENGINE_PHYSICS_VERSION);
    ASSERT_EQ(loaded->GetCheckpointCount(), 2);
    EXPECT_EQ(loaded->GetCheckpointTime(1), 41950);
    KeyEventStream* keys = loaded->FindKeyEvents();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->GetEventCount(), 3);
    EXPECT_EQ(keys->GetEvent(2).frame, 41);
    EXPECT_EQ(keys->GetEvent(2).key, 3);
    ASSERT_EQ(keys->GetStateCount(), 1);
    EXPECT_EQ(keys->GetState(0).bytes, std::vector<uint8_t>(84, 0x5a));
    // The snapshot at 499 lies after the last key event.
    EXPECT_EQ(loaded->GetLastFrame(), 499);
    // Though held through a base pointer, the record comes back as its own type.
    EXPECT_TRUE(loaded->IsDerived(RaceData::TYPE));
}

TEST(RaceRecordText, HeaderCarriesSizeVersionAndABzip2Stream)
{
    Ptr<RaceDataBase> record = SampleRecord();
    String text;
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), kVersion, text));
    const std::vector<uint8_t> bytes = Decode(text);
    ASSERT_GT(bytes.size(), 12u);
    // The size word counts the object file before compression, so the record is saved separately
    // here to learn that length.
    const std::vector<uint8_t> file = SaveOne(record.Get());
    const uint32_t size = static_cast<uint32_t>(file.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12),
              (std::vector<uint8_t>{4, 0, 0, 0, 'B', 'Z', 'h', '9'}));
    // Plain base64: no line breaks.
    EXPECT_EQ(std::string(text.GetText()).find('\n'), std::string::npos);
    EXPECT_FALSE(RaceRecordText::Serialize(nullptr, kVersion, text));
}

// A type that must never be made from a record text.
int gIntruderMade = 0;
// Counts in its constructor, so even an object that is made and dropped again at once is noticed.
class Intruder : public Object {
public:
    inline static Rtti TYPE{"Test.RecordIntruder", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    Intruder() { ++gIntruderMade; }
};
// With a factory registered, a refusal does not rest on the type being unknown.
RO3_REGISTER_FACTORY(Intruder);

TEST(RaceRecordText, RefusesBrokenAndForeignTexts)
{
    const std::vector<uint8_t> file = SaveOne(SampleRecord().Get());
    const uint32_t size = static_cast<uint32_t>(file.size());
    String good;
    ASSERT_TRUE(RaceRecordText::Serialize(SampleRecord().Get(), kVersion, good));
    std::vector<uint8_t> notBzip = Decode(good);
    // The bzip2 stream starts at byte 8, so this hits the Z of "BZh".
    notBzip[9] = 'X';
    const std::vector<uint8_t> twelve = {0x10, 0, 0, 0, 4, 0, 0, 0, 'B', 'Z', 'h', '9'};

    Ptr<KeyEventStream> keys(new KeyEventStream());
    keys->AddEvent(3, 1, 1.0f);
    Ptr<Intruder> intruder(new Intruder());
    // Taken after the test has made its own Intruder, so a later difference would come from
    // loading.
    const int madeBefore = gIntruderMade;

    struct Case {
        const char* what;
        String text;
    };
    // MAX_RECORD_BYTES + 1 is the first value over the cap, and 0xffffffff would read as -1 in a
    // signed 32-bit integer and so pass a plain upper limit. The stream and Intruder texts carry
    // correct size and version words, which leaves their content as the reason to refuse them.
    const Case cases[] = {
        {"empty", String()},
        {"11 bytes", Encode({0x10, 0, 0, 0, 4, 0, 0, 0, 'B', 'Z', 'h'})},
        {"12 bytes, cut stream", Encode(twelve)},
        {"version 3", RecordText(size, 3, file)},
        {"not BZh", Encode(notBzip)},
        {"size word short of the file", RecordText(size - 10, kVersion, file)},
        {"size above the cap", RecordText(RaceRecordText::MAX_RECORD_BYTES + 1, kVersion, file)},
        {"size word of 4 GiB", RecordText(0xffffffffu, kVersion, file)},
        {"a key-event stream first", RecordText(static_cast<uint32_t>(SaveOne(keys.Get()).size()), kVersion,
                                                SaveOne(keys.Get()))},
        {"a disallowed type", RecordText(static_cast<uint32_t>(SaveOne(intruder.Get()).size()), kVersion,
                                         SaveOne(intruder.Get()))},
        {"not base64 at all", String("!!!!????")},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(RaceRecordText::Deserialize(c.text, kVersion)) << c.what;
    }
    EXPECT_EQ(gIntruderMade, madeBefore);
    // A larger size word is harmless.
    EXPECT_TRUE(RaceRecordText::Deserialize(RecordText(size + 1000, kVersion, file), kVersion));
    EXPECT_TRUE(RaceRecordText::Deserialize(good, kVersion));
}

TEST(RaceRecordText, KeyEventRangeTextLoadsBackWithItsTag)
{
    Ptr<RaceDataBase> record = SampleRecord();
    String text("unchanged");
    EXPECT_FALSE(RaceRecordText::SerializeKeyEventRange(record.Get(), 50, 40, text));
    EXPECT_STREQ(text.GetText(), "unchanged");
    EXPECT_FALSE(RaceRecordText::SerializeKeyEventRange(nullptr, 0, 40, text));
    // The end frame is excluded: of the events at 0, 40 and 41, the range from 0 to 41 keeps two.
    ASSERT_TRUE(RaceRecordText::SerializeKeyEventRange(record.Get(), 0, 41, text));
    Ptr<Object> tagged = Object::LoadFromString(text, 2);
    ASSERT_TRUE(tagged);
    EXPECT_TRUE(tagged->IsDerived(KeyEventStream::TYPE));
    EXPECT_FALSE(Object::LoadFromString(text, 3));
    Ptr<KeyEventStream> block = RaceRecordText::DeserializeKeyEventBlock(text);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->GetEventCount(), 2);
    EXPECT_EQ(block->GetEvent(1).frame, 40);
    // A block text holding anything but a key-event stream is refused.
    LogCapture log;
    // The record is saved with the same tag as a block, so its type is what gets it refused.
    EXPECT_FALSE(RaceRecordText::DeserializeKeyEventBlock(record->SaveToString(2)));
}

} // namespace RaceRecordTextTestLocal
