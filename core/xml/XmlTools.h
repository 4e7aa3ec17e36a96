#pragma once
// Helpers over parsed XML documents: elements found by a path of names and ids,
// children filtered by attribute values, typed attributes whose defaults are
// written back when missing, and error lines that name the element's position.
// A path in list form holds pairs name0, id0, name1, id1, ... (an empty id means
// any element of that name); in text form it is "profiles,profile(Player)".
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

class TiXmlElement;

namespace Ro3 {

namespace XmlTools {

TiXmlElement* GetElement(TiXmlElement* element, const Array<String>& path, bool quiet, bool unique);
TiXmlElement* GetElement(TiXmlElement* element, const String& path, bool quiet, bool unique);
TiXmlElement* GetElementPath1(TiXmlElement* element, const String& name, const String& id, bool quiet, bool unique);
TiXmlElement* GetElementPath2(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1);
TiXmlElement* GetElementPath3(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1, const String& name2, const String& id2);
TiXmlElement* GetElementPath3NoId(TiXmlElement* element, const String& name0, const String& id0,
                                  const String& name1, const String& id1, const String& name2);
TiXmlElement* GetElementPath4(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1, const String& name2, const String& id2, const String& name3,
                              const String& id3);
// Splits the text form into the list form; false (with an error logged) when a
// step's parentheses are malformed.
bool ParsePath(const String& text, Array<String>& path);

// The parent's child elements with that name, in document order.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& name);
// The children named nameB of every child named nameA whose filter attributes
// (missing or empty ones pass) are, lower-cased, prefixes of the lower-cased filter values.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& nameA, const String& nameB,
                                         const Array<String>& attributes, const Array<String>& values);
// The children with that name whose filter attributes, read with the checked
// reader, are case-sensitive prefixes of the filter values; attributes beyond the
// filter and the allowed names are reported but do not exclude the child.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& name,
                                         const Array<String>& attributes, const Array<String>& values,
                                         const Array<String>& allowed, bool allowUndefined);
// Every attribute name used by the parent's children with that name, once each.
Array<String> GetFilterAttributes(TiXmlElement* parent, const String& name);
// The "id" attributes of all children; unexpected children, missing and repeated
// ids are reported. False when the parent is null or anything was reported.
bool GetIds(TiXmlElement* parent, const String& expectedName, Array<String>& ids);
bool GetIntIds(TiXmlElement* parent, const String& expectedName, Array<int32_t>& ids);

bool SetIntAttribute(TiXmlElement* element, const String& name, int32_t value);
bool SetDoubleAttribute(TiXmlElement* element, const String& name, double value);
bool SetStringAttribute(TiXmlElement* element, const String& name, const String& value);
// Wide text is stored as UTF-8.
bool SetWideStringAttribute(TiXmlElement* element, const String& name, const std::wstring& value);
// Each returns the attribute's value, or writes the default into the element
// (a double as "%.3f", wide text as UTF-8) and returns it.
int32_t GetIntAttribute(TiXmlElement* element, const String& name, int32_t defaultValue);
double GetDoubleAttribute(TiXmlElement* element, const String& name, double defaultValue);
String GetStringAttribute(TiXmlElement* element, const String& name, const String& defaultValue);
std::wstring GetWideStringAttribute(TiXmlElement* element, const String& name, const std::wstring& defaultValue);

// The same at a path below the element (an empty path is the element itself);
// a path that finds nothing gets a new child named by the whole path text.
bool SetIntAtPath(TiXmlElement* element, const String& path, const String& name, int32_t value);
int32_t GetIntAtPath(TiXmlElement* element, const String& path, const String& name, int32_t defaultValue);
bool SetDoubleAtPath(TiXmlElement* element, const String& path, const String& name, double value);
double GetDoubleAtPath(TiXmlElement* element, const String& path, const String& name, double defaultValue);
bool SetStringAtPath(TiXmlElement* element, const String& path, const String& name, const String& value);
String GetStringAtPath(TiXmlElement* element, const String& path, const String& name, const String& defaultValue);
bool SetWideStringAtPath(TiXmlElement* element, const String& path, const String& name, const std::wstring& value);
std::wstring GetWideStringAtPath(TiXmlElement* element, const String& path, const String& name,
                                 const std::wstring& defaultValue);
// Removes (and deletes) the child of the element at the path; true when the
// path's element does not exist, false when the child is not its child.
bool RemoveChildAtPath(TiXmlElement* element, const String& path, TiXmlElement* child);

// Logs "Error: <message> "<name>" in <position> document "<file>" line <row>"
// as a warning on the "xml" category; name and element may be null.
void ReportError(const char* message, const char* name, const TiXmlElement* element);
// "<profiles><profile id="Player">": the element and its ancestors, outermost first.
String ElementPosition(const TiXmlElement* element);
String PathToString(const Array<String>& path);

// Lenient numbers: leading white space and a sign allowed, parsing stops at the
// first character that does not fit, no number gives 0; integers saturate.
int32_t ParseInt(const char* text);
double ParseDouble(const char* text);

} // namespace XmlTools

} // namespace Ro3
