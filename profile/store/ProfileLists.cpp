// Profile's groups that hold lists: training races, races, cached match
// lists, video ghosts and payment data. Their getters never create the group
// element; their setters do.
#include "profile/store/Profile.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlTools.h"
#include "net/records/NamedObjectItem.h"
#include "profile/store/ProfileConfig.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include <tinyxml.h>

namespace Ro3 {

namespace {
String IntText(int32_t value) { return String(std::to_string(value).c_str()); }

// Compares as text: a stored "07" does not match the number 7, which IntText writes as "7". A
// missing attribute matches nothing, not even an empty value.
bool AttributeEquals(const TiXmlElement* element, const char* name, const String& value)
{
    const char* text = element->Attribute(name);
    return text != nullptr && value == String(text);
}

// The first child of that name whose attributes equal every filter value, or null.
TiXmlElement* FindEntry(TiXmlElement* parent, const char* name,
                        std::initializer_list<std::pair<const char*, String>> filters)
{
    // Accepting null lets lookups be chained: a missing group or level simply ends in null.
    if (parent == nullptr)
        return nullptr;
    for (TiXmlElement* child = parent->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name)) {
        bool matches = true;
        for (const auto& [attribute, value] : filters)
            matches = matches && AttributeEquals(child, attribute, value);
        if (matches)
            return child;
    }
    return nullptr;
}

TiXmlElement* AppendChild(TiXmlElement* parent, const char* name)
{
    // The parent takes ownership of the new element, so the callers never delete it.
    return parent != nullptr ? parent->LinkEndChild(new TiXmlElement(name))->ToElement() : nullptr;
}

// The first child of that name with that "id", appended with the id when missing.
TiXmlElement* FindOrAddById(TiXmlElement* parent, const char* name, const String& id)
{
    if (parent == nullptr)
        return nullptr;
    if (TiXmlElement* child = FindEntry(parent, name, {{"id", id}}))
        return child;
    TiXmlElement* child = AppendChild(parent, name);
    // The id is set at once, because the next search finds the element by it and would otherwise
    // append a second one.
    child->SetAttribute("id", id.GetText());
    return child;
}

String Utf8(const std::wstring& text)
{
    String utf8;
    WideToUtf8String(utf8, text);
    return utf8;
}
} // namespace

// ---- training races ----

bool Profile::SetTrainingRace(const String& track, int32_t weather, const String& raceData)
{
    TiXmlElement* group = GetGroup("trainingraces");
    if (group == nullptr)
        return false;
    const String weatherText = IntText(weather);
    // Track and weather together form the key, so a second run for the same pair overwrites the
    // first instead of adding an entry.
    TiXmlElement* entry = FindEntry(group, "trainingrace", {{"track", track}, {"weather", weatherText}});
    if (entry == nullptr)
        entry = AppendChild(group, "trainingrace");
    // The key attributes are written as well because a freshly appended entry has none yet. The
    // chain stops at the first attribute that cannot be set.
    return XmlTools::SetStringAttribute(entry, "track", track) &&
           XmlTools::SetStringAttribute(entry, "weather", weatherText) &&
           XmlTools::SetStringAttribute(entry, "racedata", raceData);
}

// Looks for the player's own run first and turns to the template only when the caller passes
// fromTemplate, which then tells the two sources apart. raceData is written only when the answer
// is true.
bool Profile::GetTrainingRace(const String& track, int32_t weather, String& raceData, bool* fromTemplate)
{
    TiXmlElement* entry =
        FindEntry(FindGroup("trainingraces"), "trainingrace", {{"track", track}, {"weather", IntText(weather)}});
    if (entry != nullptr) {
        const String stored = XmlTools::GetStringAttribute(entry, "racedata", String());
        // An entry with empty data is logged and treated as if there were no run, so the template
        // can still supply one.
        if (!stored.IsEmpty()) {
            if (fromTemplate != nullptr)
                *fromTemplate = false;
            raceData = stored;
            return true;
        }
        LogErrorTo(gLogProfile, "GameProfile::GetTrainingRace(trackid %s, weather %d) racedata is empty.",
                   track.GetText(), weather);
    }
    // A caller that cannot be told where the run came from gets the player's own runs only.
    if (fromTemplate == nullptr)
        return false;
    String fallback;
    if (GetDefaultTrainingRace(track, weather, fallback) && !fallback.IsEmpty()) {
        *fromTemplate = true;
        raceData = fallback;
        return true;
    }
    *fromTemplate = false;
    return false;
}

