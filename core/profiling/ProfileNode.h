#pragma once
// The tree of profile nodes under one global root "root". Each node holds named
// entries that accumulate minimum, maximum, sum and count of measured durations
// in seconds; the statistics console commands read, reset and freeze the tree.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct ProfileEntry {
    String name;
    bool valid = false;
    double minimum = 0.0;
    double maximum = 0.0;
    double sum = 0.0;
    int32_t count = 0;

    // Adds one measurement; nothing while the statistics are frozen.
    void Add(double seconds);
    // Merges a valid entry into this record (or fills it while it is invalid).
    void Merge(const ProfileEntry& other);
};

class ProfileNode {
public:
    explicit ProfileNode(const String& name);
    // Leaves the parent and deletes the entries; children are detached, not deleted.
    virtual ~ProfileNode();
    ProfileNode(const ProfileNode&) = delete;
    ProfileNode& operator=(const ProfileNode&) = delete;

    // One line per valid entry name of the subtree (merged by name, in order of
    // first occurrence, children before the node's own entries):
    // "name,min,max,sum,count\n" with the seconds as "%.3f".
    virtual String GetReport();
    // Children first, then this node.
    virtual void SetDisabled(bool disabled);

    // Creates the root when needed and becomes its child.
    void AttachToRoot();
    void SetParent(ProfileNode* parent);
    ProfileEntry* AddEntry(const String& name);
    ProfileNode* FindChild(const String& name) const;
    // Every entry of the subtree becomes invalid.
    void ResetAll();

    bool IsDisabled() const { return mDisabled; }
    const String& GetName() const { return mName; }
    // Renames the node in place: it keeps its parent, its place among the
    // parent's children, its children and its entries.
    void SetName(const String& name) { mName = name; }
    ProfileNode* GetParent() const { return mParent; }
    int32_t GetChildCount() const { return mChildren.GetQuantity(); }
    ProfileNode* GetChild(int32_t index) const;
    int32_t GetEntryCount() const { return mEntries.GetQuantity(); }
    ProfileEntry* GetEntry(int32_t index) const;

protected:
    bool mDisabled;

private:
    void Collect(Array<ProfileEntry>& records, HashTable<String, int32_t>& indexByName) const;

    String mName;
    ProfileNode* mParent;
    Array<ProfileNode*> mChildren;
    Array<ProfileEntry*> mEntries;
};

// The global root, or null before any node attached to it.
ProfileNode* GetProfileRoot();
bool AreStatisticsFrozen();
// Sets the process-wide frozen flag and disables or enables the whole tree.
void SetStatisticsFrozen(bool frozen);
void ResetStatistics();
void DestroyProfileRoot();

} // namespace Ro3
