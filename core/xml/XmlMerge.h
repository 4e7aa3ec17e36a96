#pragma once
// Merging one XML tree into another: the GUI document with the chat GUI, the
// application configuration with the chat configuration.
class TiXmlElement;

namespace Ro3 {

// For every child element of the source in order: a child element of the
// target with the same tag and exactly the same attributes (the same count,
// and every target attribute in the source with the same value) takes the
// source child's children, merged the same way; any other source child is
// appended to the target as a copy. Null arguments change nothing.
void MergeXmlElements(TiXmlElement* target, const TiXmlElement* source);

} // namespace Ro3
