#pragma once
// Joining the chat program's files to the game's: the chat GUI's root children
// are appended to the GUI document (the chat configuration is merged into the
// application configuration with MergeXmlElements, core/xml/XmlMerge.h).
class TiXmlElement;

namespace Ro3 {

// The chat GUI, whose root's children join the GUI document's root.
inline constexpr const char* kChatGuiFile = "xmpp/xmppgui.xml";

// Appends copies of every child element of the source root to the target root.
// Null arguments change nothing.
void AppendRootChildren(TiXmlElement* targetRoot, TiXmlElement* sourceRoot);

} // namespace Ro3
