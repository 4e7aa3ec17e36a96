#include "core/xml/XmlAttributeReader.h"

#include "core/text/TextConversion.h"
#include "core/xml/XmlTools.h"

#include <tinyxml.h>

#include <cfloat>
#include <cstring>
#include <limits>

namespace Ro3 {

XmlAttributeReader::XmlAttributeReader(const TiXmlElement* element)
    // The names grow by sixteen slots at a time: an element reads a dozen or
    // more, and growing by one copied every name read before on each read.
    : mMarks(0, 16), mReadNames(0, 16), mElement(element), mNameBits(0), mNameBitsKnown(false), mError(false),
      mAllowUndefined(false)
{
}

XmlAttributeReader::~XmlAttributeReader() = default;

namespace {
bool IsNameLetter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

unsigned char LowerNameLetter(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

// Whether an attribute's spelling is name but for the case of its letters,
// compared in place: every element reads a dozen names or more, each against
// all its attributes, and a copy of each spelling cost more than the compare.
bool SpelledAs(const char* spelled, const String& name)
{
    const char* wanted = name.GetText();
    const int32_t length = name.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char a = static_cast<unsigned char>(spelled[i]);
        const unsigned char b = static_cast<unsigned char>(wanted[i]);
        if (a == b && a != 0)
            continue;
        if (a == 0 || !IsNameLetter(a) || !IsNameLetter(b) || LowerNameLetter(a) != LowerNameLetter(b))
            return false;
    }
    return spelled[length] == 0;
}

// Whether two texts are equal but for the case of their letters (as
// String::EqualsNoCase), compared in place: every element reads keywords.
bool TextEqualsNoCase(const char* left, const char* right)
{
    for (;; ++left, ++right) {
        const unsigned char a = static_cast<unsigned char>(*left);
        const unsigned char b = static_cast<unsigned char>(*right);
        if (a == b) {
            if (a == 0)
                return true;
            continue;
        }
        if (!IsNameLetter(a) || !IsNameLetter(b) || LowerNameLetter(a) != LowerNameLetter(b))
            return false;
    }
}

// One of 64 bits for a name, the same for every spelling of it that differs
// only in the case of its letters: from its length and its first and last
// bytes, letters lowered.
uint64_t NameBit(const char* name, size_t length)
{
    if (length == 0)
        return 1;
    const uint32_t first = LowerNameLetter(static_cast<unsigned char>(name[0]));
    const uint32_t last = LowerNameLetter(static_cast<unsigned char>(name[length - 1]));
    return uint64_t{1} << ((first * 7u + last * 3u + static_cast<uint32_t>(length)) & 63u);
}

const TiXmlAttribute* FindSpelling(const TiXmlElement* element, const String& name)
{
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        if (SpelledAs(attribute->Name(), name))
            return attribute;
    return nullptr;
}
} // namespace

String XmlAttributeReader::ResolveName(const String& name) const
{
    const TiXmlAttribute* attribute = FindAttribute(name);
    return attribute != nullptr ? String(attribute->Name()) : name;
}

uint64_t XmlAttributeReader::GetNameBits() const
{
    if (!mNameBitsKnown) {
        mNameBitsKnown = true;
        if (mElement != nullptr)
            for (const TiXmlAttribute* attribute = mElement->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next())
                mNameBits |= NameBit(attribute->Name(), std::strlen(attribute->Name()));
    }
    return mNameBits;
}

const TiXmlAttribute* XmlAttributeReader::FindAttribute(const String& name) const
{
    // Most reads ask for attributes the element does not have; the bits of
    // the element's names turn most of those away before any compare.
    if ((GetNameBits() & NameBit(name.GetText(), static_cast<size_t>(name.GetLength()))) == 0)
        return nullptr;
    // The first attribute spelled as name is the one its exact spelling finds.
    // Most reads ask for attributes the element does not have: nothing is
    // copied until a read is marked.
    return mElement != nullptr ? FindSpelling(mElement, name) : nullptr;
}

void XmlAttributeReader::MarkFound(const TiXmlAttribute* attribute, const String& name)
{
    if (attribute == nullptr) {
        MarkAttributeRead(name);
        return;
    }
    mMarks.Append(ReadMark{attribute, String()});
}

bool XmlAttributeReader::IsMarked(const TiXmlAttribute* attribute) const
{
    const char* spelled = attribute->Name();
    for (const ReadMark& mark : mMarks) {
        if (mark.attribute == attribute)
            return true;
        if (mark.attribute == nullptr && std::strcmp(mark.name.GetText(), spelled) == 0)
            return true;
    }
    return false;
}

const Array<String>& XmlAttributeReader::GetReadNames() const
{
    mReadNames.SetQuantity(0);
    for (const ReadMark& mark : mMarks)
        mReadNames.Append(mark.attribute != nullptr ? String(mark.attribute->Name()) : mark.name);
    return mReadNames;
}

bool XmlAttributeReader::CanRead(const void* out, const String& name)
{
    if (out == nullptr) {
        MarkAttributeRead(ResolveName(name));
        return false;
    }
    if (mElement == nullptr)
        return ReportError("XML Missing.", name);
    if (name.IsEmpty())
        return ReportError("Parameter Missing.", name);
    return true;
}

bool XmlAttributeReader::ReadString(String* out, const String& name, bool mandatory)
{
    if (!CanRead(out, name))
        return false;
    const TiXmlAttribute* attribute = FindAttribute(name);
    if (attribute == nullptr)
        return mandatory ? ReportError("Mandatory String-Attribute was not specified.", name) : false;
    const char* text = attribute->Value();
    if (!IsAscii(text))
        return ReportError("String-Attribute has MultiByte Chars.", name);
    *out = String(text);
    MarkFound(attribute, name);
    return true;
}

bool XmlAttributeReader::ReadUtf8String(std::wstring* out, const String& name, bool mandatory)
{
    if (!CanRead(out, name))
        return false;
    const TiXmlAttribute* attribute = FindAttribute(name);
    if (attribute == nullptr)
        return mandatory ? ReportError("Mandatory UTF-String-Attribute was not specified.", name) : false;
    if (!Utf8ToWide(*out, attribute->Value()))
        return ReportError("UTF-String-Attribute had problems decoding UTF.", name);
    MarkFound(attribute, name);
    return true;
}

bool XmlAttributeReader::ReadInt(int32_t* out, const String& name, bool mandatory, int32_t minimum,
                                 int32_t maximum)
{
    if (!CanRead(out, name))
        return false;
    const TiXmlAttribute* attribute = FindAttribute(name);
    const char* text = attribute != nullptr ? attribute->Value() : nullptr;
    if (text == nullptr || *text == 0) {
        *out = 0;
        MarkFound(attribute, name);
        return mandatory ? ReportError("Mandatory Integer-Attribute was not specified.", name) : false;
    }
    const int32_t value = XmlTools::ParseInt(text);
    *out = value;
    MarkFound(attribute, name);
    if (value < minimum)
        return ReportError("Integer-Attribute was below Minimum.", name);
    if (value > maximum)
        return ReportError("Integer-Attribute was above Maximum.", name);
    return true;
}

bool XmlAttributeReader::ReadFloat(float* out, const String& name, bool mandatory, float minimum, float maximum)
{
    if (!CanRead(out, name))
        return false;
    const TiXmlAttribute* attribute = FindAttribute(name);
    const char* text = attribute != nullptr ? attribute->Value() : nullptr;
    if (text != nullptr && *text == 0)
        *out = 0.0f;
    if (text == nullptr || *text == 0)
        return mandatory ? ReportError("Mandatory Float-Attribute was not specified.", name) : false;
    const double parsed = XmlTools::ParseDouble(text);
    // Beyond the float range the value becomes an infinity rather than undefined.
    const float infinity = std::numeric_limits<float>::infinity();
    const float value = parsed > static_cast<double>(FLT_MAX)    ? infinity
                        : parsed < -static_cast<double>(FLT_MAX) ? -infinity
                                                                 : static_cast<float>(parsed);
    *out = value;
    if (value < minimum)
        return ReportError("Float-Attribute was below Minimum.", name);
    if (value > maximum)
        return ReportError("Float-Attribute was above Maximum.", name);
    MarkFound(attribute, name);
    return true;
}

bool XmlAttributeReader::ReadEnum(int32_t* out, const String& name, const char* const* values, int32_t valueCount,
                                  bool mandatory, int32_t defaultValue)
{
    if (!CanRead(out, name))
        return false;
    if (values == nullptr || valueCount <= 0)
        return ReportError("Parameter Missing.", name);
    const TiXmlAttribute* attribute = FindAttribute(name);
    const char* text = attribute != nullptr ? attribute->Value() : nullptr;
    MarkFound(attribute, name);
    if (text == nullptr || *text == 0) {
        if (mandatory)
            return ReportError("Mandatory Enum-Attribute was not specified.", name);
        *out = defaultValue;
        return true;
    }
    for (int32_t i = 0; i < valueCount; ++i) {
        if (values[i] != nullptr && TextEqualsNoCase(text, values[i])) {
            *out = i;
            return true;
        }
    }
    return ReportError("Enum-Attribute has unknown value.", name);
}

void XmlAttributeReader::MarkAttributeRead(const String& name) { mMarks.Append(ReadMark{nullptr, name}); }

void XmlAttributeReader::AllowUndefinedAttributes() { mAllowUndefined = true; }

bool XmlAttributeReader::CheckForErrors()
{
    if (mError)
        return true;
    if (mAllowUndefined)
        return false;
    // Strict readers treat true as failure, so a problem found here must be returned too.
    if (mElement == nullptr) {
        ReportError("XML Missing.", String("CheckForErrors()"));
        return true;
    }
    for (const TiXmlAttribute* attribute = mElement->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        if (!IsMarked(attribute)) {
            ReportError("undefined Attribute.", String(attribute->Name()));
            return true;
        }
    }
    return mError;
}

bool XmlAttributeReader::ReportError(const char* message, const String& name)
{
    mError = true;
    XmlTools::ReportError(message, name.GetText(), mElement);
    return false;
}

} // namespace Ro3
