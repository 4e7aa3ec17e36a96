#pragma once
// Merging one XML element's children into another's: chat configuration into
// the application configuration, the chat GUI into the GUI.
class TiXmlElement;

namespace Ro3 {

// The chat GUI, whose root's children join the GUI document's root.
inline constexpr const char* kChatGuiFile = "xmpp/xmppgui.xml";

// Merges the children of the source into the target, recursively: a child
// element with the same tag and "id" as one of the target's children replaces
// that child; others are appended. Null arguments change nothing.
void MergeXmlNodes(TiXmlElement* target, TiXmlElement* source);

// Appends copies of every child element of the source root to the target root.
// Null arguments change nothing.
void AppendRootChildren(TiXmlElement* targetRoot, TiXmlElement* sourceRoot);

} // namespace Ro3
