/*
 * Converts a race record between its packed text and indented lines, in both directions. Dump has
 * RaceRecordText turn the text into objects, and Writer walks their class attributes depth first,
 * printing as it goes. Encode goes the other way: Reader cuts the lines into words, builds objects
 * and sets their attributes by name, and RaceRecordText packs the result. The printing helpers and
 * the parsers mirror each other, so a change to the format has to be made on both sides. A failure
 * at any depth ends the whole conversion with one reason.
 */
#include "race/records/RaceRecordDump.h"

#include "core/codecs/Base64.h"
#include "core/containers/Array.h"
#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/text/TextConversion.h"
#include "race/records/RaceRecordText.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace Ro3 {

namespace {

// Nested objects deeper than this are refused: a record is three levels deep.
constexpr int kMaxDepth = 16;
constexpr const char* kHeader = "race-record";

// Copies by length instead of stopping at a zero byte, so Quote can still write an embedded zero
// as \x00.
std::string Bytes(const String& text)
{
    return std::string(text.GetText(), static_cast<size_t>(text.GetLength()));
}

// Keeps a text on one line and inside its quotes, because Reader splits at line ends before it
// looks at quotes. A line feed becomes \x0a, a quote or backslash gets a backslash in front, and
// SplitLine undoes both.
std::string Quote(const std::string& bytes)
{
    std::string out = "\"";
    // Taken as unsigned so that UTF-8 bytes from 0x80 up are copied unchanged; as negative signed
    // values they would pass the < 0x20 test and be escaped.
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Prints nine significant digits, enough to bring back any finite float, and reads them again to
// make sure: 0.1f becomes 0.100000001. A value whose bits do not survive, such as a NaN with a
// payload, is written as eight hex digits.
std::string FloatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    const float back = std::strtof(text, nullptr);
    // Bits are compared, not values: == would call 0 and -0 equal and a NaN unequal to itself.
    if (std::memcmp(&back, &value, sizeof(float)) != 0) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        std::snprintf(text, sizeof(text), "0x%08" PRIx32, bits);
    }
    return text;
}

// The round trip of FloatText with the sizes of a double. ParseDouble knows the bit form by its 18
// characters, so the zero padding to 16 digits must stay.
std::string DoubleText(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    const double back = std::strtod(text, nullptr);
    if (std::memcmp(&back, &value, sizeof(double)) != 0) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        std::snprintf(text, sizeof(text), "0x%016" PRIx64, bits);
    }
    return text;
}

// High half first: 0x5a gives 5, then a. Nothing separates the bytes, so ParseHex relies on two
// digits for each.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The class attributes of the object's type and its bases, bases first.
std::vector<const ClassAttributeDeclaration*> Declarations(const Object& object)
{
    std::vector<const Rtti*> chain;
    // The walk goes from the object's own type up to the root, so each base is inserted in front:
    // for C over B over A the chain ends up A, B, C.
    for (const Rtti* record = &object.GetType(); record != nullptr; record = record->GetBase())
        chain.insert(chain.begin(), record);
    std::vector<const ClassAttributeDeclaration*> declarations;
    for (const Rtti* record : chain)
        for (int32_t i = 0; i < record->GetClassAttributeQuantity(); ++i)
            declarations.push_back(record->GetClassAttribute(i));
    return declarations;
}

// Prints one object tree into out. An instance serves a single record, since mSeen and out grow
// over the whole walk and are not reset. After a failure out holds a partial dump, which the
// caller must drop.
class Writer {
public:
    // The record counts as seen from the start, so an attribute that points back to it is refused
    // as a second reference.
    explicit Writer(const Object* record) : mSeen{record} {}

    std::ostringstream out;
    std::string error;

