#pragma once
// Loading of the XML files of the game. Content files (GUI layouts, string
// tables, the application configuration, profiles, ad definitions) are read
// through the file access, so they may lie in a search folder or a content
// archive and may be stored scrambled, and their include elements are resolved:
//
//   <include src="dialogs/[edition].xml" edition="gold"/>
//
// is replaced by the child elements of the root of that file, whose root must
// have the tag of the include's parent. Every attribute of the include whose
// name is one of the application's properties must equal that property
// (ignoring case), or the include is left alone. Files that the player may
// write (the system configuration) are read and created directly on disk.
//
// Failures are logged as errors and leave the document usable: a failed include
// stays in place. Only a main file that cannot be read or parsed gives null.
// Every file goes through the checks of ParseXmlText; one load with all its
// includes shares one budget of bytes and nodes (XmlLoadBudget), and once that
// or the include chain's file total is spent, the remaining includes stay.
#include "core/text/String.h"
#include "core/xml/XmlParse.h"

#include <cstdint>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace Ro3 {

class FileIO;
class XmlFileSource;
class XmlIncludeChain;
class XmlIncludeHost;

// What null file access and host arguments stand for: the platform system sets
// its file access and application here (null again when it goes away).
void SetDefaultXmlSources(FileIO* fileIO, XmlIncludeHost* host);

// The parsed document with its includes resolved (the caller deletes it), or
// null when the file cannot be read or parsed.
TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO, XmlIncludeHost* host);
// The same as one step of an include chain: a file already being loaded further
// up, or one past the chain's depth, is refused.
TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO, XmlIncludeHost* host,
                               XmlIncludeChain& chain);
// The same from any source of files; a file whose size the source reports
// above kMaxXmlFileBytes is refused unread.
TiXmlDocument* LoadXmlDocument(const String& fileName, XmlFileSource& source, XmlIncludeHost* host,
                               XmlIncludeChain& chain);

// Resolves the includes below the element, at every depth. The file of the
// element's document counts as being loaded, so it cannot include itself.
void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host);
void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host, XmlIncludeChain& chain);
void ProcessIncludes(TiXmlElement* element, XmlFileSource& source, XmlIncludeHost* host, XmlIncludeChain& chain);

// Puts copies of the included root's child elements in the include's place (the
// include itself goes) and returns the last one; without child elements the
// include stays and is returned.
TiXmlElement* MergeIncludedElements(TiXmlElement* includedRoot, TiXmlElement* include);

// Reads and parses a file from disk by its name (encoding detected from a
// byte-order mark or the declaration); null when it cannot be read or parsed.
TiXmlDocument* LoadXmlFile(const String& fileName);
// The text of such a file, already read, parsed the same way under that name
// (the text is changed: line ends normalised).
TiXmlDocument* ParseXmlFileText(const String& fileName, std::string& text);
// An empty document that saves under the name.
TiXmlDocument* CreateXmlDocument(const String& fileName);

} // namespace Ro3
