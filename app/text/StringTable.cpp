/*
 * Looks up texts by id in layers built from an XML tree and expands the "[id]" references inside
 * them. Build turns matching groups into layers ordered from specific to general; GetString takes
 * the first layer that holds the key, and FindInLayer scans its text and calls GetString again for
 * the references it expands. Both share the depth and the replacement budget, which the outermost
 * call resets, so one object serves one lookup at a time. CollectIds reads the tree directly and
 * needs no Build.
 */
#include "app/text/StringTable.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlTools.h"

#include <tinyxml.h>

#include <array>
#include <cstring>

namespace Ro3 {

namespace {

constexpr int32_t kReportedKeyBuckets = 128;

struct Selection {
    const String* game;
    const String* edition;
    const String* language;
};

// The group selections from the most specific to the most general: layer i of
// the table holds the groups of selection i.
std::array<Selection, 5> Selections(const String& game, const String& edition, const String& language)
{
    // Static, because the selections keep pointers to it after this function returns. The three
    // arguments are pointed to as well, so they have to outlive the result.
    static const String empty;
    return {{
        {&game, &edition, &language},
        {&game, &edition, &empty},
        {&game, &empty, &language},
        {&game, &empty, &empty},
        {&empty, &empty, &empty},
    }};
}

// A missing attribute reads as empty, so a group without a language attribute matches only
// selections whose language is empty.
const char* AttributeOrEmpty(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

bool GroupMatches(const TiXmlElement* group, const Selection& selection)
{
    return std::strcmp(AttributeOrEmpty(group, "game"), selection.game->GetText()) == 0 &&
           std::strcmp(AttributeOrEmpty(group, "edition"), selection.edition->GetText()) == 0 &&
           std::strcmp(AttributeOrEmpty(group, "language"), selection.language->GetText()) == 0;
}

// Appends one piece of an element's text: pieces that are not UTF-8 are
// reported and left out, empty ones are skipped, and pieces are joined by one blank.
void AppendPiece(std::wstring& text, const std::string& piece, const TiXmlElement* element)
{
    if (piece.empty())
        return;
    std::wstring wide;
    if (!Utf8ToWide(wide, piece.c_str())) {
        XmlTools::ReportError("Text is not UTF8", nullptr, element);
        return;
    }
    if (wide.empty())
        return;
    if (!text.empty())
        text.push_back(L' ');
    text += wide;
}

// The element's text nodes, and its child elements written as tags around their
// own content; attributes and comments are dropped.
void AppendContent(std::wstring& text, const TiXmlElement* element)
{
    // Each tag is a piece of its own, so blanks end up around it: the text OK inside an element b
    // becomes three pieces, the opening tag, OK and the closing tag, joined by two blanks.
    for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlText* node = child->ToText()) {
            AppendPiece(text, node->ValueStr(), element);
        } else if (const TiXmlElement* inner = child->ToElement()) {
            const std::string& name = inner->ValueStr();
            if (inner->FirstChild() != nullptr) {
                AppendPiece(text, "<" + name + ">", element);
                AppendContent(text, inner);
                AppendPiece(text, "</" + name + ">", element);
            } else {
                AppendPiece(text, "<" + name + "/>", element);
            }
        }
    }
}

std::wstring ElementText(const TiXmlElement* element)
{
    std::wstring text;
    AppendContent(text, element);
    return text;
}

void AddGroupTexts(const TiXmlElement* group, StringTableLayer& layer)
{
    for (const TiXmlElement* entry = group->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        const char* id = entry->Attribute("id");
        if (id == nullptr)
            continue;
        // Insert keeps the first text of an id, so within one selection the earlier entry in
        // document order wins.
        layer.Insert(String(id), ElementText(entry));
    }
}

bool Contains(const Array<String>& list, const String& text)
{
    for (const String& entry : list)
        if (entry == text)
            return true;
    return false;
}

} // namespace

StringTable::StringTable(TiXmlElement* root)
    : mRoot(root),
      mTokenReplacer(nullptr),
      mDepth(0),
      mReplacementsLeft(0),
      mLimitReached(false),
      mReportedKeys(kReportedKeyBuckets)
{
}

StringTable::~StringTable() { ClearLayers(); }

void StringTable::ClearLayers()
{
    for (StringTableLayer* layer : mLayers)
        delete layer;
    mLayers.SetQuantity(0);
}

void StringTable::Build()
{
    ClearLayers();
    // The texts may have changed, so runaway keys may be logged once more.
    mReportedKeys.RemoveAll();
    const std::array<Selection, 5> selections = Selections(mGame, mEdition, mLanguage);
    // With an empty game, selections 3 and 4 are both fully empty, so a fifth layer would only
    // repeat the fourth.
    const int32_t layerCount = mGame.IsEmpty() ? 4 : 5;
    for (int32_t i = 0; i < layerCount; ++i) {
        StringTableLayer* layer = new StringTableLayer;
        mLayers.Append(layer);
        if (mRoot == nullptr)
            continue;
        for (const TiXmlElement* group = mRoot->FirstChildElement(); group != nullptr;
             group = group->NextSiblingElement()) {
            if (GroupMatches(group, selections[i]))
                AddGroupTexts(group, *layer);
        }
    }
}