    // Writes the attribute lines of one object; the caller adds the opening and end lines. Each
    // depth level indents by two blanks, and Dump starts at 1 so that the record's attributes
    // stand in from its object line.
    bool Body(Object& object, int depth)
    {
        if (depth > kMaxDepth)
            return Fail("objects nested too deep");
        // The lines have a place for class attributes only. Leaving instance attributes out
        // silently would lose them when the lines are encoded again.
        if (object.GetInstanceAttributeQuantity() > 0)
            return Fail("instance attributes are not written");
        const std::string indent(2 * static_cast<size_t>(depth), ' ');
        for (const ClassAttributeDeclaration* declaration : Declarations(object)) {
            Ptr<Attribute> value = declaration->GetValue(object);
            const std::string name = declaration->GetName().GetText();
            if (!value)
                return Fail("attribute " + name + " has no value");
            // Only the name goes out here. Value adds the kind, the value and the line end, so a
            // new branch there has to finish the line itself.
            out << indent << name << ' ';
            if (!Value(*value, name, indent, depth))
                return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& reason)
    {
        error = reason;
        return false;
    }

    // Chooses the kind word from the attribute's type. Reader's Value checks the same word against
    // the attribute it finds, so a new kind needs a branch in both.
    bool Value(Attribute& value, const std::string& name, const std::string& indent, int depth)
    {
        if (value.IsDerived(AttributeInt::TYPE)) {
            out << "int " << static_cast<AttributeInt&>(value).Get() << '\n';
        } else if (value.IsDerived(AttributeFloat::TYPE)) {
            out << "float " << FloatText(static_cast<AttributeFloat&>(value).Get()) << '\n';
        } else if (value.IsDerived(AttributeDouble::TYPE)) {
            out << "double " << DoubleText(static_cast<AttributeDouble&>(value).Get()) << '\n';
        } else if (value.IsDerived(AttributeBool::TYPE)) {
            out << "bool " << (static_cast<AttributeBool&>(value).Get() ? 1 : 0) << '\n';
        } else if (value.IsDerived(AttributeString::TYPE)) {
            const String text = static_cast<AttributeString&>(value).Get();
            out << "string " << Quote(Bytes(text)) << '\n';
        } else if (value.IsDerived(AttributeWstring::TYPE)) {
            std::string utf8;
            if (!WideToUtf8(utf8, static_cast<AttributeWstring&>(value).Get()))
                return Fail("attribute " + name + " holds text UTF-8 cannot hold");
            out << "wstring " << Quote(utf8) << '\n';
        } else if (value.IsDerived(AttributeObject::TYPE)) {
            return ObjectValue(static_cast<AttributeObject&>(value).GetObject(), indent, depth);
        } else if (value.IsDerived(AttributeArray::TYPE)) {
            return ArrayValue(value, name);
        } else {
            return Fail("attribute " + name + " of type " + value.GetType().GetName() + " is not written");
        }
        return true;
    }

    // The indent is that of the attribute line, so the closing end lines up with the line that
    // opened the object, while the contents sit two blanks further in.
    bool ObjectValue(Object* target, const std::string& indent, int depth)
    {
        if (target == nullptr) {
            out << "null\n";
            return true;
        }
        // Lines give every object once, where it is referenced: an object
        // referenced twice would come back as two.
        for (const Object* seen : mSeen)
            if (seen == target)
                return Fail("an object is referenced twice");
        // Recorded before the walk goes down, so a descendant that points back here is caught. The
        // entry stays afterwards, which also catches a second reference from elsewhere in the
        // record.
        mSeen.push_back(target);
        const std::string name = Quote(Bytes(target->GetName()));
        // The exact type is asked for because a keys line has no type word and Reader builds a
        // plain KeyEventStream from it. A derived type takes the object form below, which names
        // its type.
        if (target->GetType().IsExactly(KeyEventStream::TYPE)) {
            const KeyEventStream& keys = static_cast<const KeyEventStream&>(*target);
            out << "keys " << name << '\n';
            for (int32_t i = 0; i < keys.GetEventCount(); ++i) {
                const KeyEventStream::KeyEntry& entry = keys.GetEvent(i);
                out << indent << "  event " << entry.frame << ' ' << entry.key << ' ' << FloatText(entry.value)
                    << '\n';
            }
            for (int32_t i = 0; i < keys.GetStateCount(); ++i) {
                const KeyEventStream::StateEntry& entry = keys.GetState(i);
                out << indent << "  state " << entry.frame << ' ' << entry.bytes.size();
                // An empty snapshot stops after its count, as in "state 499 0". Keys in Reader has
                // a three-word case for that form.
                if (!entry.bytes.empty())
                    out << ' ' << Hex(entry.bytes);
                out << '\n';
            }
            out << indent << "end\n";
            return true;
        }
        out << "object " << target->GetType().GetName() << ' ' << name << '\n';
        if (!Body(*target, depth + 1))
            return false;
        out << indent << "end\n";
        return true;
    }

    // Int and float elements are told apart by the name of the element type. The size check
    // matters because each element is copied below as four raw bytes. An empty array writes just
    // its kind word.
    bool ArrayValue(Attribute& value, const std::string& name)
    {
        ArrayBase* array = static_cast<ArrayBase*>(value.GetValuePointer());
        if (array == nullptr || array->GetElementSize() != 4)
            return Fail("array " + name + " is not written");
        const std::string element = array->GetElementTypeName(true);
        const bool ints = element == AttributeInt::TYPE.GetName();
        if (!ints && element != AttributeFloat::TYPE.GetName())
            return Fail("array " + name + " of " + element + " is not written");
        out << (ints ? "ints" : "floats");
        for (int32_t i = 0; i < array->GetQuantity(); ++i) {
            const void* address = array->AtAddress(i);
            if (ints) {
                int32_t number = 0;
                std::memcpy(&number, address, sizeof(number));
                out << ' ' << number;
            } else {
                float number = 0.0f;
                std::memcpy(&number, address, sizeof(number));
                out << ' ' << FloatText(number);
            }
        }
        out << '\n';
        return true;
    }

    std::vector<const Object*> mSeen;
};

// One line cut into words; a quoted word keeps its blanks and loses its escapes.
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    // The two lists grow in step: quoted[n] tells whether words[n] stood in quotes, which lets
    // Reader insist on quotes around a text. After false they may hold part of the line.
    words.clear();
    quoted.clear();
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a blank, so lines ending in CR LF read like lines ending in
        // LF.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
            words.push_back(word);
            quoted.push_back(false);
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            const char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                word += c;
                continue;
            }
            if (i >= line.size())
                return false;
            const char escaped = line[i++];
            if (escaped == '"' || escaped == '\\') {
                word += escaped;
            } else if (escaped == 'x' && i + 2 <= line.size()) {
                // i already stands past the x, so the digits are at i and i + 1. For \x41 strtol
                // gives 65 and the word gains an A. The end check refuses \x4g, which would
                // otherwise pass as 4.
                char digits[3] = {line[i], line[i + 1], 0};
                char* end = nullptr;
                const long code = std::strtol(digits, &end, 16);
                if (end != digits + 2)
                    return false;
                word += static_cast<char>(code);
                i += 2;
            } else {
                return false;
            }
        }
        if (!closed)
            return false;
        // Pushed even when empty: "" is a word of its own, and object and keys lines count on it
        // for objects without a name.
        words.push_back(word);
        quoted.push_back(true);
    }
    return true;
}

