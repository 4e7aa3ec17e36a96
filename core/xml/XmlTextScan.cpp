#include "core/xml/XmlTextScan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace Ro3 {

namespace {

// The parser's own character classes: isspace plus the line ends, and every
// byte from 127 up counts as a letter.
bool IsWhiteSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r';
}

bool IsAlpha(unsigned char c)
{
    return c < 127 ? std::isalpha(c) != 0 : true;
}

bool IsAlphaNum(unsigned char c)
{
    return c < 127 ? std::isalnum(c) != 0 : true;
}

// Bytes a UTF-8 character takes by its lead byte, as the parser's table says:
// 1 for every byte that cannot lead a sequence.
int32_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 1;
}

// The parser's code point to UTF-8 conversion: nothing for code points from
// 0x200000 up, and no check for surrogates.
void AppendUtf8(unsigned long code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x200000) {
        out.push_back(static_cast<char>(0xf0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

// Every operation below mirrors the parser's operation of the same name and
// returns where the parser would go on, or null where it would stop.
class Scanner {
public:
    Scanner(const char* text, TiXmlEncoding encoding, const XmlTextLimits& limits)
        : mText(text)
        , mEncoding(encoding)
        , mLimits(limits)
    {
        mLimits.nesting = std::min(mLimits.nesting, 1024);
    }

    XmlTextFacts Run()
    {
        ParseDocument();
        return mFacts;
    }

private:
    bool IsUtf8() const { return mEncoding == TIXML_ENCODING_UTF8; }

    const char* SkipWhiteSpace(const char* p) const
    {
        if (p == nullptr || *p == 0)
            return nullptr;
        if (!IsUtf8()) {
            while (*p != 0 && IsWhiteSpace(*p))
                ++p;
            return p;
        }
        while (*p != 0) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            // Byte-order marks and the two non-characters next to them count as white space.
            if (u[0] == 0xef && ((u[1] == 0xbb && u[2] == 0xbf) || (u[1] == 0xbf && (u[2] == 0xbe || u[2] == 0xbf)))) {
                p += 3;
                continue;
            }
            if (!IsWhiteSpace(*p))
                break;
            ++p;
        }
        return p;
    }

    // The tag (all ASCII) begins the text; letter case optionally ignored.
    static bool StringEqual(const char* p, const char* tag, bool ignoreCase)
    {
        if (p == nullptr || *p == 0)
            return false;
        for (; *p != 0 && *tag != 0; ++p, ++tag) {
            const unsigned char c = static_cast<unsigned char>(*p);
            const bool same = ignoreCase && c < 128 ? std::tolower(c) == std::tolower(*tag) : *p == *tag;
            if (!same)
                return false;
        }
        return *tag == 0;
    }

    // Names start with a letter or '_' and go on with letters, digits, '_', '-', '.' and ':'.
    static const char* ReadName(const char* p)
    {
        if (p == nullptr || *p == 0 || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
            return nullptr;
        while (*p != 0 && (IsAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' ||
                           *p == ':'))
            ++p;
        return p;
    }

    // "&#x...;" and "&#...;" run to the next ';' wherever it is and take every
    // hexadecimal or decimal digit back to the last 'x' or '#' before it; the
    // five named entities; any other '&' stands for nothing.
    const char* GetEntity(const char* p, std::string* out) const
    {
        if (p[1] == '#' && p[2] != 0) {
            const bool hex = p[2] == 'x';
            if (hex && p[3] == 0)
                return nullptr;
            const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
            if (semicolon == nullptr)
                return nullptr;
            unsigned long code = 0;
            unsigned long factor = 1;
            for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
                int digit = 0;
                if (*q >= '0' && *q <= '9')
                    digit = *q - '0';
                else if (hex && *q >= 'a' && *q <= 'f')
                    digit = *q - 'a' + 10;
                else if (hex && *q >= 'A' && *q <= 'F')
                    digit = *q - 'A' + 10;
                else
                    return nullptr;
                code += factor * static_cast<unsigned long>(digit);
                factor *= hex ? 16 : 10;
            }
            if (out != nullptr) {
                if (IsUtf8())
                    AppendUtf8(code, *out);
                else
                    out->push_back(static_cast<char>(code));
            }
            return semicolon + 1;
        }
        static const struct {
            const char* text;
            char value;
        } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& entity : kEntities) {
            const size_t length = std::strlen(entity.text);
            if (std::strncmp(entity.text, p, length) == 0) {
                if (out != nullptr)
                    out->push_back(entity.value);
                return p + length;
            }
        }
        return p + 1;
    }

    // One character of text: an entity, or in UTF-8 the whole sequence its
    // lead byte announces, whatever the bytes after it are. A sequence cut by
    // the end of the text ends there (the callers keep padding behind the
    // terminator, so the parser stops at it too).
    const char* GetChar(const char* p, std::string* out) const
    {
        const int32_t length = IsUtf8() ? Utf8Length(static_cast<unsigned char>(*p)) : 1;
        if (length == 1) {
            if (*p == '&')
                return GetEntity(p, out);
            if (out != nullptr)
                out->push_back(*p);
            return p + 1;
        }
        for (int32_t i = 0; i < length; ++i) {
            if (p[i] == 0)
                return p + i;
            if (out != nullptr)
                out->push_back(p[i]);
        }
        return p + length;
    }

    // Text up to the end tag, which is skipped; null when the text ends first
    // or right behind the end tag (mEnded tells which), or an entity is broken.
    const char* ReadText(const char* p, bool trimWhiteSpace, const char* endTag, std::string* out)
    {
        mEnded = false;
        if (!trimWhiteSpace || !TiXmlBase::IsWhiteSpaceCondensed()) {
            while (p != nullptr && *p != 0 && !StringEqual(p, endTag, false))
                p = GetChar(p, out);
        } else {
            p = SkipWhiteSpace(p);
            while (p != nullptr && *p != 0 && !StringEqual(p, endTag, false)) {
                if (IsWhiteSpace(*p))
                    ++p;
                else
                    p = GetChar(p, nullptr);
            }
        }
        if (p != nullptr && *p != 0)
            p += std::strlen(endTag);
        if (p != nullptr && *p != 0)
            return p;
        mEnded = p != nullptr;
        return nullptr;
    }

    // The text ran out inside a tag: the parser stops there.
    const char* Cut()
    {
        mFacts.unterminated = true;
        return nullptr;
    }

    bool CountNode()
    {
        ++mFacts.nodes;
        return Within();
    }

    bool Within()
    {
        if (mFacts.GetObjects() > mLimits.objects || mFacts.deepest > mLimits.nesting ||
            mFacts.mostAttributes > mLimits.attributesPerElement)
            mFacts.overLimit = true;
        return !mFacts.overLimit;
    }

    enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

    Kind Identify(const char* p) const
    {
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p != '<')
            return Kind::None;
        if (StringEqual(p, "<?xml", true))
            return Kind::Declaration;
        if (StringEqual(p, "<!--", false))
            return Kind::Comment;
        if (StringEqual(p, "<![CDATA[", false))
            return Kind::CData;
        if (StringEqual(p, "<!", false))
            return Kind::Unknown;
        if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
            return Kind::Element;
        return Kind::Unknown;
    }

    // The node the parser would make at p, parsed; depth is its parent's.
    const char* ParseNode(Kind kind, const char* p, int32_t depth, std::string* encoding)
    {
        if (!CountNode())
            return nullptr;
        switch (kind) {
        case Kind::Declaration:
            return ParseDeclaration(p, encoding);
        case Kind::Comment:
            return ParseComment(p);
        case Kind::CData:
            return ParseCData(p);
        case Kind::Unknown:
            return ParseUnknown(p);
        case Kind::Element:
            return ParseElement(p, depth + 1);
        case Kind::None:
            break;
        }
        return nullptr;
    }

    void ParseDocument()
    {
        const char* p = mText;
        if (p == nullptr || *p == 0)
            return;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (mEncoding == TIXML_ENCODING_UNKNOWN && u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf)
            mEncoding = TIXML_ENCODING_UTF8;
        p = SkipWhiteSpace(p);
        while (p != nullptr && *p != 0) {
            const Kind kind = Identify(p);
            if (kind == Kind::None)
                break;
            // Only a declaration met while the encoding is still open decides it.
            std::string declared;
            const bool decides = mEncoding == TIXML_ENCODING_UNKNOWN && kind == Kind::Declaration;
            p = ParseNode(kind, p, 0, decides ? &declared : nullptr);
            if (mFacts.overLimit)
                return;
            if (decides) {
                if (*declared.c_str() == 0 || StringEqual(declared.c_str(), "UTF-8", true) ||
                    StringEqual(declared.c_str(), "UTF8", true))
                    mEncoding = TIXML_ENCODING_UTF8;
                else
                    mEncoding = TIXML_ENCODING_LEGACY;
            }
            p = SkipWhiteSpace(p);
        }
    }

    const char* ParseElement(const char* p, int32_t depth)
    {
        ++mFacts.elements;
        mFacts.deepest = std::max(mFacts.deepest, depth);
        if (!Within())
            return nullptr;
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p != '<')
            return nullptr;
        p = SkipWhiteSpace(p + 1);
        const char* name = p;
        p = ReadName(p);
        if (p == nullptr)
            return nullptr;
        if (*p == 0)
            return Cut();
        const size_t nameLength = static_cast<size_t>(p - name);

        // This element's attribute names sit at the top of the shared list while it reads them.
        const size_t firstAttribute = mAttributeNames.size();
        struct Release {
            std::vector<std::string>& names;
            size_t size;
            ~Release() { names.resize(size); }
        } release{mAttributeNames, firstAttribute};
        int32_t attributeCount = 0;

        while (true) {
            p = SkipWhiteSpace(p);
            if (p == nullptr || *p == 0)
                return Cut();
            if (*p == '/') {
                ++p;
                if (*p != '>')
                    return *p == 0 ? Cut() : nullptr;
                return p + 1;
            }
            if (*p == '>') {
                p = ReadValue(p + 1, depth);
                if (p == nullptr || *p == 0)
                    return nullptr;
                // ReadValue stops only at "</": the end tag must name this element.
                const size_t endTagLength = 2 + nameLength;
                if (std::strncmp(p + 2, name, nameLength) != 0)
                    return strnlen(p, endTagLength) < endTagLength ? Cut() : nullptr;
                p = SkipWhiteSpace(p + endTagLength);
                if (p == nullptr || *p == 0)
                    return Cut();
                return *p == '>' ? p + 1 : nullptr;
            }
            ++mFacts.attributes;
            mFacts.mostAttributes = std::max(mFacts.mostAttributes, ++attributeCount);
            if (!Within())
                return nullptr;
            std::string attributeName;
            p = ParseAttribute(p, &attributeName, nullptr);
            if (p == nullptr)
                return nullptr;
            if (*p == 0)
                return Cut();
            for (size_t i = firstAttribute; i < mAttributeNames.size(); ++i)
                if (mAttributeNames[i] == attributeName)
                    return nullptr;
            mAttributeNames.push_back(attributeName);
        }
    }

    const char* ReadValue(const char* p, int32_t depth)
    {
        const char* withWhiteSpace = p;
        p = SkipWhiteSpace(p);
        while (p != nullptr && *p != 0) {
            if (*p != '<') {
                if (!CountNode())
                    return nullptr;
                p = ParseText(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace);
            } else if (StringEqual(p, "</", false)) {
                return p;
            } else {
                p = ParseNode(Identify(p), p, depth, nullptr);
            }
            withWhiteSpace = p;
            p = SkipWhiteSpace(p);
        }
        return p;
    }

    const char* ParseText(const char* p)
    {
        p = ReadText(p, true, "<", nullptr);
        return p != nullptr ? p - 1 : nullptr;
    }

    const char* ParseCData(const char* p)
    {
        p += std::strlen("<![CDATA[");
        while (*p != 0 && !StringEqual(p, "]]>", false))
            ++p;
        if (*p == 0)
            return Cut();
        p += 3;
        return *p != 0 ? p : nullptr;
    }

    const char* ParseComment(const char* p)
    {
        p = SkipWhiteSpace(p) + std::strlen("<!--");
        while (*p != 0 && !StringEqual(p, "-->", false))
            ++p;
        if (*p == 0) {
            Cut();
            return p;
        }
        return p + 3;
    }

    const char* ParseUnknown(const char* p)
    {
        p = SkipWhiteSpace(p) + 1;
        while (*p != 0 && *p != '>')
            ++p;
        if (*p == '>')
            return p + 1;
        Cut();
        return p;
    }

    // Reads "version", "encoding" and "standalone" as attributes and skips
    // anything else word by word; the last "encoding" goes to *encoding.
    const char* ParseDeclaration(const char* p, std::string* encoding)
    {
        p = SkipWhiteSpace(p) + 5;
        while (p != nullptr && *p != 0) {
            if (*p == '>')
                return p + 1;
            p = SkipWhiteSpace(p);
            if (p == nullptr || *p == 0)
                break;
            const bool isEncoding = StringEqual(p, "encoding", true);
            if (StringEqual(p, "version", true) || isEncoding || StringEqual(p, "standalone", true)) {
                std::string value;
                p = ParseAttribute(p, nullptr, &value);
                if (isEncoding && encoding != nullptr)
                    *encoding = value;
            } else {
                while (*p != 0 && *p != '>' && !IsWhiteSpace(*p))
                    ++p;
            }
        }
        // A failed attribute has said why; otherwise the text ended first.
        return p != nullptr ? Cut() : nullptr;
    }

    const char* ParseAttribute(const char* p, std::string* name, std::string* value)
    {
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p == 0)
            return Cut();
        const char* nameStart = p;
        p = ReadName(p);
        if (p == nullptr)
            return nullptr;
        if (*p == 0)
            return Cut();
        if (name != nullptr)
            name->assign(nameStart, static_cast<size_t>(p - nameStart));
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p == 0)
            return Cut();
        if (*p != '=')
            return nullptr;
        p = SkipWhiteSpace(p + 1);
        if (p == nullptr || *p == 0)
            return Cut();
        if (*p == '\'' || *p == '"') {
            const char end[2] = {*p, 0};
            p = ReadText(p + 1, false, end, value);
            return p == nullptr && mEnded ? Cut() : p;
        }
        // Unquoted values run to white space, '/' or '>'; a quote inside is an error.
        while (*p != 0 && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"')
                return nullptr;
            if (value != nullptr)
                value->push_back(*p);
            ++p;
        }
        return p;
    }

    const char* mText;
    TiXmlEncoding mEncoding;
    XmlTextLimits mLimits;
    XmlTextFacts mFacts;
    std::vector<std::string> mAttributeNames;
    bool mEnded = false;
};

} // namespace

XmlTextFacts ScanXmlText(const char* text, TiXmlEncoding encoding, const XmlTextLimits& limits)
{
    return Scanner(text, encoding, limits).Run();
}

} // namespace Ro3
