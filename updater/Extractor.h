#pragma once
// A fresh installation ships as the updater, a scrambled "preconfig.bin" and
// packets (".lum") in one folder. The extractor unpacks every packet of the
// working folder, one per step, then turns "preconfig.bin" into
// "gameconfig.bin" and deletes the packets; the next start updates as usual.
// Local packets are checked exactly as downloaded ones: their paths stay
// inside the installation and nothing is written before the whole packet
// has been read and checked.
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class Extractor {
public:
    enum State { Created = 0, Looking = 1, Found = 2, Unpacking = 3, Done = 4, Failed = 5 };

    // Reads "preconfig.bin" of the working folder.
    Extractor();
    virtual ~Extractor();

    // One step; true when finished (Done or Failed).
    virtual bool Step();
    virtual int32_t GetState() { return mState; }
    // Packets unpacked so far over all packets found.
    virtual float GetProgress();
    // Empty without errors; else "Extractor ERROR: failed!\n\n" and the errors.
    virtual String GetErrorText();
    // The preconfiguration's option "language"; empty without one.
    virtual String GetLanguage();
    // The preconfiguration's value of an option; empty without one.
    String GetOption(const char* name) const;

    const std::vector<String>& GetPackets() const { return mPackets; }

private:
    void AddError(const std::wstring& text);

    int32_t mState;
    String mErrors;
    String mPreconfiguration;
    std::vector<String> mPackets;
    int32_t mIndex;
};

// The installer marker without a preconfiguration: a chooser would run (it
// does nothing here). Both markers: "installer.bin" is deleted.
bool ChooserNeeded();
// "preconfig.bin" without "gameconfig.bin": an extraction is due. Both:
// "preconfig.bin" is deleted.
bool ExtractorNeeded();
// Unpacks the scrambled packet file (keyed by the path as given) into the
// working folder; an empty path is nothing to do. False with "\nArchive: "
// and the path appended to errorText.
bool InstallPacketFile(const String& path, std::wstring& errorText);

} // namespace Ro3