// Accepts a decimal number that fits int32_t and leaves value alone on failure. The empty word
// needs its own test, because strtoll would return 0 with end on the terminator and look
// successful. 2147483648 fits a long long and is then refused by the range check.
bool ParseInt(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it, so an older error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool ParseFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Has to be tried before strtof, which reads 0x as a hexadecimal number: 0x3f800000 means the
    // bits of 1.0 here, but strtof would give 1065353216. The ten characters are the prefix and
    // the eight digits FloatText pads to.
    if (text.size() == 10 && text.compare(0, 2, "0x") == 0) {
        const unsigned long long bits = std::strtoull(text.c_str() + 2, &end, 16);
        if (*end != '\0')
            return false;
        const uint32_t word = static_cast<uint32_t>(bits);
        std::memcpy(&value, &word, sizeof(value));
        return true;
    }
    value = std::strtof(text.c_str(), &end);
    return *end == '\0';
}

bool ParseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // The bit form of DoubleText: the prefix and 16 digits. Other words go to strtod, which has to
    // use them up to the last character.
    if (text.size() == 18 && text.compare(0, 2, "0x") == 0) {
        const uint64_t bits = std::strtoull(text.c_str() + 2, &end, 16);
        if (*end != '\0')
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Undoes Hex: 5a5a gives two bytes of 0x5a. After a bad digit the bytes read so far stay in the
// vector, so it must not be used when this returns false.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        char digits[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long byte = std::strtol(digits, &end, 16);
        if (end != digits + 2)
            return false;
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

// Builds a record by recursive descent over the lines. The methods share one cursor: Next moves
// mIndex and replaces mWords and mQuoted, so a word needed after a nested object has to be copied
// before that object is read.
class Reader {
public:
    explicit Reader(const std::string& text) : mAllowed(RaceRecordText::GetAllowedTypes())
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            mLines.push_back(line);
    }

    std::string error;

    // Expects the version line, an object line, the attributes up to end, and then nothing but
    // blank lines. The version is handed back without a check of its value. On false, record may
    // hold a half-filled object.
    bool Read(int32_t& version, Ptr<Object>& record)
    {
        if (!Next() || mWords.size() != 2 || mWords[0] != kHeader || !ParseInt(mWords[1], version))
            return Fail("the first line is not \"race-record <version>\"");
        if (!Next() || mWords.size() != 3 || mWords[0] != "object" || !mQuoted[2])
            return Fail("expected \"object <type> \\\"<name>\\\"\"");
        record = Make(mWords[1], mWords[2]);
        if (!record)
            return false;
        // Encode casts the result to RaceDataBase without a test of its own and depends on this
        // one. Passing Make is not enough, as its list holds other types too.
        if (!record->IsDerived(RaceDataBase::TYPE))
            return Fail("the first object is no race record");
        // Depth starts at 0 here and at 1 in Dump, so any nesting Writer lets through is accepted.
        if (!Body(*record, 0))
            return false;
        while (Next())
            if (!mWords.empty())
                return Fail("text after the record's end");
        return true;
    }

private:
    // Keeps the first reason, because callers report again on the way out and know less than the
    // innermost call. mIndex already stands past the line just read, which makes it that line's
    // number counted from 1.
    bool Fail(const std::string& reason)
    {
        if (error.empty())
            error = "line " + std::to_string(mIndex) + ": " + reason;
        return false;
    }

    // The next line that is not blank, cut into words; false at the end.
    bool Next()
    {
        while (mIndex < mLines.size()) {
            const std::string& line = mLines[mIndex++];
            if (!SplitLine(line, mWords, mQuoted)) {
                // A line that cannot be cut becomes one word that matches no keyword, so the
                // caller refuses it at its own line. Returning false would look like the end of
                // the text.
                mWords = {"\x01"};
                return true;
            }
            if (!mWords.empty())
                return true;
        }
        mWords.clear();
        return false;
    }

    // Gives a new named object, or null once the reason is recorded. The type is checked before
    // anything is created, and deriving from an allowed type is enough.
    Ptr<Object> Make(const std::string& typeName, const std::string& name)
    {
        const Rtti* type = Rtti::Find(typeName.c_str());
        bool allowed = false;
        for (const Rtti* allowedType : mAllowed)
            allowed = allowed || (type != nullptr && type->IsDerived(*allowedType));
        if (!allowed) {
            Fail("type " + typeName + " may not be in a race record");
            return Ptr<Object>();
        }
        Ptr<Object> object(Object::NewFromRtti(*type));
        if (!object) {
            Fail("type " + typeName + " cannot be made");
            return Ptr<Object>();
        }
        object->SetName(String(static_cast<int32_t>(name.size()), name.data()));
        return object;
    }

    // Reads attribute lines into the object until its end line. Attributes are found by name, so
    // their order is free, and one left out keeps the value the new object came with.
    bool Body(Object& object, int depth)
    {
        if (depth > kMaxDepth)
            return Fail("objects nested too deep");
        while (Next()) {
            if (mWords.size() == 1 && mWords[0] == "end")
                return true;
            // Value reads mWords[1] without a test and depends on this check.
            if (mWords.size() < 2)
                return Fail("expected \"<attribute> <kind> <value>\" or \"end\"");
            const ClassAttributeDeclaration* declaration = object.GetType().FindClassAttribute(mWords[0].c_str());
            if (declaration == nullptr)
                return Fail(std::string(object.GetType().GetName()) + " has no attribute " + mWords[0]);
            Ptr<Attribute> value = declaration->GetValue(object);
            if (!value || !Value(*value, depth))
                return Fail("attribute " + mWords[0] + " does not take this value");
        }
        return Fail("the object has no \"end\"");
    }

    // The written kind and the attribute's type must agree. A mismatch, a wrong word count or a
    // missing quote falls through to the last branch, which gives no reason of its own; Body
    // supplies one.
    bool Value(Attribute& value, int depth)
    {
        const std::string kind = mWords[1];
        const bool one = mWords.size() == 3;
        if (kind == "int" && one && value.IsDerived(AttributeInt::TYPE)) {
            int32_t number = 0;
            if (!ParseInt(mWords[2], number))
                return false;
            static_cast<AttributeInt&>(value).Set(number);
        } else if (kind == "float" && one && value.IsDerived(AttributeFloat::TYPE)) {
            float number = 0.0f;
            if (!ParseFloat(mWords[2], number))
                return false;
            static_cast<AttributeFloat&>(value).Set(number);
        } else if (kind == "double" && one && value.IsDerived(AttributeDouble::TYPE)) {
            double number = 0.0;
            if (!ParseDouble(mWords[2], number))
                return false;
            static_cast<AttributeDouble&>(value).Set(number);
        } else if (kind == "bool" && one && value.IsDerived(AttributeBool::TYPE)) {
            if (mWords[2] != "0" && mWords[2] != "1")
                return false;
            static_cast<AttributeBool&>(value).Set(mWords[2] == "1");
        } else if (kind == "string" && one && mQuoted[2] && value.IsDerived(AttributeString::TYPE)) {
            static_cast<AttributeString&>(value).Set(
                String(static_cast<int32_t>(mWords[2].size()), mWords[2].data()));
        } else if (kind == "wstring" && one && mQuoted[2] && value.IsDerived(AttributeWstring::TYPE)) {
            std::wstring wide;
            if (!Utf8ToWide(wide, mWords[2].c_str()))
                return false;
            static_cast<AttributeWstring&>(value).Set(wide);
        } else if (kind == "null" && mWords.size() == 2 && value.IsDerived(AttributeObject::TYPE)) {
            static_cast<AttributeObject&>(value).SetObject(nullptr);
        } else if (kind == "object" && mWords.size() == 4 && mQuoted[3] && value.IsDerived(AttributeObject::TYPE)) {
            Ptr<Object> target = Make(mWords[2], mWords[3]);
            // The object is filled first and attached afterwards, so one that fails never reaches
            // the attribute. Make comes before Body because reading on overwrites the type and
            // name words.
            if (!target || !Body(*target, depth + 1))
                return false;
            return SetObject(static_cast<AttributeObject&>(value), target.Get());
        } else if (kind == "keys" && one && mQuoted[2] && value.IsDerived(AttributeObject::TYPE)) {
            Ptr<KeyEventStream> keys(new KeyEventStream());
            keys->SetName(String(static_cast<int32_t>(mWords[2].size()), mWords[2].data()));
            if (!Keys(*keys))
                return false;
            return SetObject(static_cast<AttributeObject&>(value), keys.Get());
        } else if ((kind == "ints" || kind == "floats") && value.IsDerived(AttributeArray::TYPE)) {
            return Numbers(value, kind == "ints");
        } else {
            return false;
        }
        return true;
    }

    // The attribute is read back after the set, so a target it did not take counts as a failure
    // instead of being lost. The target must not be null.
    bool SetObject(AttributeObject& value, Object* target)
    {
        const Rtti* pointee = value.GetPointeeType();
        if (pointee != nullptr && !target->IsDerived(*pointee))
            return false;
        value.SetObject(target);
        return value.GetObject() == target;
    }

    bool Keys(KeyEventStream& keys)
    {
        while (Next()) {
            if (mWords.size() == 1 && mWords[0] == "end")
                return true;
            int32_t frame = 0;
            if (mWords.size() == 4 && mWords[0] == "event") {
                int32_t key = 0;
                float keyValue = 0.0f;
                if (!ParseInt(mWords[1], frame) || !ParseInt(mWords[2], key) || !ParseFloat(mWords[3], keyValue))
                    return Fail("a key event is \"event <frame> <key> <value>\"");
                keys.AddEvent(frame, key, keyValue);
            } else if (mWords.size() == 4 && mWords[0] == "state") {
                int32_t count = 0;
                std::vector<uint8_t> bytes;
                // The count repeats the length of the hex, so a cut line is noticed: 84 bytes need
                // 168 digits. A negative count becomes a huge size_t and cannot match.
                if (!ParseInt(mWords[1], frame) || !ParseInt(mWords[2], count) || !ParseHex(mWords[3], bytes) ||
                    static_cast<size_t>(count) != bytes.size())
                    return Fail("a snapshot is \"state <frame> <byte count> <hex bytes>\"");
                keys.AddState(frame, bytes);
            } else if (mWords.size() == 3 && mWords[0] == "state" && mWords[2] == "0") {
                if (!ParseInt(mWords[1], frame))
                    return Fail("a snapshot is \"state <frame> <byte count> <hex bytes>\"");
                keys.AddState(frame, {});
            } else {
                return Fail("expected \"event\", \"state\" or \"end\"");
            }
        }
        return Fail("the key events have no \"end\"");
    }

    bool Numbers(Attribute& value, bool ints)
    {
        ArrayBase* array = static_cast<ArrayBase*>(value.GetValuePointer());
        if (array == nullptr || array->GetElementSize() != 4)
            return false;
        const std::string element = array->GetElementTypeName(true);
        // AppendAddress gets a bare address, so without this check the four bytes of a float could
        // land in an int array.
        if (element != (ints ? AttributeInt::TYPE.GetName() : AttributeFloat::TYPE.GetName()))
            return false;
        // Clearing first makes the line the array's whole content, and a line without numbers
        // gives an empty array.
        array->SetQuantity(0);
        // Words 0 and 1 are the name and the kind. "CheckpointTimes ints 20100 41950" has four
        // words, so i takes 2 and 3 and two elements are appended.
        for (size_t i = 2; i < mWords.size(); ++i) {
            int32_t number = 0;
            float decimal = 0.0f;
            if (ints ? !ParseInt(mWords[i], number) : !ParseFloat(mWords[i], decimal))
                return false;
            if (ints)
                array->AppendAddress(&number);
            else
                array->AppendAddress(&decimal);
        }
        return true;
    }

    std::vector<const Rtti*> mAllowed;
    std::vector<std::string> mLines;
    size_t mIndex = 0;
    std::vector<std::string> mWords;
    std::vector<bool> mQuoted;
};

} // namespace

