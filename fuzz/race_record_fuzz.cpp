// Race records come from the server (ghosts), from profiles on disk and from
// validation jobs; key-event blocks from other racers during an online race.
// The first byte chooses the reader: 0 a record text, 1 a key-event block text,
// 3 the blocks of a live opponent (two frame words, then the block's text),
// anything else the rest as an object file holding a key-event stream.
// Whatever the bytes, a reader must stay inside them, allocate only what they
// can fill, and give a record that saves again, clones, and whose readable
// lines encode back into the text it saves as.
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordDump.h"
#include "race/records/RaceRecordText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace RaceRecordFuzzLocal {

namespace {

void CheckRecord(Ro3::RaceDataBase* record)
{
    Ro3::String again;
    if (!Ro3::RaceRecordText::Serialize(record, 4, again))
        std::abort();
    std::string lines;
    std::string error;
    if (Ro3::RaceRecordDump::Dump(again, lines, error)) {
        Ro3::String encoded;
        if (!Ro3::RaceRecordDump::Encode(lines, encoded, error) || !(encoded == again))
            std::abort();
    }
    if (record->IsDerived(Ro3::RaceData::TYPE)) {
        Ro3::RaceData* data = static_cast<Ro3::RaceData*>(record);
        if (!data->Clone())
            std::abort();
        data->GetLastFrame();
    }
}

int32_t Word(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return static_cast<int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size < 1 || size > (1u << 22))
        return 0;
    const uint8_t mode = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const int32_t restSize = static_cast<int32_t>(size - 1);
    if (mode == 0) {
        const Ro3::String text(restSize, rest);
        Ro3::Ptr<Ro3::RaceDataBase> record = Ro3::RaceRecordText::Deserialize(text, 4);
        if (record)
            CheckRecord(record.Get());
    } else if (mode == 1) {
        const Ro3::String text(restSize, rest);
        Ro3::Ptr<Ro3::KeyEventStream> block = Ro3::RaceRecordText::DeserializeKeyEventBlock(text);
        if (block && block->GetEventCount() < 0)
            std::abort();
    } else if (mode == 3) {
        if (restSize < 8)
            return 0;
        Ro3::Ptr<Ro3::RaceData> live(new Ro3::RaceData());
        live->SetDataType(Ro3::RaceData::LIVE_OPPONENT);
        Ro3::RaceData::BroadcastBlock block;
        block.firstFrame = Word(data + 1);
        block.frameCount = Word(data + 5);
        block.data = Ro3::String(restSize - 8, rest + 8);
        live->AppendKeyEvents(block, 0.01);
        block.frameCount = 0;
        live->AppendKeyEvents(block, 0.01);
        CheckRecord(live.Get());
    } else {
        Ro3::Stream stream;
        stream.SetAllowedTypes({&Ro3::KeyEventStream::TYPE});
        if (stream.Load(data + 1, restSize) && stream.LinkOnly()) {
            for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
                Ro3::Object* object = stream.GetTopLevel(i);
                if (!object->IsDerived(Ro3::KeyEventStream::TYPE))
                    std::abort();
                Ro3::KeyEventStream* keys = static_cast<Ro3::KeyEventStream*>(object);
                int32_t key = 0;
                float value = 0.0f;
                for (int32_t e = 0; e < keys->GetEventCount(); ++e)
                    keys->ReadEvent(keys->GetEvent(e).frame, key, value);
            }
        }
    }
    return 0;
}

} // namespace RaceRecordFuzzLocal