// Reads the run straight from the store's template document and changes nothing there. Each
// missing step, from the store down to the entry, ends in null and so in false. An attribute that
// is present but empty still gives true, which is why GetTrainingRace checks the text again.
bool Profile::GetDefaultTrainingRace(const String& track, int32_t weather, String& raceData)
{
    TiXmlDocument* defaults = mStore != nullptr ? mStore->LoadDefaultProfile() : nullptr;
    TiXmlElement* root = defaults != nullptr ? defaults->FirstChildElement() : nullptr;
    TiXmlElement* group = root != nullptr ? root->FirstChildElement("trainingraces") : nullptr;
    TiXmlElement* entry = FindEntry(group, "trainingrace", {{"track", track}, {"weather", IntText(weather)}});
    const char* stored = entry != nullptr ? entry->Attribute("racedata") : nullptr;
    if (stored == nullptr)
        return false;
    raceData = stored;
    return true;
}

bool Profile::GetGhostTrainingRace(const String& track, int32_t weather, String& raceData, bool* fromTemplate)
{
    // A negative index means that no ghost profile is looked up.
    const int32_t index = GetGhostProfileIndex();
    Profile* ghost = mStore != nullptr && index >= 0 ? mStore->GetProfile(index) : nullptr;
    if (ghost == nullptr)
        return false;
    // The ghost profile applies its own rules, including the template when fromTemplate is given.
    return ghost->GetTrainingRace(track, weather, raceData, fromTemplate);
}

bool Profile::RemoveTrainingRace(const String& track, int32_t weather)
{
    TiXmlElement* group = FindGroup("trainingraces");
    if (group == nullptr)
        return false;
    const String weatherText = IntText(weather);
    bool removed = false;
    // Removes duplicates too. The search starts afresh each time because RemoveChild deletes the
    // element, and with it the way to its next sibling.
    while (TiXmlElement* entry = FindEntry(group, "trainingrace", {{"track", track}, {"weather", weatherText}})) {
        group->RemoveChild(entry);
        removed = true;
    }
    return removed;
}

// Adds to the caller's list without emptying it. False means that the group is missing; an
// existing group without runs gives true. Missing attributes become empty texts or weather 0.
bool Profile::GetTrainingRaces(std::vector<TrainingRaceEntry>& entries)
{
    TiXmlElement* group = FindGroup("trainingraces");
    if (group == nullptr)
        return false;
    for (TiXmlElement* child = group->FirstChildElement("trainingrace"); child != nullptr;
         child = child->NextSiblingElement("trainingrace")) {
        TrainingRaceEntry entry;
        entry.track = XmlTools::GetStringAttribute(child, "track", String());
        entry.weather = XmlTools::GetIntAttribute(child, "weather", 0);
        entry.raceData = XmlTools::GetStringAttribute(child, "racedata", String());
        entries.push_back(entry);
    }
    return true;
}

