/*
 * Walks the source's child elements in order; InsertEndChild clones each with its subtree, so the
 * source tree stays intact and separately owned.
 */
#include "app/application/MergeXmlNodes.h"

#include <tinyxml.h>

namespace Ro3 {

void AppendRootChildren(TiXmlElement* targetRoot, TiXmlElement* sourceRoot)
{
    if (targetRoot == nullptr || sourceRoot == nullptr)
        return;
    for (TiXmlElement* child = sourceRoot->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        targetRoot->InsertEndChild(*child);
}

} // namespace Ro3
