/*
 * Finds, reads, writes and reports on elements of a TinyXML tree. A path is a flat list of name
 * and id pairs; text such as "window(main),button" is turned into that list by ParsePath and then
 * walked level by level by GetElement. The functions ending in AtPath resolve the path through
 * ElementAtPath, which may add an element, and hand the result to the plain attribute functions,
 * which deal with a null element. Getters write a missing attribute's default into the tree, so
 * reading can change the document. Problems in the content go to the log, with ReportError adding
 * the element's position.
 */
#include "core/xml/XmlTools.h"

#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlAttributeReader.h"

#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <unordered_map>

namespace Ro3 {

namespace XmlTools {

namespace {

// Both filtered lists need one value per filter attribute and a parent to search.
bool CanFilter(const TiXmlElement* parent, const Array<String>& attributes, const Array<String>& values)
{
    // values[i] belongs to attributes[i] in both callers, which index the two lists together;
    // unequal counts would read past the shorter one.
    if (attributes.GetQuantity() != values.GetQuantity()) {
        LogErrorTo(gLogXml, "XmlTools::GetFilteredElements, attributes.GetQuantity() != values.GetQuantity()");
        return false;
    }
    if (parent == nullptr) {
        LogErrorTo(gLogXml, "XmlTools::GetFilteredElements, pParent==NULL");
        return false;
    }
    return true;
}

// Null means no element or no such attribute, while an attribute that is present but empty gives
// "". The getters rely on this difference: only null makes them write the default. The text
// belongs to the element, so it must be used before the attribute changes.
const char* AttributeText(const TiXmlElement* element, const String& name)
{
    return element == nullptr ? nullptr : element->Attribute(name.GetText());
}

bool HasId(const Array<String>& ids, const String& id)
{
    for (const String& known : ids)
        if (known == id)
            return true;
    return false;
}

// The element at the path, or a new child named by the whole path text.
TiXmlElement* ElementAtPath(TiXmlElement* element, const String& path)
{
    // An empty path means the element itself. A null element is passed on as null, so that the
    // attribute function called next reports it together with the attribute's name.
    if (element == nullptr || path.IsEmpty())
        return element;
    // Not quiet, so a warning is logged before a new element is made, and unique, so a value is
    // not read from or written to one of several equal matches.
    TiXmlElement* found = GetElement(element, path, false, true);
    if (found != nullptr)
        return found;
    // LinkEndChild hands the new element to its parent, which deletes it with the rest of the
    // tree; callers must not delete it.
    TiXmlElement* created = new TiXmlElement(path.GetText());
    return element->LinkEndChild(created)->ToElement();
}

// Returns false in every case, so that a setter can log and fail in one statement; getters ignore
// the result and return their default.
bool MissingElement(const char* operation, const String& name)
{
    LogErrorTo(gLogXml, "XmlTools::%s: element is null (attribute '%s')", operation, name.GetText());
    return false;
}
} // namespace

// Writes the list in the form ParsePath reads, for log lines: the four entries "window", "main",
// "button", "" become "window(main),button". An odd count has a name without its id entry and
// gives a fixed text instead, so no index runs past the end.
String PathToString(const Array<String>& path)
{
    if (path.GetQuantity() % 2 != 0)
        return String("invalid path");
    String text;
    for (int32_t i = 0; i + 1 < path.GetQuantity(); i += 2) {
        if (i > 0)
            text += String(",");
        text += path[i];
        if (!path[i + 1].IsEmpty())
            text += String("(") + path[i + 1] + String(")");
    }
    return text;
}

// Appends two entries for each step, name then id, with an empty id when the step has no
// parentheses. The output is not cleared first, and on failure it keeps the steps before the bad
// one, so callers should pass an empty list and drop it when false comes back.
bool ParsePath(const String& text, Array<String>& path)
{
    Array<String> steps;
    Tokenize(steps, text, ',', false, '"');
    for (const String& step : steps) {
        const int32_t opening = step.Find('(');
        const int32_t closing = step.Find(')');
        // A second '(' is searched for from just behind the first. Together with the same test for
        // ')' and the pairing test below, this leaves either no parentheses or exactly one of
        // each.
        if (opening >= 0 && step.Find('(', opening + 1) >= 0) {
            LogErrorTo(gLogXml, "XmlTools::GetElement: path %s invalid, found multiple '('", text.GetText());
            return false;
        }
        if (closing >= 0 && step.Find(')', closing + 1) >= 0) {
            LogErrorTo(gLogXml, "XmlTools::GetElement: path %s invalid, found multiple ')'", text.GetText());
            return false;
        }
        if ((opening >= 0) != (closing >= 0)) {
            LogErrorTo(gLogXml, "XmlTools::GetElement: '(' without ')' or vice versa");
            return false;
        }
        if (opening < 0) {
            path.Append(step);
            path.Append(String());
        } else {
            // For "window(main)" the parentheses are at 6 and 11, so the name is taken with the
            // indexes 0 and 5 and the id with 7 and 10.
            path.Append(step.Mid(0, opening - 1));
            path.Append(step.Mid(opening + 1, closing - 1));
        }
    }
    return true;
}

// Goes down one level for each pair and looks only at direct children of the element chosen
// before, without going back to try another branch. An empty list returns the starting element.
// With unique set, a second match at any level fails the search; without it the last match in
// document order wins. The quiet flag silences only the "no node found" warning, not those for a
// missing id or for several matches.
TiXmlElement* GetElement(TiXmlElement* element, const Array<String>& path, bool quiet, bool unique)
{
    if (path.GetQuantity() % 2 != 0) {
        LogWarningTo(gLogXml, "XmlTools::GetElement: Path has not format (name0,id0,name1,id2,...)");
        return nullptr;
    }
    if (element == nullptr) {
        LogErrorTo(gLogXml, "XmlTools::GetElement, pElement==NULL");
        return nullptr;
    }
    TiXmlElement* current = element;
    for (int32_t i = 0; i + 1 < path.GetQuantity(); i += 2) {
        const String& name = path[i];
        const String& id = path[i + 1];
        TiXmlElement* candidate = nullptr;
        for (TiXmlElement* child = current->FirstChildElement(name.GetText()); child != nullptr;
             child = child->NextSiblingElement(name.GetText())) {
            // An empty id in the path accepts every child of that name, with or without an id of
            // its own.
            if (!id.IsEmpty()) {
                const char* childId = child->Attribute("id");
                // Once the path asks for an id, each child of that name must carry one: the first
                // without it ends the whole search, even if an earlier sibling already matched.
                if (childId == nullptr) {
                    LogWarningTo(gLogXml, "XmlTools::GetElement: Node path '%s', node '%s', missing id '%s'",
                                 PathToString(path).GetText(), name.GetText(), id.GetText());
                    return nullptr;
                }
                if (id != String(childId))
                    continue;
            }
            if (unique && candidate != nullptr) {
                LogWarningTo(gLogXml, "XmlTools::GetElement: Node path '%s', node '%s', more than one node found",
                             PathToString(path).GetText(), name.GetText());
                return nullptr;
            }
            // The loop goes on after a match, which is how a second one is noticed and why the
            // last one stays when unique is off.
            candidate = child;
        }
        if (candidate == nullptr) {
            if (!quiet)
                LogWarningTo(gLogXml, "XmlTools::GetElement: Node path '%s', node '%s', no node found",
                             PathToString(path).GetText(), name.GetText());
            return nullptr;
        }
        current = candidate;
    }
    return current;
}

TiXmlElement* GetElement(TiXmlElement* element, const String& path, bool quiet, bool unique)
{
    Array<String> list;
    // ParsePath has already logged what is wrong with the text, whatever the quiet flag says.
    if (!ParsePath(path, list))
        return nullptr;
    return GetElement(element, list, quiet, unique);
}

// Takes name and id as they are, without ParsePath, so commas and parentheses in them are compared
// literally. An empty id matches by name alone.
TiXmlElement* GetElementPath1(TiXmlElement* element, const String& name, const String& id, bool quiet, bool unique)
{
    Array<String> path;
    path.Append(name);
    path.Append(id);
    return GetElement(element, path, quiet, unique);
}

// The variants with several levels search with unique off and quiet off: among equal siblings the
// last is taken, and a miss is logged.
TiXmlElement* GetElementPath2(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1)
{
    Array<String> path;
    // The order of this list is the path format: each name directly followed by its id.
    for (const String* part : {&name0, &id0, &name1, &id1})
        path.Append(*part);
    return GetElement(element, path, false, false);
}

TiXmlElement* GetElementPath3(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1, const String& name2, const String& id2)
{
    Array<String> path;
    for (const String* part : {&name0, &id0, &name1, &id1, &name2, &id2})
        path.Append(*part);
    return GetElement(element, path, false, false);
}

TiXmlElement* GetElementPath3NoId(TiXmlElement* element, const String& name0, const String& id0,
                                  const String& name1, const String& id1, const String& name2)
{
    return GetElementPath3(element, name0, id0, name1, id1, name2, String());
}

TiXmlElement* GetElementPath4(TiXmlElement* element, const String& name0, const String& id0, const String& name1,
                              const String& id1, const String& name2, const String& id2, const String& name3,
                              const String& id3)
{
    Array<String> path;
    for (const String* part : {&name0, &id0, &name1, &id1, &name2, &id2, &name3, &id3})
        path.Append(*part);
    return GetElement(element, path, false, false);
}

// Collects direct children only, in document order. The pointers still belong to the tree and end
// with the elements they point to. A null parent is logged and gives an empty list, the same
// result as no match.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& name)
{
    Array<TiXmlElement*> elements;
    if (parent == nullptr) {
        LogErrorTo(gLogXml, "XmlTools::GetFilteredElements, pParent==NULL");
        return elements;
    }
    for (TiXmlElement* child = parent->FirstChildElement(name.GetText()); child != nullptr;
         child = child->NextSiblingElement(name.GetText()))
        elements.Append(child);
    return elements;
}

// Works on two levels: children named nameA are filtered by their attributes, and the nameB
// children of every group that passes are gathered into one list. All filters must pass. The group
// elements themselves are not returned.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& nameA, const String& nameB,
                                         const Array<String>& attributes, const Array<String>& values)
{
    Array<TiXmlElement*> elements;
    if (!CanFilter(parent, attributes, values))
        return elements;
    for (TiXmlElement* group = parent->FirstChildElement(nameA.GetText()); group != nullptr;
         group = group->NextSiblingElement(nameA.GetText())) {
        bool passes = true;
        for (int32_t i = 0; i < attributes.GetQuantity() && passes; ++i) {
            const char* value = AttributeText(group, attributes[i]);
            // A group that lacks the attribute, or has it empty, is not restricted by this filter
            // and passes it.
            if (value == nullptr || *value == 0)
                continue;
            // "de" passes the filter value "DE_AT".
            passes = values[i].BeginsWithNoCase(String(value));
        }
        if (!passes)
            continue;
        for (TiXmlElement* child = group->FirstChildElement(nameB.GetText()); child != nullptr;
             child = child->NextSiblingElement(nameB.GetText()))
            elements.Append(child);
    }
    return elements;
}

// Filters the children themselves, and here the comparison respects case: the attribute's text
// must be the beginning of the filter value, so "de" passes "de_AT" but "DE" does not. An empty or
// missing attribute passes. Each child is also checked for attributes that are neither filters nor
// in the allowed list.
Array<TiXmlElement*> GetFilteredElements(TiXmlElement* parent, const String& name,
                                         const Array<String>& attributes, const Array<String>& values,
                                         const Array<String>& allowed, bool allowUndefined)
{
    Array<TiXmlElement*> elements;
    if (!CanFilter(parent, attributes, values))
        return elements;
    for (TiXmlElement* child = parent->FirstChildElement(name.GetText()); child != nullptr;
         child = child->NextSiblingElement(name.GetText())) {
        XmlAttributeReader reader(child);
        bool passes = true;
        // Does not stop at the first mismatch, so every filter attribute goes through the reader
        // before CheckForErrors looks at the element.
        for (int32_t i = 0; i < attributes.GetQuantity(); ++i) {
            String value;
            reader.ReadString(&value, attributes[i], false);
            if (value.IsEmpty())
                continue;
            const String& filter = values[i];
            // The length test comes first because a value longer than the filter can never be its
            // beginning.
            if (value.GetLength() > filter.GetLength() ||
                std::strncmp(filter.GetText(), value.GetText(), static_cast<size_t>(value.GetLength())) != 0)
                passes = false;
        }
        for (const String& allowedName : allowed)
            reader.MarkAttributeRead(allowedName);
        if (allowUndefined)
            reader.AllowUndefinedAttributes();
        // Only reports: an element with unknown attributes still counts.
        reader.CheckForErrors();
        if (passes)
            elements.Append(child);
    }
    return elements;
}

// Gives the attribute names used by any child of that name, each once, in the order they first
// appear. Every name is compared with all those found before, which suits the few distinct names
// elements of one kind usually have.
Array<String> GetFilterAttributes(TiXmlElement* parent, const String& name)
{
    Array<String> names;
    if (parent == nullptr) {
        LogErrorTo(gLogXml, "XmlTools::GetFilterAttributes, pParent==NULL");
        return names;
    }
    for (TiXmlElement* child = parent->FirstChildElement(name.GetText()); child != nullptr;
         child = child->NextSiblingElement(name.GetText()))
        for (const TiXmlAttribute* attribute = child->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            const String attributeName(attribute->Name());
            if (!HasId(names, attributeName))
                names.Append(attributeName);
        }
    return names;
}

// Appends the ids of all children to the list. A wrong element name or a missing id skips that
// child, while a repeated id is reported and still appended. Each of these makes the result false,
// but the walk goes on, so one call reports all problems of the parent.
bool GetIds(TiXmlElement* parent, const String& expectedName, Array<String>& ids)
{
    if (parent == nullptr) {
        LogErrorTo(gLogXml, "GetIds failed, pParent=null");
        return false;
    }
    // How many copies of each id the list holds so far, so that a repeat is
    // reported once for every copy before it without comparing it with every
    // id collected: a file with many children costs linear time.
    std::unordered_map<std::string, int32_t> copies;
    copies.reserve(static_cast<size_t>(ids.GetQuantity()));
    // Ids the caller already had in the list count as earlier copies, so several parents can be
    // checked against each other by passing the same list.
    for (const String& known : ids)
        ++copies[std::string(known.GetText(), static_cast<size_t>(known.GetLength()))];
    bool clean = true;
    for (TiXmlElement* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (String(child->Value()) != expectedName) {
            char message[512];
            std::snprintf(message, sizeof message, "unexpected child element '%s', expected only '%s'",
                          child->Value(), expectedName.GetText());
            ReportError(message, nullptr, parent);
            clean = false;
            continue;
        }
        const char* idText = child->Attribute("id");
        if (idText == nullptr) {
            ReportError("missing id", "id", child);
            clean = false;
            continue;
        }
        // Counts the copies before this child: with "a" already in the list and two more children
        // "a", the first is reported once and the second twice. The count is raised only after the
        // reports, so a child is never compared with itself.
        int32_t& earlier = copies[std::string(idText)];
        for (int32_t i = 0; i < earlier; ++i)
            ReportError("id not unique", "id", child);
        if (earlier > 0)
            clean = false;
        ++earlier;
        ids.Append(String(idText));
    }
    return clean;
}

// Collects the ids as text in a fresh list, so repeats are noticed among these children only, not
// against numbers already in the output. Repeated numbers are still appended.
bool GetIntIds(TiXmlElement* parent, const String& expectedName, Array<int32_t>& ids)
{
    Array<String> texts;
    bool clean = GetIds(parent, expectedName, texts);
    for (const String& text : texts) {
        const int32_t value = ParseInt(text.GetText());
        // ParseInt gives 0 both for a real zero and for text without a number, so only the exact
        // text "0" is accepted as zero; "abc" and "00" are both reported and left out.
        if (value == 0 && text != String("0")) {
            LogErrorTo(gLogXml, "id '%s' is not a number", text.GetText());
            clean = false;
            continue;
        }
        ids.Append(value);
    }
    return clean;
}

// The four setters share one contract: false only for a null element, which is logged with the
// attribute's name. Otherwise an existing attribute is overwritten and a missing one is added.
bool SetIntAttribute(TiXmlElement* element, const String& name, int32_t value)
{
    if (element == nullptr)
        return MissingElement("SetIntAttribute", name);
    element->SetAttribute(name.GetText(), value);
    return true;
}

bool SetDoubleAttribute(TiXmlElement* element, const String& name, double value)
{
    if (element == nullptr)
        return MissingElement("SetDoubleAttribute", name);
    element->SetDoubleAttribute(name.GetText(), value);
    return true;
}

bool SetStringAttribute(TiXmlElement* element, const String& name, const String& value)
{
    if (element == nullptr)
        return MissingElement("SetStringAttribute", name);
    element->SetAttribute(name.GetText(), value.GetText());
    return true;
}

bool SetWideStringAttribute(TiXmlElement* element, const String& name, const std::wstring& value)
{
    if (element == nullptr)
        return MissingElement("SetWideStringAttribute", name);
    std::string bytes;
    // Attribute text is kept as UTF-8 bytes in the tree. TinyXML copies them, so the local buffer
    // may end with this call.
    WideToUtf8(bytes, value);
    element->SetAttribute(name.GetText(), bytes.c_str());
    return true;
}

// The getters share one contract: a null element is logged and gives the default, an existing
// attribute is converted, and a missing one is created with the default, so that a saved document
// lists it. An attribute that exists but holds no number gives 0, not the default, and is left as
// it is.
int32_t GetIntAttribute(TiXmlElement* element, const String& name, int32_t defaultValue)
{
    if (element == nullptr) {
        MissingElement("GetIntAttribute", name);
        return defaultValue;
    }
    if (const char* text = AttributeText(element, name))
        return ParseInt(text);
    element->SetAttribute(name.GetText(), defaultValue);
    return defaultValue;
}

double GetDoubleAttribute(TiXmlElement* element, const String& name, double defaultValue)
{
    if (element == nullptr) {
        MissingElement("GetDoubleAttribute", name);
        return defaultValue;
    }
    if (const char* text = AttributeText(element, name))
        return ParseDouble(text);
    // Large enough for every finite double: the biggest has 309 digits before the point, and sign,
    // point, three decimals and the terminator bring it to 315 characters.
    char formatted[400];
    std::snprintf(formatted, sizeof formatted, "%.3f", defaultValue);
    element->SetAttribute(name.GetText(), formatted);
    // The caller gets the exact default, but the tree holds it with three decimals: a default of
    // 0.12345 is returned as it is now and read back as 0.123 next time.
    return defaultValue;
}

String GetStringAttribute(TiXmlElement* element, const String& name, const String& defaultValue)
{
    if (element == nullptr) {
        MissingElement("GetStringAttribute", name);
        return defaultValue;
    }
    // An attribute that is present but empty returns an empty string; the default stands in only
    // when the attribute does not exist.
    if (const char* text = AttributeText(element, name))
        return String(text);
    element->SetAttribute(name.GetText(), defaultValue.GetText());
    return defaultValue;
}

std::wstring GetWideStringAttribute(TiXmlElement* element, const String& name, const std::wstring& defaultValue)
{
    if (element == nullptr) {
        MissingElement("GetWideStringAttribute", name);
        return defaultValue;
    }
    if (const char* text = AttributeText(element, name)) {
        // Broken UTF-8 still gives its readable part, with '?' for what could not be decoded.
        std::wstring wide;
        Utf8ToWide(wide, text);
        return wide;
    }
    // Goes through the setter so that the default is stored as UTF-8, the form the branch above
    // decodes on the next read.
    SetWideStringAttribute(element, name, defaultValue);
    return defaultValue;
}

// When the path leads to no element, the value goes to a child newly added under the starting
// element. The result is false only when the starting element is null.
bool SetIntAtPath(TiXmlElement* element, const String& path, const String& name, int32_t value)
{
    return SetIntAttribute(ElementAtPath(element, path), name, value);
}

int32_t GetIntAtPath(TiXmlElement* element, const String& path, const String& name, int32_t defaultValue)
{
    // Can change the tree twice: ElementAtPath may add the element, and the getter then adds the
    // attribute with its default. The other getters by path do the same.
    return GetIntAttribute(ElementAtPath(element, path), name, defaultValue);
}

bool SetDoubleAtPath(TiXmlElement* element, const String& path, const String& name, double value)
{
    return SetDoubleAttribute(ElementAtPath(element, path), name, value);
}

double GetDoubleAtPath(TiXmlElement* element, const String& path, const String& name, double defaultValue)
{
    return GetDoubleAttribute(ElementAtPath(element, path), name, defaultValue);
}

bool SetStringAtPath(TiXmlElement* element, const String& path, const String& name, const String& value)
{
    return SetStringAttribute(ElementAtPath(element, path), name, value);
}

String GetStringAtPath(TiXmlElement* element, const String& path, const String& name, const String& defaultValue)
{
    return GetStringAttribute(ElementAtPath(element, path), name, defaultValue);
}

bool SetWideStringAtPath(TiXmlElement* element, const String& path, const String& name, const std::wstring& value)
{
    return SetWideStringAttribute(ElementAtPath(element, path), name, value);
}

std::wstring GetWideStringAtPath(TiXmlElement* element, const String& path, const String& name,
                                 const std::wstring& defaultValue)
{
    return GetWideStringAttribute(ElementAtPath(element, path), name, defaultValue);
}

// Looks the holder up with GetElement and not ElementAtPath, because a removal must not create the
// element it searches for. Success deletes the child, so the caller's pointer is dead afterwards.
bool RemoveChildAtPath(TiXmlElement* element, const String& path, TiXmlElement* child)
{
    // If the path leads nowhere, nothing is there to remove and the call counts as successful.
    TiXmlElement* holder = path.IsEmpty() ? element : GetElement(element, path, false, true);
    if (holder == nullptr)
        return true;
    // TinyXML asserts on a node that is not a child; refuse it here instead.
    if (child == nullptr || child->Parent() != holder) {
        LogErrorTo(gLogXml, "XmlTools::RemoveChildAtPath: element is not a child at path '%s'", path.GetText());
        return false;
    }
    return holder->RemoveChild(child);
}

// Builds the chain from the outermost element down to this one, such as <gui><window id="main">,
// for log lines. A null element gives an empty text.
String ElementPosition(const TiXmlElement* element)
{
    String position;
    for (const TiXmlNode* node = element; node != nullptr; node = node->Parent()) {
        // The document is the topmost node but not an element, so ToElement gives null there and
        // ends the climb.
        const TiXmlElement* current = node->ToElement();
        if (current == nullptr)
            break;
        String step = String("<") + String(current->Value());
        if (const char* id = current->Attribute("id"))
            step += String(" id=\"") + String(id) + String("\"");
        step += String(">");
        // The walk goes from child to parent, so each step is put in front of what is already
        // there.
        position = step + position;
    }
    return position;
}

// Only the message is required. Without a name the quoted part is left out, and without an element
// the position, document and line are.
void ReportError(const char* message, const char* name, const TiXmlElement* element)
{
    String line = String("Error: ") + String(message);
    if (name != nullptr)
        line += String(" \"") + String(name) + String("\"");
    if (element != nullptr) {
        line += String(" in ") + ElementPosition(element);
        // An element that is not linked into a document has none to name, so that part is skipped.
        if (const TiXmlDocument* document = element->GetDocument())
            line += String(" document \"") + String(document->Value()) + String("\"");
        char row[32];
        std::snprintf(row, sizeof row, " line %d", element->Row());
        line += String(row);
    }
    // The line contains text from the XML, so it is passed as an argument: a '%' in an id must not
    // be taken as a format specifier.
    LogWarningTo(gLogXml, "%s", line.GetText());
}

// Reads leading white space, one optional sign and digits, and ignores whatever follows: "12px"
// gives 12. Null or text without a leading number gives 0, and values out of range end at the
// nearest int32_t limit.
int32_t ParseInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // isspace is defined only for unsigned char values and EOF, so bytes above 127 must not reach
    // it as negative chars.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*cursor))
        ++cursor;
    const bool negative = *cursor == '-';
    if (*cursor == '-' || *cursor == '+')
        ++cursor;
    int64_t magnitude = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        magnitude = magnitude * 10 + (*cursor - '0');
        // Holding the magnitude at 2147483648 keeps the next multiplication by ten far inside
        // int64_t, however many digits follow. The limit is one above INT32_MAX so that
        // "-2147483648" comes out exactly; the positive side is cut to 2147483647 at the end.
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1)
            magnitude = static_cast<int64_t>(INT32_MAX) + 1;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// Copies only the accepted characters into a separate string and converts that, so strtod_l never
