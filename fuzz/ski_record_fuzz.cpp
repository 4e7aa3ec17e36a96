// Race records of the demo run, as ghosts and validation jobs come from a
// server, replayed by the real skier on the generated demo track for 2,000
// steps. The input mutates the recorded run: groups of eight bytes, each
// either a key event added to the record (a frame of two bytes, a key of any
// value as four bytes, a value byte), or, with the top bit of the first byte
// set, a byte of one of the record's snapshots flipped. No record may crash
// the replay or bring a value that is not a number into its snapshots.
#include "core/objects/StartupPhases.h"
#include "physics/RigidBodyP2.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "tests/skier/skier/SkiRun.h"
#include "tests/skier/skier/SkierTestRace.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifndef RO3_CONTENT_DIR
#define RO3_CONTENT_DIR "content"
#endif

namespace SkiRecordFuzzLocal {

namespace {

constexpr uint32_t kSteps = 2000;
constexpr size_t kMaxInputSize = 4096;

struct Fixture {
    std::unique_ptr<Ro3Test::SkierTestRace> race;
    Ro3::Ptr<Ro3::RaceData> record;
};

Fixture& GetFixture()
{
    static Fixture* fixture = [] {
        Ro3::RunPreMainInitializers();
        Fixture* made = new Fixture();
        made->race.reset(new Ro3Test::SkierTestRace(RO3_CONTENT_DIR "/"));
        if (!made->race->IsLoaded())
            std::abort();
        Ro3Test::SkiRun run(*made->race);
        made->record = run.RecordRun(0, kSteps).record;
        if (!made->record)
            std::abort();
        return made;
    }();
    return *fixture;
}

int32_t Word(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int32_t i = 3; i >= 0; --i)
        value = value << 8 | bytes[i];
    int32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    Fixture& fixture = GetFixture();
    Ro3::Ptr<Ro3::RaceData> record = fixture.record->Clone();
    Ro3::KeyEventStream* source = fixture.record->GetKeyEvents();
    Ro3::Ptr<Ro3::KeyEventStream> stream(new Ro3::KeyEventStream());
    for (int32_t i = 0; i < source->GetEventCount(); ++i)
        stream->AddEvent(source->GetEvent(i).frame, source->GetEvent(i).key, source->GetEvent(i).value);
    std::vector<std::vector<uint8_t>> states;
    std::vector<int32_t> stateFrames;
    for (int32_t i = 0; i < source->GetStateCount(); ++i) {
        states.push_back(source->GetState(i).bytes);
        stateFrames.push_back(source->GetState(i).frame);
    }
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        const uint8_t* group = data + offset;
        if ((group[0] & 0x80) != 0) {
            if (states.empty())
                continue;
            std::vector<uint8_t>& bytes = states[group[1] % states.size()];
            if (!bytes.empty())
                bytes[group[2] % bytes.size()] ^= group[3];
            continue;
        }
        const int32_t frame = static_cast<int32_t>(group[0] | group[1] << 8) - 64;
        stream->AddEvent(frame, Word(group + 2), static_cast<float>(static_cast<int8_t>(group[6])));
    }
    for (size_t i = 0; i < states.size(); ++i)
        stream->AddState(stateFrames[i], states[i]);
    record->SetKeyEvents(stream.Get());

    Ro3Test::SkiRun run(*fixture.race);
    const Ro3Test::SkiRunResult replay = run.Replay(record.Get(), kSteps);
    if (!replay.record)
        std::abort();
    Ro3::KeyEventStream* written = replay.record->GetKeyEvents();
    for (int32_t i = 0; i < written->GetStateCount(); ++i) {
        const std::vector<uint8_t>& bytes = written->GetState(i).bytes;
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            float value = 0.0f;
            std::memcpy(&value, bytes.data() + at, sizeof(value));
            if (!std::isfinite(value))
                std::abort();
        }
    }
    return 0;
}

} // namespace SkiRecordFuzzLocal