// Copies from the other profile only what this one lacks and leaves the other unchanged. The
// answer adds up training runs and single saved races: two runs and a list of three races give 5.
int32_t Profile::AdoptRecordedRuns(Profile& other)
{
    if (&other == this)
        return 0;
    int32_t adopted = 0;
    std::vector<TrainingRaceEntry> runs;
    other.GetTrainingRaces(runs);
    for (const TrainingRaceEntry& run : runs) {
        String own;
        // Runs without data are passed over, and an own run for the same track and weather wins
        // even if the other player's is different.
        if (run.raceData.IsEmpty() || GetTrainingRace(run.track, run.weather, own))
            continue;
        if (SetTrainingRace(run.track, run.weather, run.raceData))
            ++adopted;
    }
    // Saved races go over by track and weather as a whole: a list of this
    // profile's own is never mixed with another player's.
    // The other's lists are chosen before any is taken: two of its groups
    // for one track and weather both come over.
    std::vector<TiXmlElement*> wanted;
    TiXmlElement* races = other.FindGroup("races");
    for (TiXmlElement* raceGroup = races != nullptr ? races->FirstChildElement("racegroup") : nullptr;
         raceGroup != nullptr; raceGroup = raceGroup->NextSiblingElement("racegroup")) {
        std::vector<String> ownData;
        std::vector<String> ownIds;
        // A group of this profile that holds no races counts as missing, so the other's races may
        // fill it. If this profile has one race for a track and weather and the other has three,
        // none of the three is taken.
        if (!GetRaces(XmlTools::GetStringAttribute(raceGroup, "track", String()),
                      XmlTools::GetIntAttribute(raceGroup, "weather", 0), ownData, ownIds) ||
            ownIds.empty())
            wanted.push_back(raceGroup);
    }
    for (TiXmlElement* raceGroup : wanted) {
        const String track = XmlTools::GetStringAttribute(raceGroup, "track", String());
        const int32_t weather = XmlTools::GetIntAttribute(raceGroup, "weather", 0);
        for (TiXmlElement* race = raceGroup->FirstChildElement("race"); race != nullptr;
             race = race->NextSiblingElement("race")) {
            const String id = XmlTools::GetStringAttribute(race, "id", String());
            const String data = XmlTools::GetStringAttribute(race, "racedata", String());
            // Only races with data are copied and counted. SetRace finds or makes the group, and a
            // repeated id rewrites the race copied before it.
            if (!data.IsEmpty() && SetRace(track, weather, id, data))
                ++adopted;
        }
    }
    return adopted;
}

// ---- races ----

bool Profile::SetRace(const String& track, int32_t weather, const String& raceId, const String& raceData)
{
    TiXmlElement* group = GetGroup("races");
    if (group == nullptr)
        return false;
    const String weatherText = IntText(weather);
    // Races lie two levels down: a "racegroup" for each track and weather, and in it a "race" for
    // each id.
    TiXmlElement* raceGroup = FindEntry(group, "racegroup", {{"track", track}, {"weather", weatherText}});
    if (raceGroup == nullptr) {
        raceGroup = AppendChild(group, "racegroup");
        raceGroup->SetAttribute("track", track.GetText());
        raceGroup->SetAttribute("weather", weatherText.GetText());
    }
    // A race of this id in any group of this track and weather is rewritten
    // where it is.
    TiXmlElement* race = nullptr;
    // All matching groups are searched before anything is appended, since the file may hold more
    // than one for the same track and weather. The loop ends at the first race found.
    for (TiXmlElement* candidate = group->FirstChildElement("racegroup"); candidate != nullptr && race == nullptr;
         candidate = candidate->NextSiblingElement("racegroup")) {
        if (AttributeEquals(candidate, "track", track) && AttributeEquals(candidate, "weather", weatherText))
            race = FindEntry(candidate, "race", {{"id", raceId}});
    }
    // A new race goes into the first matching group, or into the one just made.
    if (race == nullptr)
        race = AppendChild(raceGroup, "race");
    return XmlTools::SetStringAttribute(race, "id", raceId) && XmlTools::SetStringAttribute(race, "racedata", raceData);
}

bool Profile::GetRace(const String& track, int32_t weather, const String& raceId, String& raceData)
{
    // The output is emptied first, so after a false answer it holds no data from an earlier call.
    raceData = String();
    TiXmlElement* raceGroup = FindEntry(FindGroup("races"), "racegroup", {{"track", track}, {"weather", IntText(weather)}});
    if (raceGroup == nullptr)
        return false;
    TiXmlElement* found = nullptr;
    int32_t matches = 0;
    for (TiXmlElement* race = raceGroup->FirstChildElement("race"); race != nullptr;
         race = race->NextSiblingElement("race")) {
        if (AttributeEquals(race, "id", raceId)) {
            found = race;
            ++matches;
        }
    }
    // Two races under one id leave it open which one is meant.
    if (matches != 1)
        return false;
    raceData = XmlTools::GetStringAttribute(found, "racedata", String());
    return true;
}

