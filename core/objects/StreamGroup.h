#pragma once
// A set of object files that refer to each other: one Stream per part, further
// parts discovered from the external references of the parts already loaded,
// and all parts linked against each other.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Object;
class Stream;

class StreamGroup {
public:
    // One part, the root, with a new empty stream, marked for registration.
    explicit StreamGroup(const String& rootName);
    StreamGroup(const StreamGroup&) = delete;
    StreamGroup& operator=(const StreamGroup&) = delete;
    virtual ~StreamGroup();

    Stream* GetStream(const String& partName);
    const String& GetRootName() const { return *mPartNames.At(0); }
    int32_t GetPartQuantity() const { return mPartNames.GetQuantity(); }
    const String& GetPartName(int32_t index) const { return *mPartNames.At(index); }
    const String& GetErrorText() const { return mErrorText; }

    void InsertRoot(Object* object);
    int32_t GetRootObjectCount() const;
    Object* GetRootObject(int32_t index) const;

    // The first top-level object of the part whose name equals the object name.
    Object* FindObject(const String& partName, const String& objectName) const;

    // Prepares every part for saving: each part's externally referenced objects
    // become top-level objects of the part they name. Cannot fail.
    bool CollectParts();
    // Loads the bytes into the named part, adds the parts its external references
    // name, and sets the name to the next part to load (empty after the last).
    bool LoadPart(const uint8_t* bytes, int32_t size, String& partName);
    // Links every part, then notifies every part's objects. Counted pointers
    // that come back round to an object, within a part or across parts, fail
    // the link (logged) and release the loaded objects of every part.
    bool LinkAll();

private:
    // Top-level objects by name, the first of each name.
    using NameIndex = HashTable<String, Object*>;
    struct Part {
        Stream* stream = nullptr;
        bool needsRegistration = false;
        // The part's place in the part order.
        int32_t index = 0;
        // While LinkAll runs: the part's top-level objects by name.
        NameIndex* names = nullptr;
    };
    Part* FindPart(const String& partName) const;
    Part* AddPart(const String& partName, bool needsRegistration);
    void IndexNames();
    void DropNameIndexes();

    String mErrorText;
    Array<String> mPartNames;
    // Parts by name. Files name the parts (one external reference each, and
    // a file may hold hundreds of thousands), so the names are hashed by
    // their text: by length alone, names of one length would share a bucket.
    HashTable<String, Part>* mParts;
};

} // namespace Ro3
