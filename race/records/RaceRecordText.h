#pragma once
// The text form in which race records leave memory (ghosts from the server, the
// profile's training runs, validation jobs): base64 of two little-endian words,
// the size of the object file and the race-data version, followed by the object
// file compressed with bzip2. And the text of a block of key events that an
// online race broadcasts while it runs: a key-event stream saved as tagged text.
//
// Both readers take text from peers, so the object file may only make the types
// a race record is made of: the record family (the game's RaceData included),
// key-event streams, the player information, the skier appearance, the ski
// settings and the types registered with AllowRecordType.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "race/records/RaceDataBase.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class RaceRecordText {
public:
    // The tag of a key-event block text.
    static constexpr int32_t KEY_EVENT_BLOCK_TAG = 2;
    // The largest object file a record text may declare. A three-minute run is
    // well below 1 MiB; without a cap the size word alone would make the reader
    // allocate up to 4 GiB.
    static constexpr uint32_t MAX_RECORD_BYTES = 16u << 20;

    // False for a null record or when the save or the compression fails.
    static bool Serialize(RaceDataBase* record, int32_t version, String& text);
    // Null, silently, for an empty text, fewer than 12 bytes, another version,
    // no bzip2 stream, a size above MAX_RECORD_BYTES, a stream that does not
    // decompress into the declared size, an object file that does not load and
    // link (another type than the allowed ones included), or a first object
    // that is no race record.
    static Ptr<RaceDataBase> Deserialize(const String& text, int32_t version);

    // The key events and key states of the frames [first, end) of the record's
    // stream as a tagged text; false (leaving the text) for an empty range or
    // a null record.
    static bool SerializeKeyEventRange(RaceDataBase* record, int32_t first, int32_t end, String& text);
    // The stream of such a text; null when it does not load or holds another type.
    static Ptr<KeyEventStream> DeserializeKeyEventBlock(const String& text);

    // Lets record texts hold objects of the type and its subtypes; the game's
    // record registers what it adds at start-up.
    static void AllowRecordType(const Rtti& type);
    // The types a record text may make.
    static std::vector<const Rtti*> GetAllowedTypes();
};

} // namespace Ro3