bool RaceRecordDump::Dump(const String& text, std::string& lines, std::string& error)
{
    const Array<uint8_t> decoded = Base64Decode(text);
    if (decoded.GetQuantity() < 12) {
        error = "not a race-record text: fewer than 12 bytes";
        return false;
    }
    const uint8_t* bytes = decoded.GetElements();
    // Deserialize refuses a version other than the one in the header, so it is read from there
    // first: bytes 4 to 7, lowest first, where 04 00 00 00 gives 4. The casts precede the shifts
    // because a byte shifted by 24 as an int could reach the sign bit.
    const int32_t version = static_cast<int32_t>(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 |
                                                 uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24);
    Ptr<RaceDataBase> record = RaceRecordText::Deserialize(text, version);
    if (!record) {
        error = "not a race-record text: it does not read as a record";
        return false;
    }
    Writer writer(record.Get());
    writer.out << kHeader << ' ' << version << '\n';
    writer.out << "object " << record->GetType().GetName() << ' ' << Quote(Bytes(record->GetName())) << '\n';
    if (!writer.Body(*record, 1)) {
        error = writer.error;
        return false;
    }
    writer.out << "end\n";
    lines = writer.out.str();
    return true;
}

bool RaceRecordDump::Encode(const std::string& lines, String& text, std::string& error)
{
    Reader reader(lines);
    int32_t version = 0;
    Ptr<Object> record;
    if (!reader.Read(version, record)) {
        error = reader.error;
        return false;
    }
    // The cast holds because Read accepts only a first object derived from RaceDataBase.
    if (!RaceRecordText::Serialize(static_cast<RaceDataBase*>(record.Get()), version, text)) {
        error = "the record does not save";
        return false;
    }
    return true;
}

} // namespace Ro3
