#pragma once
// One stack of the render-state update: 64 entries and a top index. A path
// deeper than the entries keeps counting but stores nothing further, so that
// every pop still matches its push; the top then answers null.
#include <cstdint>

namespace Ro3 {

class GlobalState;
class Light;

template <class T> class StateStack {
public:
    static constexpr int32_t CAPACITY = 64;

    StateStack() : mTop(-1), mOverflowReported(false) {}

    void Push(T* entry)
    {
        ++mTop;
        if (mTop < CAPACITY)
            mEntries[mTop] = entry;
    }
    void Pop()
    {
        if (mTop >= 0)
            --mTop;
    }
    // The entry on top, or null when the stack is empty or its top lies past
    // the stored entries.
    T* GetTop() const { return mTop >= 0 && mTop < CAPACITY ? mEntries[mTop] : nullptr; }
    // Entries pushed and not popped, stored or not.
    int32_t GetCount() const { return mTop + 1; }
    // Entries from the bottom that are stored: at most CAPACITY.
    int32_t GetStoredCount() const { return mTop + 1 < CAPACITY ? mTop + 1 : CAPACITY; }
    T* GetEntry(int32_t index) const { return mEntries[index]; }

    // Whoever copies the stack reports once per update that it was cut.
    bool IsOverflowReported() const { return mOverflowReported; }
    void SetOverflowReported() { mOverflowReported = true; }

private:
    int32_t mTop;
    bool mOverflowReported;
    T* mEntries[CAPACITY];
};

using GlobalStateStack = StateStack<GlobalState>;
using LightStack = StateStack<Light>;

} // namespace Ro3
