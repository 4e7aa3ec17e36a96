/*
 * Walks the source tree recursively, descending into a target child that matches by tag and
 * attributes and cloning a source child whole when none does. Only elements are walked, so text
 * directly under a matched source element is not carried over.
 */
#include "core/xml/XmlMerge.h"

#include <tinyxml.h>

#include <cstring>

namespace Ro3 {

namespace {

int AttributeCount(const TiXmlElement* element)
{
    int count = 0;
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        ++count;
    return count;
}

bool HasSameAttributes(const TiXmlElement* target, const TiXmlElement* source)
{
    // The loop below looks only from target to source, so the count catches extra source
    // attributes: a="1" against a="1" b="2" stops here, 1 against 2.
    if (AttributeCount(target) != AttributeCount(source))
        return false;
    for (const TiXmlAttribute* attribute = target->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const char* value = source->Attribute(attribute->Name());
        if (value == nullptr || std::strcmp(value, attribute->Value()) != 0)
            return false;
    }
    return true;
}

TiXmlElement* FindEqualChild(TiXmlElement* target, const TiXmlElement* child)
{
    for (TiXmlElement* candidate = target->FirstChildElement(child->Value()); candidate != nullptr;
         candidate = candidate->NextSiblingElement(child->Value()))
        if (HasSameAttributes(candidate, child))
            return candidate;
    return nullptr;
}

} // namespace

void MergeXmlElements(TiXmlElement* target, const TiXmlElement* source)
{
    if (target == nullptr || source == nullptr || target == source)
        return;
    for (const TiXmlElement* child = source->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // The search also sees copies appended earlier in this loop, so two equal source children
        // new to the target end up as one.
        if (TiXmlElement* match = FindEqualChild(target, child))
            MergeXmlElements(match, child);
        else
            target->InsertEndChild(*child);
    }
}

} // namespace Ro3
