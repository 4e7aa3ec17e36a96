#pragma once
// A resource whose entries are object files of GUI scenes: loading starts
// every file, completion hands each file's first object, when it is a node,
// to the GUI system as a GUI scene.
#include "app/resources/Resource.h"
#include "core/containers/Array.h"
#include "core/text/String.h"

namespace Ro3 {

class GuiResource : public Resource {
    RO3_DECLARE_RTTI
public:
    GuiResource();
    ~GuiResource() override;

    // Appends an object file name.
    void AddEntry(const String& name);
    // Starts loading every entry.
    void Prepare() override;
    // Registers the first loaded object of every entry that is a node as a GUI scene.
    void Initialize() override;

    const Array<String>& GetEntries() const { return mEntries; }

private:
    Array<String> mEntries;
};

} // namespace Ro3