// Fills two lists that run in step: raceData[i] belongs to ids[i]. A missing attribute adds an
// empty text, so the positions stay aligned. Both lists are emptied first, and true with empty
// lists means a group without races.
bool Profile::GetRaces(const String& track, int32_t weather, std::vector<String>& raceData, std::vector<String>& ids)
{
    raceData.clear();
    ids.clear();
    TiXmlElement* raceGroup = FindEntry(FindGroup("races"), "racegroup", {{"track", track}, {"weather", IntText(weather)}});
    if (raceGroup == nullptr)
        return false;
    for (TiXmlElement* race = raceGroup->FirstChildElement(); race != nullptr; race = race->NextSiblingElement()) {
        raceData.push_back(XmlTools::GetStringAttribute(race, "racedata", String()));
        ids.push_back(XmlTools::GetStringAttribute(race, "id", String()));
    }
    return true;
}

// Counts over all tracks and weathers: groups with 2, 0 and 3 children give 5.
int32_t Profile::GetRaceCount()
{
    TiXmlElement* group = FindGroup("races");
    if (group == nullptr)
        return 0;
    int32_t count = 0;
    for (TiXmlElement* raceGroup = group->FirstChildElement("racegroup"); raceGroup != nullptr;
         raceGroup = raceGroup->NextSiblingElement("racegroup"))
        for (TiXmlElement* race = raceGroup->FirstChildElement(); race != nullptr; race = race->NextSiblingElement())
            ++count;
    return count;
}

// The choice is an attribute of the "races" group itself, beside the race groups. The index is
// stored as given, without a check against the number of races.
bool Profile::SetSelectedRace(int32_t index) { return SetInt("races", "selected", index); }
int32_t Profile::GetSelectedRace() { return GetInt("races", "selected", 0); }

bool Profile::GetRaceId(int32_t index, String& id)
{
    id = String();
    TiXmlElement* group = FindGroup("races");
    if (group == nullptr)
        return false;
    if (index < 0)
        index = 0;
    int32_t position = 0;
    for (TiXmlElement* race = group->FirstChildElement("race"); race != nullptr;
         race = race->NextSiblingElement("race"), ++position) {
        if (position == index) {
            id = XmlTools::GetStringAttribute(race, "id", String());
            return true;
        }
    }
    return false;
}

// ---- cached matches ----

namespace {
// The "sortmode" element of the chain below the group, created on the way
// when asked.
TiXmlElement* SortModeElement(TiXmlElement* group, const String& player, int32_t tournamentId, int32_t sortMode,
                              bool create)
{
    // Reading goes through FindEntry alone, so asking for a list that was never stored adds no
    // empty elements to the document.
    if (!create) {
        TiXmlElement* playerElement = FindEntry(group, "player", {{"id", player}});
        TiXmlElement* tournament = FindEntry(playerElement, "tournament", {{"id", IntText(tournamentId)}});
        return FindEntry(tournament, "sortmode", {{"id", IntText(sortMode)}});
    }
    // Each level is keyed by its own "id", so the lists of different players, tournaments and sort
    // modes never mix.
    TiXmlElement* playerElement = FindOrAddById(group, "player", player);
    TiXmlElement* tournament = FindOrAddById(playerElement, "tournament", IntText(tournamentId));
    return FindOrAddById(tournament, "sortmode", IntText(sortMode));
}
} // namespace

void Profile::GetCachedMatches(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                               std::vector<CachedMatchEntry>& entries)
{
    // Emptied before the lookup, so an unknown list leaves the caller with no entries.
    entries.clear();
    TiXmlElement* sortModeElement = SortModeElement(FindGroup("cachedmatches"), Utf8(player), tournamentId, sortMode, false);
    if (sortModeElement == nullptr)
        return;
    for (TiXmlElement* match = sortModeElement->FirstChildElement(); match != nullptr;
         match = match->NextSiblingElement()) {
        CachedMatchEntry entry;
        // An id of -1 marks an element that carries none.
        entry.id = XmlTools::GetIntAttribute(match, "id", -1);
        entry.data = XmlTools::GetStringAttribute(match, "data", String());
        entries.push_back(entry);
    }
}

