// The seeds of the race-record fuzz target are what our writers make: a record
// text (the game's record with its player), a key-event block text, a
// key-event stream's object file and a live opponent's block, each behind the
// byte that picks its reader. This test checks that the committed seeds are
// still what the writers make, and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "race/records/RaceRecordText.h"

#include "net/records/PlayerInfo.h"
#include "race/records/RaceData.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RaceRecordSeedCorpusTestLocal {

using namespace Ro3;

std::vector<uint8_t> Prefixed(uint8_t mode, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed{mode};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

std::vector<uint8_t> TextBytes(const String& text)
{
    return std::vector<uint8_t>(text.GetText(), text.GetText() + text.GetLength());
}

TEST(RaceRecordSeedCorpus, SeedsAreWhatTheWritersMakeAndReadBack)
{
    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(L"seed");
    player->SetEdition("en");
    player->SetCountry(44);
    Ptr<RaceData> record;
    {
        LogCapture quiet;
        record = new RaceData(1, 10, player.Get(), nullptr, 3, 2, 70000);
    }
    record->SetFinalTime(65432);
    record->SetTopSpeed(90);
    record->SetMaxJumpDist(12);
    record->SetFinishState(RaceData::FINISHED);
    record->AppendCheckpointTime(30000);
    KeyEventStream* keys = record->GetKeyEvents();
    keys->AddEvent(0, 0, 1.0f);
    keys->AddEvent(12, 0, 0.0f);
    keys->AddEvent(12, 2, 1.0f);
    keys->AddState(499, std::vector<uint8_t>(84, 3));
    String recordText;
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), 4, recordText));
    ASSERT_TRUE(RaceRecordText::Deserialize(recordText, 4));
    String blockText;
    ASSERT_TRUE(RaceRecordText::SerializeKeyEventRange(record.Get(), 0, 13, blockText));
    ASSERT_TRUE(RaceRecordText::DeserializeKeyEventBlock(blockText));
    const std::vector<uint8_t> streamFile = Ro3Test::SaveOne(keys);
    Ro3Test::ExpectSeedLoadsAndLinks("keys.wmof", streamFile);

    Ro3Test::CompareOrRewriteSeed("race_record_fuzz", "record.txt", Prefixed(0, TextBytes(recordText)));
    Ro3Test::CompareOrRewriteSeed("race_record_fuzz", "block.txt", Prefixed(1, TextBytes(blockText)));
    Ro3Test::CompareOrRewriteSeed("race_record_fuzz", "keys.wmof", Prefixed(2, streamFile));

    // A live opponent's block: first frame 0 and 13 frames, then its text.
    std::vector<uint8_t> live{0, 0, 0, 0, 13, 0, 0, 0};
    const std::vector<uint8_t> blockBytes = TextBytes(blockText);
    live.insert(live.end(), blockBytes.begin(), blockBytes.end());
    Ro3Test::CompareOrRewriteSeed("race_record_fuzz", "live.txt", Prefixed(3, live));
}

} // namespace RaceRecordSeedCorpusTestLocal
