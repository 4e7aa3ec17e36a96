/*
 * Accumulates measured durations in a tree of nodes and turns them into a text report. Nodes own
 * their entries but not their children, and SetParent keeps the parent pointer and the parent's
 * child list in step. GetReport gathers the subtree through Collect, merging entries of equal
 * name. The root and the frozen flag are shared by the whole process.
 */
#include "core/profiling/ProfileNode.h"

#include "core/containers/HashTable.h"

#include <cstdio>

namespace Ro3 {

namespace {
ProfileNode* gRoot = nullptr;
bool gFrozen = false;

void AppendReportLine(String& report, const ProfileEntry& record)
{
    // Only the numbers pass through the buffer, so it does not limit the name's length.
    // Measurements of 0.25 and 0.5 for "draw" give "draw,0.250,0.500,0.750,2".
    char numbers[160];
    std::snprintf(numbers, sizeof(numbers), ",%.3f,%.3f,%.3f,%d\n", record.minimum, record.maximum, record.sum,
                  record.count);
    report += record.name;
    report += numbers;
}
} // namespace

void ProfileEntry::Add(double seconds)
{
    // Checked here as well as through SetDisabled, so entries of nodes outside the root's tree
    // freeze too.
    if (gFrozen)
        return;
    // The first measurement overwrites whatever numbers are stored, which is why ResetAll need
    // only clear the flag.
    if (!valid) {
        valid = true;
        minimum = maximum = sum = seconds;
        count = 1;
        return;
    }
    if (seconds < minimum)
        minimum = seconds;
    if (seconds > maximum)
        maximum = seconds;
    sum += seconds;
    ++count;
}

void ProfileEntry::Merge(const ProfileEntry& other)
{
    if (!other.valid)
        return;
    if (!valid) {
        *this = other;
        return;
    }
    if (other.minimum < minimum)
        minimum = other.minimum;
    if (other.maximum > maximum)
        maximum = other.maximum;
    sum += other.sum;
    count += other.count;
}

ProfileNode::ProfileNode(const String& name)
    : mDisabled(false), mName(name), mParent(nullptr), mChildren(0, 1), mEntries(0, 1)
{
}

ProfileNode::~ProfileNode()
{
    // Takes this node out of its parent's list, which would otherwise keep a pointer to freed
    // memory.
    SetParent(nullptr);
    // Children belong to their owners and may outlive this node (the root is
    // deleted at the end of the run): they must not point back at freed memory.
    for (ProfileNode* child : mChildren)
        child->mParent = nullptr;
    for (ProfileEntry* entry : mEntries)
        delete entry;
    if (gRoot == this)
        gRoot = nullptr;
}

void ProfileNode::AttachToRoot()
{
    if (gRoot == nullptr)
        gRoot = new ProfileNode("root");
    // The root must not become its own child, or the recursive walks would not end.
    if (gRoot != this)
        SetParent(gRoot);
}

void ProfileNode::SetParent(ProfileNode* parent)
{
    // The old list is left first even when the parent stays the same, so a node is never listed
    // twice; it moves to the end instead.
    if (mParent != nullptr) {
        Array<ProfileNode*>& siblings = mParent->mChildren;
        for (int32_t i = 0; i < siblings.GetQuantity(); ++i) {
            if (siblings[i] == this) {
                siblings.RemoveAt(i);
                break;
            }
        }
    }
    mParent = parent;
    if (parent != nullptr)
        parent->mChildren.Append(this);
}

ProfileEntry* ProfileNode::AddEntry(const String& name)
{
    auto* entry = new ProfileEntry;
    entry->name = name;
    mEntries.Append(entry);
    return entry;
}

ProfileNode* ProfileNode::FindChild(const String& name) const
{
    for (ProfileNode* child : mChildren)
        if (child->mName == name)
            return child;
    return nullptr;
}

ProfileNode* ProfileNode::GetChild(int32_t index) const
{
    return index >= 0 && index < mChildren.GetQuantity() ? mChildren[index] : nullptr;
}

ProfileEntry* ProfileNode::GetEntry(int32_t index) const
{
    return index >= 0 && index < mEntries.GetQuantity() ? mEntries[index] : nullptr;
}

void ProfileNode::ResetAll()
{
    for (ProfileNode* child : mChildren)
        child->ResetAll();
    for (ProfileEntry* entry : mEntries)
        entry->valid = false;
}

void ProfileNode::SetDisabled(bool disabled)
{
    for (ProfileNode* child : mChildren)
        child->SetDisabled(disabled);
    mDisabled = disabled;
}

void ProfileNode::Collect(Array<ProfileEntry>& records, HashTable<String, int32_t>& indexByName) const
{
    for (ProfileNode* child : mChildren)
        child->Collect(records, indexByName);
    for (ProfileEntry* entry : mEntries) {
        if (int32_t* index = indexByName.Find(entry->name)) {
            records[*index].Merge(*entry);
            continue;
        }
        // An invalid entry still gets a record, which fixes the name's place in the report; Merge
        // fills it once a valid entry of that name turns up. The map holds positions rather than
        // pointers, since appending may move the records.
        ProfileEntry first;
        first.name = entry->name;
        first.Merge(*entry);
        indexByName.Insert(entry->name, records.GetQuantity());
        records.Append(first);
    }
}

String ProfileNode::GetReport()
{
    Array<ProfileEntry> records(0, 16);
    // Many scene elements share names: hash the whole name, not just its length.
    HashTable<String, int32_t> indexByName(256);
    // The modulus must match the bucket count given to the table above.
    indexByName.SetHashFunction(
        [](const String* name) { return static_cast<int32_t>(name->GetHash() % 256u); });
    Collect(records, indexByName);
    String report;
    for (const ProfileEntry& record : records)
        if (record.valid)
            AppendReportLine(report, record);
    return report;
}

ProfileNode* GetProfileRoot() { return gRoot; }

bool AreStatisticsFrozen() { return gFrozen; }

void SetStatisticsFrozen(bool frozen)
{
    gFrozen = frozen;
    if (gRoot != nullptr)
        gRoot->SetDisabled(frozen);
}

void ResetStatistics()
{
    if (gRoot != nullptr)
        gRoot->ResetAll();
}

void DestroyProfileRoot()
{
    // The destructor detaches the children, which live on with their owners.
    delete gRoot;
    gRoot = nullptr;
}

} // namespace Ro3
