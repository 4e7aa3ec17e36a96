#include "profile/store/ProfileText.h"

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace Ro3 {

namespace ProfileText {

namespace {
// The length of the valid UTF-8 character at the position, or 0.
size_t ValidCharacterLength(const std::string& text, size_t position)
{
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t minimum = 0;
    uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (position + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[position + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool Repair(std::string& text, char replacement) { return MakeValidUtf8(text, replacement); }
} // namespace

bool MakeValidUtf8(std::string& text, char replacement)
{
    bool replaced = false;
    size_t position = 0;
    while (position < text.size()) {
        const size_t length = ValidCharacterLength(text, position);
        if (length == 0) {
            text[position] = replacement;
            replaced = true;
            ++position;
        } else {
            position += length;
        }
    }
    return replaced;
}

int RepairDocument(TiXmlNode* node)
{
    int repairs = 0;
    std::vector<TiXmlNode*> pending;
    if (node != nullptr)
        pending.push_back(node);
    while (!pending.empty()) {
        TiXmlNode* current = pending.back();
        pending.pop_back();
        if (current->Type() != TiXmlNode::TINYXML_DOCUMENT) {
            std::string value = current->ValueStr();
            if (Repair(value, current->Type() == TiXmlNode::TINYXML_ELEMENT ? '_' : '?')) {
                current->SetValue(value);
                ++repairs;
            }
        }
        if (TiXmlDeclaration* declaration = current->ToDeclaration()) {
            // A declaration with bad bytes is written again as plain UTF-8.
            std::string version = declaration->Version();
            std::string encoding = declaration->Encoding();
            std::string standalone = declaration->Standalone();
            const bool badVersion = Repair(version, '?');
            const bool badEncoding = Repair(encoding, '?');
            const bool badStandalone = Repair(standalone, '?');
            if (badVersion || badEncoding || badStandalone) {
                *declaration = TiXmlDeclaration(version, "UTF-8", standalone);
                ++repairs;
            }
        }
        if (TiXmlElement* element = current->ToElement()) {
            TiXmlAttribute* attribute = element->FirstAttribute();
            while (attribute != nullptr) {
                TiXmlAttribute* next = attribute->Next();
                std::string name = attribute->NameTStr();
                if (Repair(name, '_')) {
                    element->RemoveAttribute(attribute->Name());
                    ++repairs;
                } else {
                    std::string value = attribute->ValueStr();
                    if (Repair(value, '?')) {
                        attribute->SetValue(value);
                        ++repairs;
                    }
                }
                attribute = next;
            }
        }
        for (TiXmlNode* child = current->FirstChild(); child != nullptr; child = child->NextSibling())
            pending.push_back(child);
    }
    return repairs;
}

} // namespace ProfileText

} // namespace Ro3
