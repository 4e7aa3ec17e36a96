/*
 * Packs a race record into text and unpacks it again. The text is Base64 over an eight-byte
 * header, holding the unpacked size and the version, followed by the object stream compressed with
 * bzip2. Reading checks the header before it decompresses, then loads with a list of allowed types
 * that AllowRecordType can extend under a mutex. Key-event ranges go a separate way, as tagged
 * strings the objects save and load themselves.
 */
#include "race/records/RaceRecordText.h"

#include "core/codecs/Base64.h"
#include "core/objects/Stream.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace Ro3 {

namespace {

// Built on the first call, so a type registered while another source file sets up its globals
// finds the mutex ready. ExtraAllowed works the same way.
std::mutex& AllowedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<const Rtti*>& ExtraAllowed()
{
    static std::vector<const Rtti*> types;
    return types;
}

// Lowest byte first, whatever the machine's own order: 1000 is 0x3e8 and gives e8 03 00 00.
void WriteWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

// Adding a type twice has no effect. Only its address is kept, so the type must outlive every
// later read.
void RaceRecordText::AllowRecordType(const Rtti& type)
{
    std::lock_guard<std::mutex> lock(AllowedMutex());
    std::vector<const Rtti*>& types = ExtraAllowed();
    if (std::find(types.begin(), types.end(), &type) == types.end())
        types.push_back(&type);
}

// Returns a copy, so callers can use the list without the lock; types added later do not show up
// in it.
std::vector<const Rtti*> RaceRecordText::GetAllowedTypes()
{
    std::vector<const Rtti*> types{&RaceDataBase::TYPE, &KeyEventStream::TYPE, &PlayerInfo::TYPE,
                                   &SkierAppearance::TYPE, &SkiSettings::TYPE};
    std::lock_guard<std::mutex> lock(AllowedMutex());
    for (const Rtti* type : ExtraAllowed())
        types.push_back(type);
    return types;
}

bool RaceRecordText::Serialize(RaceDataBase* record, int32_t version, String& text)
{
    if (record == nullptr)
        return false;
    Ptr<RaceDataBase> held(record);
    Stream stream;
    stream.Insert(record);
    stream.RemoveAll();
    uint8_t* saved = nullptr;
    int32_t size = 0;
    if (!stream.Save(saved, size))
        return false;
    std::unique_ptr<uint8_t[]> owned(saved);
    // bzip2 asks for room of the input plus one percent plus 600 bytes: 10000 bytes need 10700,
    // and the header adds 8. The sum is done in 64 bits so that it cannot wrap before the range
    // check.
    const uint64_t capacity = uint64_t(size) + uint64_t(size) / 100 + 600;
    if (capacity + 8 > uint64_t(INT32_MAX))
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity) + 8);
    WriteWord(buffer.data(), static_cast<uint32_t>(size));
    WriteWord(buffer.data() + 4, static_cast<uint32_t>(version));
    unsigned int compressed = static_cast<unsigned int>(capacity);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(buffer.data() + 8), &compressed,
                                                reinterpret_cast<char*>(saved), static_cast<unsigned int>(size), 9,
                                                0, 30);
    if (result != BZ_OK)
        return false;
    text = Base64Encode(buffer.data(), static_cast<int32_t>(compressed) + 8);
    return true;
}

Ptr<RaceDataBase> RaceRecordText::Deserialize(const String& text, int32_t version)
{
    if (text.GetLength() <= 0)
        return Ptr<RaceDataBase>();
    const Array<uint8_t> decoded = Base64Decode(text);
    const int32_t length = decoded.GetQuantity();
    if (length < 12)
        return Ptr<RaceDataBase>();
    const uint8_t* bytes = decoded.GetElements();
    const uint32_t size = ReadWord(bytes);
    if (static_cast<int32_t>(ReadWord(bytes + 4)) != version)
        return Ptr<RaceDataBase>();
    if (bytes[8] != 'B' || bytes[9] != 'Z' || bytes[10] != 'h')
        return Ptr<RaceDataBase>();
    // The size comes from the text itself, so it is bounded before that much memory is allocated.
    if (size == 0 || size > MAX_RECORD_BYTES)
        return Ptr<RaceDataBase>();
    std::vector<uint8_t> file(size);
    unsigned int produced = size;
    const int result =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(file.data()), &produced,
                                   reinterpret_cast<char*>(const_cast<uint8_t*>(bytes + 8)),
                                   static_cast<unsigned int>(length - 8), 0, 0);
    // produced goes in as the room available and comes out as the bytes written. Data that unpacks
    // to more than the header's size fails here.
    if (result != BZ_OK)
        return Ptr<RaceDataBase>();
    Stream stream;
    stream.SetAllowedTypes(GetAllowedTypes());
    if (!stream.Load(file.data(), static_cast<int32_t>(produced)) || !stream.LinkOnly())
        return Ptr<RaceDataBase>();
    if (stream.GetTopLevelQuantity() < 1)
        return Ptr<RaceDataBase>();
    Object* first = stream.GetTopLevel(0);
    if (first == nullptr || !first->IsDerived(RaceDataBase::TYPE))
        return Ptr<RaceDataBase>();
    // The returned pointer is made while the stream still exists, before the stream's destructor
    // runs.
    return Ptr<RaceDataBase>(static_cast<RaceDataBase*>(first));
}

// An end before first is refused. The text is replaced only once the range has been saved, so a
// failure leaves it as it was.
bool RaceRecordText::SerializeKeyEventRange(RaceDataBase* record, int32_t first, int32_t end, String& text)
{
    if (record == nullptr || end < first)
        return false;
    Ptr<KeyEventStream> range = record->GetKeyEvents()->CopyFrameRange(first, end);
    if (!range)
        return false;
    const String saved = range->SaveToString(KEY_EVENT_BLOCK_TAG);
    if (saved.IsEmpty())
        return false;
    text = saved;
    return true;
}

Ptr<KeyEventStream> RaceRecordText::DeserializeKeyEventBlock(const String& text)
{
    const Ptr<Object> loaded = Object::LoadFromString(text, KEY_EVENT_BLOCK_TAG, {&KeyEventStream::TYPE});
    if (!loaded || !loaded->IsDerived(KeyEventStream::TYPE))
        return Ptr<KeyEventStream>();
    return Ptr<KeyEventStream>(static_cast<KeyEventStream*>(loaded.Get()));
}

} // namespace Ro3
