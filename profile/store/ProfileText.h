#pragma once
// Keeps the profile document writable as UTF-8. A file without a declaration
// is parsed byte for byte, so it may hold bytes that are not UTF-8; written
// back under a UTF-8 declaration they would be read as parts of longer
// characters, swallow quotes and brackets and make the saved file unreadable.
#include <string>

class TiXmlNode;

namespace Ro3 {

namespace ProfileText {

// Replaces every byte that does not start or continue a valid UTF-8 character
// (overlong forms, surrogates and code points above U+10FFFF included) with
// the replacement; true when anything was replaced.
bool MakeValidUtf8(std::string& text, char replacement);

// Repairs every node below and including the node: texts, comments and
// values become valid UTF-8 with '?' for bad bytes, element names with '_';
// an attribute whose name is not valid UTF-8 is dropped. Returns the number
// of repairs.
int RepairDocument(TiXmlNode* node);

} // namespace ProfileText

} // namespace Ro3