// sees the forms it would take beyond plain decimals. Null or text without digits gives 0.
double ParseDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    // Only plain decimal forms count: no hexadecimal, infinity or not-a-number
    // texts, and the decimal point is '.' whatever the process locale says.
    const char* cursor = text;
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    std::string number;
    if (*cursor == '-' || *cursor == '+')
        number.push_back(*cursor++);
    // Counts digits on both sides of the point together, so "5." and ".5" are numbers, while "."
    // or a sign alone gives 0.
    size_t digits = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor, ++digits)
        number.push_back(*cursor);
    if (*cursor == '.') {
        number.push_back(*cursor++);
        for (; *cursor >= '0' && *cursor <= '9'; ++cursor, ++digits)
            number.push_back(*cursor);
    }
    if (digits == 0)
        return 0.0;
    if (*cursor == 'e' || *cursor == 'E') {
        // Looks ahead without moving the cursor: the exponent is copied only if a digit follows,
        // so "2e" and "2e+" read as 2 and "2e-3" as 0.002.
        const char* exponent = cursor + 1;
        if (*exponent == '-' || *exponent == '+')
            ++exponent;
        if (*exponent >= '0' && *exponent <= '9') {
            number.append(cursor, static_cast<size_t>(exponent - cursor));
            for (; *exponent >= '0' && *exponent <= '9'; ++exponent)
                number.push_back(*exponent);
        }
    }
    // Made once, on the first call that gets this far, and kept for the life of the process;
    // passing it to strtod_l leaves the process locale untouched.
    static const locale_t plain = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(number.c_str(), nullptr, plain);
}

} // namespace XmlTools

} // namespace Ro3
