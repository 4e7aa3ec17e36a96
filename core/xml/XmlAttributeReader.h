#pragma once
// Reads the attributes of one XML element with type, range and enumeration
// checks, remembers which attributes were read, and reports every attribute of
// the element that nobody asked for. Problems are logged with the element's
// position and flag the reader; CheckForErrors tells the caller.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

class TiXmlAttribute;
class TiXmlElement;

namespace Ro3 {

class XmlAttributeReader {
public:
    explicit XmlAttributeReader(const TiXmlElement* element);
    virtual ~XmlAttributeReader();

    // Every read returns true on success; names match the element's attributes ignoring case.
    virtual bool ReadString(String* out, const String& name, bool mandatory);
    virtual bool ReadUtf8String(std::wstring* out, const String& name, bool mandatory);
    virtual bool ReadFloat(float* out, const String& name, bool mandatory, float minimum, float maximum);
    virtual bool ReadInt(int32_t* out, const String& name, bool mandatory, int32_t minimum, int32_t maximum);
    // out becomes the index of the first value text equal to the attribute ignoring case.
    virtual bool ReadEnum(int32_t* out, const String& name, const char* const* values, int32_t valueCount,
                          bool mandatory, int32_t defaultValue);
    virtual void MarkAttributeRead(const String& name);
    virtual void AllowUndefinedAttributes();
    // True when anything was reported: by an earlier read, or now for a missing
    // element or the first attribute that was never read.
    virtual bool CheckForErrors();
    // Flags the reader and logs the message with the name and the element; false.
    virtual bool ReportError(const char* message, const String& name);
    // The name as spelled on the element when an attribute matches it ignoring case.
    virtual String ResolveName(const String& name) const;
    // Whether an attribute matches the name ignoring case; nothing is marked.
    bool HasAttribute(const String& name) const { return FindAttribute(name) != nullptr; }

    bool HasError() const { return mError; }
    // The names marked read, in the order of their marks, each as the element
    // spells it when it has that attribute.
    const Array<String>& GetReadNames() const;

private:
    // The first attribute spelled as name but for case, or null.
    const TiXmlAttribute* FindAttribute(const String& name) const;
    // A bit for each of the element's attribute names (see NameBit), taken
    // on the first read: the element's attributes stay as they are while a
    // reader reads them.
    uint64_t GetNameBits() const;
    // Marks the attribute's own spelling read, or name when there is none.
    void MarkFound(const TiXmlAttribute* attribute, const String& name);
    // The shared first checks of every read; false when the read cannot go on.
    bool CanRead(const void* out, const String& name);

    // One mark: a found attribute by its address, which costs no copy of its
    // name (an element's reads mark a dozen or more), or a name given by a
    // caller. Attribute names are unique on an element, so the address stands
    // for exactly the name it spells.
    struct ReadMark {
        const TiXmlAttribute* attribute;
        String name;
    };
    bool IsMarked(const TiXmlAttribute* attribute) const;

    Array<ReadMark> mMarks;
    // Spelled out from the marks when asked for.
    mutable Array<String> mReadNames;
    const TiXmlElement* mElement;
    mutable uint64_t mNameBits;
    mutable bool mNameBitsKnown;
    bool mError;
    bool mAllowUndefined;
};

} // namespace Ro3