bool StringTable::GetString(std::wstring& out, const String& key)
{
    // Only the outermost call resets the budget; nested calls made through FindInLayer draw on the
    // same 256 replacements.
    if (mDepth == 0) {
        mReplacementsLeft = kMaxReplacements;
        mLimitReached = false;
    }
    ++mDepth;
    bool found = false;
    // A nested lookup starts at the first layer again, so a general text picks up the most
    // specific version of a text it refers to.
    for (StringTableLayer* layer : mLayers) {
        if (FindInLayer(out, key, *layer)) {
            found = true;
            break;
        }
    }
    --mDepth;

    // Reported once for the outermost key, not for each nested reference that met the limit.
    if (mDepth == 0 && mLimitReached && !mReportedKeys.Contains(key)) {
        mReportedKeys.Insert(key);
        LogError("StringTable::GetString: the references of '%s' expand without end; the rest is left unexpanded",
                 key.GetText());
    }
    if (!found)
        Latin1ToWide(out, key.GetText());
    return found;
}

bool StringTable::HasKey(const String& key)
{
    for (StringTableLayer* layer : mLayers)
        if (layer->Find(key) != nullptr)
            return true;
    return false;
}

bool StringTable::FindInLayer(std::wstring& out, const String& key, StringTableLayer& layer)
{
    const std::wstring* text = layer.Find(key);
    if (text == nullptr)
        return false;
    // Worked on as a copy, so the stored text keeps its references and tokens for the next lookup.
    out = *text;

    // With key b holding "x", the text "a [b] c" has open 2 and close 4; three characters are
    // replaced and "a x c" is scanned again from 0.
    size_t scan = 0;
    size_t open = out.find(L'[', scan);
    size_t close = out.find(L']', scan);
    while (open != std::wstring::npos && close != std::wstring::npos) {
        bool replaced = false;
        // A ']' before the '[' encloses no key.
        if (!out.empty() && open < close) {
            std::string reference;
            WideToUtf8(reference, out.substr(open + 1, close - open - 1));
            const String referenceKey(static_cast<int32_t>(reference.size()), reference.data());
            if (!referenceKey.IsEmpty()) {
                if (mReplacementsLeft <= 0) {
                    // An unknown key would stay in its brackets anyway, so it does not count as
                    // stopped by the limit.
                    if (HasKey(referenceKey))
                        mLimitReached = true;
                } else if (mDepth >= kMaxExpansionDepth) {
                    // Left for the level above, which scans the inserted text
                    // again: the stack stays bounded, and only the replacements
                    // left decide when a runaway text stops.
                } else {
                    // A separate buffer, because GetString fills it with the bare key when it
                    // fails, and the bracketed text in out then has to stay.
                    std::wstring expanded;
                    if (GetString(expanded, referenceKey)) {
                        out.replace(open, close - open + 1, expanded);
                        --mReplacementsLeft;
                        replaced = true;
                    }
                }
            }
        }
        if (mTokenReplacer != nullptr) {
            if (mReplacementsLeft <= 0) {
                mLimitReached = true;
            } else {
                // ReplaceTokensWide returns nothing, so a comparison tells whether the text
                // changed. An unchanged text must not count as replaced, or the scan would stay at
                // this bracket pair until the budget is gone.
                const std::wstring before = out;
                mTokenReplacer->ReplaceTokensWide(out);
                if (out != before) {
                    --mReplacementsLeft;
                    replaced = true;
                }
            }
        }
        // After a replacement the scan starts again from the same place, so that
        // references inside the inserted text are expanded as well.
        if (!replaced)
            scan = close + 1;
        open = out.find(L'[', scan);
        close = out.find(L']', scan);
    }
    return true;
}

void StringTable::CollectIds(Array<String>& out, const String& prefix) const
{
    if (mRoot == nullptr)
        return;
    // Uses the current game, edition and language, even when they were set after the last Build.
    const std::array<Selection, 5> selections = Selections(mGame, mEdition, mLanguage);
    for (const Selection& selection : selections) {
        for (const TiXmlElement* group = mRoot->FirstChildElement(); group != nullptr;
             group = group->NextSiblingElement()) {
            if (!GroupMatches(group, selection))
                continue;
            for (const TiXmlElement* entry = group->FirstChildElement(); entry != nullptr;
                 entry = entry->NextSiblingElement()) {
                const char* id = entry->Attribute("id");
                // Comparing zero characters gives 0, so an empty prefix accepts every id.
                if (id == nullptr || std::strncmp(id, prefix.GetText(), static_cast<size_t>(prefix.GetLength())) != 0)
                    continue;
                const String idText(id);
                if (!Contains(out, idText))
                    out.Append(idText);
            }
        }
    }
}

} // namespace Ro3
