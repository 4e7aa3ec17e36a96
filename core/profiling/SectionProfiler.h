#pragma once
// A profile node that splits a repeating piece of work (a frame) into
// consecutive named sections: Begin("network") ... Begin("guiupdate") ... End().
#include "core/profiling/ProfileNode.h"
#include "core/containers/HashTable.h"
#include "core/system/Timer.h"

namespace Ro3 {

class SectionProfiler : public ProfileNode {
public:
    explicit SectionProfiler(const String& name);
    // Takes ownership of the timer (tests step its counter by hand).
    SectionProfiler(const String& name, Timer* timer);
    ~SectionProfiler() override;

    void SetDisabled(bool disabled) override;

    // Closes the running section and starts the named one. Callers pass literal
    // texts: later frames find the entry by the text's address alone.
    void Begin(const char* name);
    void End();

    // The frame's whole time, which the owner adds itself.
    ProfileEntry* GetTotalElapsed() const { return mTotalElapsed; }
    // The name of the running section, or null between frames.
    const char* GetCurrentSection() const { return mCurrent != nullptr ? mCurrent->name.GetText() : nullptr; }

private:
    ProfileEntry* mTotalElapsed;
    Timer* mTimer;
    HashTable<String, ProfileEntry*> mEntriesByName;
    HashTable<const char*, ProfileEntry*> mEntriesByAddress;
    ProfileEntry* mCurrent;
};

} // namespace Ro3