void Profile::SetCachedMatches(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                               const std::vector<NamedObjectItem*>& matches, bool replace, int32_t objectTag)
{
    // The chain is created even when there are no matches to store, so an empty result is kept as
    // an empty "sortmode" element.
    TiXmlElement* sortModeElement = SortModeElement(GetGroup("cachedmatches"), Utf8(player), tournamentId, sortMode, true);
    if (sortModeElement == nullptr)
        return;
    // Without replace, the matches already stored stay and the given ones are merged into them.
    if (replace) {
        while (TiXmlElement* match = sortModeElement->FirstChildElement("match"))
            sortModeElement->RemoveChild(match);
    }
    // Walking backwards and inserting each new match in front leaves the new
    // ones in the given order, ahead of the older ones.
    for (auto item = matches.rbegin(); item != matches.rend(); ++item) {
        if (*item == nullptr)
            continue;
        const String id = IntText((*item)->GetValue());
        // A match already stored under this id is updated where it stands and does not move to the
        // front.
        TiXmlElement* match = FindEntry(sortModeElement, "match", {{"id", id}});
        if (match == nullptr) {
            // TinyXML inserts a copy of the element passed in, so a local one is enough, and the
            // returned pointer is the one to fill. With 5 stored and 7, 8 given, the list becomes
            // 8, 5 and then 7, 8, 5.
            TiXmlElement fresh("match");
            TiXmlElement* first = sortModeElement->FirstChildElement();
            TiXmlNode* inserted = first != nullptr ? sortModeElement->InsertBeforeChild(first, fresh)
                                                   : sortModeElement->InsertEndChild(fresh);
            match = inserted != nullptr ? inserted->ToElement() : nullptr;
            if (match == nullptr)
                continue;
        }
        match->SetAttribute("id", id.GetText());
        // The object's saved form comes before the item's name. With neither, a match that was
        // already stored keeps its old data.
        if (Object* object = (*item)->GetObject())
            match->SetAttribute("data", object->SaveToString(objectTag).GetText());
        else if (!(*item)->GetName().IsEmpty())
            match->SetAttribute("data", (*item)->GetName().GetText());
    }
}

// The text is stored beside the matches on the same "sortmode" element and handed back unchanged;
// an empty one means that nothing was noted for this combination.
String Profile::GetCachedMatchesLastChange(const std::wstring& player, int32_t tournamentId, int32_t sortMode)
{
    TiXmlElement* sortModeElement = SortModeElement(FindGroup("cachedmatches"), Utf8(player), tournamentId, sortMode, false);
    if (sortModeElement == nullptr)
        return String();
    return XmlTools::GetStringAttribute(sortModeElement, "lastchange", String());
}

void Profile::SetCachedMatchesLastChange(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                                         const String& text)
{
    // Creates the chain when needed, so the text can be noted before any match is stored.
    TiXmlElement* sortModeElement = SortModeElement(GetGroup("cachedmatches"), Utf8(player), tournamentId, sortMode, true);
    XmlTools::SetStringAttribute(sortModeElement, "lastchange", text);
}

// ---- video ghosts ----

