/*
 * Charges the time between consecutive marks to named entries: Begin closes the running section
 * and opens the next with one timer reading, and End closes the last.
 */
#include "core/profiling/SectionProfiler.h"

namespace Ro3 {

SectionProfiler::SectionProfiler(const String& name) : SectionProfiler(name, new Timer) {}

SectionProfiler::SectionProfiler(const String& name, Timer* timer)
    : ProfileNode(name), mTotalElapsed(AddEntry("TotalElapsed")), mTimer(timer), mEntriesByName(128),
      mEntriesByAddress(128), mCurrent(nullptr)
{
}

SectionProfiler::~SectionProfiler() { delete mTimer; }

void SectionProfiler::SetDisabled(bool disabled)
{
    ProfileNode::SetDisabled(disabled);
    // The open section is dropped unrecorded, so time spent disabled is not charged to it.
    if (disabled)
        mCurrent = nullptr;
}

void SectionProfiler::Begin(const char* name)
{
    if (mDisabled || name == nullptr)
        return;
    const double elapsed = mTimer->GetElapsed(0);
    if (mCurrent != nullptr)
        mCurrent->Add(elapsed);

    // The address is tried first; a miss falls back to the text, so equal literals at different
    // addresses share one entry.
    ProfileEntry** found = mEntriesByAddress.Find(name);
    if (found == nullptr) {
        const String sectionName(name);
        found = mEntriesByName.Find(sectionName);
        if (found == nullptr) {
            mEntriesByName.Insert(sectionName, AddEntry(sectionName));
            found = mEntriesByName.Find(sectionName);
        }
        mEntriesByAddress.Insert(name, *found);
    }
    mCurrent = *found;
}

void SectionProfiler::End()
{
    if (mCurrent == nullptr)
        return;
    mCurrent->Add(mTimer->GetElapsed(0));
    mCurrent = nullptr;
}

} // namespace Ro3
