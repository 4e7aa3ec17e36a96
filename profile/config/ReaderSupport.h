#pragma once
// Shared steps of the game's configuration readers. A reader's result comes
// from its own reads: attributes nobody declared are reported by the final
// check but do not make the reader fail.
#include "core/text/String.h"
#include "core/xml/XmlAttributeReader.h"

#include <cstdint>
#include <limits>

class TiXmlElement;

namespace Ro3 {

namespace ReaderSupport {

constexpr int32_t kAnyInt = std::numeric_limits<int32_t>::max();
constexpr float kAnyFloat = std::numeric_limits<float>::max();

// Whether no read failed; reports the attributes nobody read.
inline bool Finish(XmlAttributeReader& reader)
{
    const bool failed = reader.HasError();
    reader.CheckForErrors();
    return !failed;
}

// The reads keep the target unless the attribute was read: a missing optional
// attribute leaves its preset.
inline bool ReadInt(XmlAttributeReader& reader, int32_t* out, const char* name, bool mandatory, int32_t minimum,
                    int32_t maximum)
{
    int32_t value = *out;
    const bool read = reader.ReadInt(&value, name, mandatory, minimum, maximum);
    if (read)
        *out = value;
    return read;
}

inline bool ReadFloat(XmlAttributeReader& reader, float* out, const char* name, bool mandatory, float minimum,
                      float maximum)
{
    float value = *out;
    const bool read = reader.ReadFloat(&value, name, mandatory, minimum, maximum);
    if (read)
        *out = value;
    return read;
}

inline bool ReadText(XmlAttributeReader& reader, String* out, const char* name, bool mandatory)
{
    String value = *out;
    const bool read = reader.ReadString(&value, name, mandatory);
    if (read)
        *out = value;
    return read;
}

inline bool ReadAnyInt(XmlAttributeReader& reader, int32_t* out, const char* name, bool mandatory)
{
    return ReadInt(reader, out, name, mandatory, -kAnyInt - 1, kAnyInt);
}

inline bool ReadAnyFloat(XmlAttributeReader& reader, float* out, const char* name, bool mandatory)
{
    return ReadFloat(reader, out, name, mandatory, -kAnyFloat, kAnyFloat);
}

// The first child element of that name, or null.
TiXmlElement* Child(TiXmlElement* parent, const char* name);

} // namespace ReaderSupport

} // namespace Ro3
