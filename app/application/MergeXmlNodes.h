#pragma once
// Merging one XML element's children into another's: chat configuration into
// the application configuration.
class TiXmlElement;

namespace Ro3 {

// Merges the children of the source into the target, recursively: a child
// element with the same tag and "id" as one of the target's children replaces
// that child; others are appended. Null arguments change nothing.
void MergeXmlNodes(TiXmlElement* target, TiXmlElement* source);

} // namespace Ro3
