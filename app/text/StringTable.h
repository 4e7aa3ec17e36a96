#pragma once
// The texts the game shows, by id, from the merged strings document. A text can
// differ by game, edition and language: the table keeps one layer per group
// selection, from the most specific to the most general, and a lookup takes the
// first layer that holds the id. A text may refer to other texts as "[id]";
// lookups expand these references (and the application's tokens) in place.
#include "app/text/StringTableLayer.h"
#include "app/text/TokenReplacer.h"
#include "core/containers/Array.h"
#include "core/containers/HashSet.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

class TiXmlElement;

namespace Ro3 {

class StringTable {
public:
    // The root is not owned; the application owns the document and keeps it
    // while the table exists. The selection starts empty, with no layers.
    explicit StringTable(TiXmlElement* root);
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // Selections take effect at the next Build. Group attributes compare with
    // them exactly (case matters).
    void SetGame(const String& game) { mGame = game; }
    void SetEdition(const String& edition) { mEdition = edition; }
    void SetLanguage(const String& language) { mLanguage = language; }
    const String& GetGame() const { return mGame; }
    const String& GetEdition() const { return mEdition; }
    const String& GetLanguage() const { return mLanguage; }

    // The application whose tokens are replaced in expanded texts; null for none.
    void SetTokenReplacer(TokenReplacer* replacer) { mTokenReplacer = replacer; }

    // (Re)builds every layer from the document: 4 layers with an empty game, 5 otherwise.
    void Build();
    int32_t GetLayerCount() const { return mLayers.GetQuantity(); }

    // The text of the key with its references expanded, and true; when no layer
    // holds the key, the key itself (widened from Latin-1) and false.
    bool GetString(std::wstring& out, const String& key);

    // Appends every id that starts with the prefix (case matters), over the
    // selections from the most specific to the most general, in document order
    // within each, skipping ids already in the list.
    void CollectIds(Array<String>& out, const String& prefix) const;

    // Texts that refer to themselves, directly or through others, would expand
    // without end. One lookup makes at most kMaxReplacements replacements and
    // leaves the rest unexpanded. Lookups nest at most kMaxExpansionDepth deep; a
    // reference met deeper is expanded by the level above when it scans the
    // inserted text again, so long but finite chains still expand in full.
    static constexpr int32_t kMaxExpansionDepth = 16;
    static constexpr int32_t kMaxReplacements = 256;

private:
    bool FindInLayer(std::wstring& out, const String& key, StringTableLayer& layer);
    // True when some layer holds the key, without expanding anything.
    bool HasKey(const String& key);
    void ClearLayers();

    TiXmlElement* mRoot;
    String mGame;
    String mEdition;
    String mLanguage;
    Array<StringTableLayer*> mLayers;
    TokenReplacer* mTokenReplacer;

    // State of the lookup in progress: nesting depth of GetString, replacements
    // left, and whether a limit stopped the expansion.
    int32_t mDepth;
    int32_t mReplacementsLeft;
    bool mLimitReached;
    // Keys whose runaway expansion was already logged since the last Build.
    HashSet<String> mReportedKeys;
};

} // namespace Ro3
