#pragma once
// Every text the updater shows the player, built in, in nine languages, keyed
// by a short English message id. A missing translation falls back to English,
// a missing English text to the id itself.
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <string>

namespace Ro3 {

class UpdaterTexts {
public:
    UpdaterTexts();
    ~UpdaterTexts();
    UpdaterTexts(const UpdaterTexts&) = delete;
    UpdaterTexts& operator=(const UpdaterTexts&) = delete;

    // The one table of the process, made on first use by whoever needs it
    // first (the window thread as well as the main thread).
    static UpdaterTexts& Instance();
    // Deletes it; the next Instance makes a new one.
    static void Destroy();

    // The text of the id in the language (codes compared exactly: "DE" has no
    // table), else in English, else the id itself.
    std::wstring Get(const String& id, const String& language);

    // The language callers pass when they have no other; "en" at first.
    const String& GetCurrentLanguage() const { return mCurrentLanguage; }
    void SetCurrentLanguage(const String& language) { mCurrentLanguage = language; }

    // How many texts a language holds; 0 for a language without a table.
    int32_t GetTextCount(const String& language);

private:
    using LanguageTable = HashTable<String, std::wstring>;

    LanguageTable* FindTable(const String& language);

    HashTable<String, LanguageTable*> mTables;
    String mCurrentLanguage;
};

} // namespace Ro3
