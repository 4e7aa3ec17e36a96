#include "app/application/MergeXmlNodes.h"

#include <cstring>
#include <tinyxml.h>

namespace Ro3 {

namespace {

TiXmlElement* FindMatch(TiXmlElement* target, const TiXmlElement* child)
{
    const char* id = child->Attribute("id");
    if (id == nullptr)
        return nullptr;
    for (TiXmlElement* candidate = target->FirstChildElement(child->Value()); candidate != nullptr;
         candidate = candidate->NextSiblingElement(child->Value())) {
        const char* candidateId = candidate->Attribute("id");
        if (candidateId != nullptr && std::strcmp(candidateId, id) == 0)
            return candidate;
    }
    return nullptr;
}

} // namespace

void MergeXmlNodes(TiXmlElement* target, TiXmlElement* source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (TiXmlElement* child = source->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (TiXmlElement* match = FindMatch(target, child))
            target->ReplaceChild(match, *child);
        else
            target->InsertEndChild(*child);
    }
}

void AppendRootChildren(TiXmlElement* targetRoot, TiXmlElement* sourceRoot)
{
    if (targetRoot == nullptr || sourceRoot == nullptr)
        return;
    for (TiXmlElement* child = sourceRoot->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        targetRoot->InsertEndChild(*child);
}

} // namespace Ro3