bool Profile::SetVideoGhosts(const std::vector<VideoGhostEntry>& ghosts)
{
    if (TiXmlElement* group = FindGroup("videoghosts")) {
        // The elements are collected first, because removing one during the walk would delete the
        // element the walk continues from.
        std::vector<TiXmlElement*> present;
        for (TiXmlElement* ghost = group->FirstChildElement("ghost"); ghost != nullptr;
             ghost = ghost->NextSiblingElement("ghost"))
            present.push_back(ghost);
        // Cuts from the end down to the new count: with five stored and three given, present[4]
        // and then present[3] go. An empty list removes them all.
        for (size_t i = present.size(); i > ghosts.size(); --i)
            group->RemoveChild(present[i - 1]);
    }
    bool allSet = true;
    for (size_t i = 0; i < ghosts.size(); ++i) {
        // Asked for inside the loop so that an empty list does not create the group.
        TiXmlElement* group = GetGroup("videoghosts");
        if (group == nullptr)
            return false;
        const String position = IntText(static_cast<int32_t>(i));
        // The index serves as key, so a ghost stored for this position is overwritten rather than
        // doubled.
        TiXmlElement* ghost = FindEntry(group, "ghost", {{"position", position}});
        if (ghost == nullptr)
            ghost = AppendChild(group, "ghost");
        // The setter stands before "&& allSet" so that it runs even after an earlier failure; the
        // other way round, the remaining attributes would be skipped.
        allSet = XmlTools::SetStringAttribute(ghost, "position", position) && allSet;
        allSet = XmlTools::SetIntAttribute(ghost, "type", ghosts[i].type) && allSet;
        allSet = XmlTools::SetWideStringAttribute(ghost, "name", ghosts[i].name) && allSet;
    }
    return allSet;
}

// Answers whether the group exists, not whether it holds ghosts: a maximum of 0 gives true and an
// empty list.
bool Profile::GetVideoGhosts(std::vector<VideoGhostEntry>& ghosts, int32_t maximum)
{
    ghosts.clear();
    TiXmlElement* group = FindGroup("videoghosts");
    if (group == nullptr)
        return false;
    int32_t count = 0;
    for (TiXmlElement* ghost = group->FirstChildElement(); ghost != nullptr && count < maximum;
         ghost = ghost->NextSiblingElement(), ++count) {
        VideoGhostEntry entry;
        const char* type = ghost->Attribute("type");
        // A missing type is read as 0, and a missing name as an empty text.
        entry.type = type != nullptr ? XmlTools::ParseInt(type) : 0;
        entry.name = XmlTools::GetWideStringAttribute(ghost, "name", std::wstring());
        ghosts.push_back(entry);
    }
    return true;
}

// ---- payment ----

namespace {
// The server names the payment values; a name that is no XML name would make
// the whole file unreadable.
bool IsAttributeName(const String& name)
{
    const char* text = name.GetText();
    // The empty check comes first because the first character is looked at next. A name such as
    // "2nd" is refused, since XML names do not begin with a digit.
    if (name.IsEmpty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (int32_t i = 1; i < name.GetLength(); ++i) {
        // The character functions are defined only for unsigned char values, and a plain char may
        // be negative for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}
} // namespace

bool Profile::SetPayment(const String& paymentId, const KeyValue& value)
{
    // "id" is refused as well: it is the key by which the payment element is found, and a value of
    // that name would overwrite it.
    if (!IsAttributeName(value.first) || value.first == String("id")) {
        LogErrorTo(gLogProfile, "Profile::SetPayment: '%s' is no name for a payment value", value.first.GetText());
        return false;
    }
    // One call stores one value; further values of the same payment gather as attributes on the
    // same element, and a repeated name replaces the earlier value.
    TiXmlElement* payment = FindOrAddById(GetGroup("paymentinfo"), "payment", paymentId);
    if (payment == nullptr)
        return false;
    return XmlTools::SetStringAttribute(payment, "id", paymentId) &&
           XmlTools::SetStringAttribute(payment, value.first, value.second);
}

// Appends the stored values in attribute order to whatever the list already holds. False means
// that the payment is unknown.
bool Profile::GetPayment(const String& paymentId, std::vector<KeyValue>& values)
{
    TiXmlElement* payment = FindEntry(FindGroup("paymentinfo"), "payment", {{"id", paymentId}});
    if (payment == nullptr)
        return false;
    for (const TiXmlAttribute* attribute = payment->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        // The key is left out, so the list holds just what SetPayment was given as values.
        if (std::strcmp(attribute->Name(), "id") != 0)
            values.emplace_back(String(attribute->Name()), String(attribute->Value()));
    }
    return true;
}

} // namespace Ro3
