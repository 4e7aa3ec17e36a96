/*
 * Checks the table of updater texts, which is looked up by id and language. A lookup tries the
 * wanted language, then English, and at last hands back the id itself, so it gives some text even
 * for an unknown id. The tests pin the number of texts per language, a sample of the texts and the
 * fallback. The last one covers the process-wide instance, whose current language is shared state
 * that lasts until Destroy.
 */
#include "updater/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace UpdaterTextsTestLocal {

using Ro3::String;
using Ro3::UpdaterTexts;

TEST(UpdaterTexts, EachLanguageHoldsItsIds)
{
    UpdaterTexts texts;
    struct Case {
        const char* language;
        int32_t count;
    };
    // The counts are of a language's own texts, without the English ones it falls back to; pt has
    // none and so counts 0.
    const Case cases[] = {{"en", 23}, {"de", 23}, {"rm", 23}, {"it", 23}, {"fr", 23},
                          {"no", 21}, {"sl", 21}, {"es", 13}, {"ro", 23}, {"pt", 0}};
    int32_t total = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(texts.GetTextCount(c.language), c.count) << c.language;
        total += texts.GetTextCount(c.language);
    }
    // Six languages with 23 texts, two with 21 and one with 13: 138 + 42 + 13 = 193.
    EXPECT_EQ(total, 193);
    EXPECT_EQ(texts.GetCurrentLanguage(), String("en"));
}

TEST(UpdaterTexts, LookupFallsBackToEnglishThenToTheId)
{
    UpdaterTexts texts;
    struct Case {
        const char* id;
        const char* language;
        std::wstring text;
    };
    // The Norwegian and Slovenian rows for the skip texts expect English, since those two
    // languages lack them. The Spanish "packets" row looks like a fallback but is not: its wording
    // differs from the English row near the end.
    const Case cases[] = {
        {"skip updater", "no", L"Skip Update"},
        {"skip updater warning", "sl",
         L"If the Updater is skipped the online mode is disabled.\nDo you want to skip anyway?"},
        {"corrupt installation", "es", L"Corrupt Installation. Please reinstall."},
        {"remain", "pt", L"Remaining"},
        {"checking version...", "DE", L"Checking Version"},
        {"no such id", "en", L"no such id"},
        {"no such id", "de", L"no such id"},
        {"no such id", "pt", L"no such id"},
        {"packets", "de", L"Bitte warten, das Update wird ausgeführt...\nPakete"},
        {"skip updater", "de", L"Update überspringen"},
        {"skip updater warning", "de",
         L"Wird das Update übersprungen, ist der Online-Modus nicht verfügbar.\nDas Update trotzdem überspringen?"},
        {"packets", "rm", L"Per plaschair spetgar, i vegn fatg in update...\npachets"},
        {"skip updater", "rm", L"Sursiglir l’update"},
        {"skip updater warning", "rm",
         L"Sche l’update vegn sursiglì, lura na pon ins betg giugar online.\nTuttina sursiglir l’update?"},
        {"packets", "it", L"Attendere per favore la fine dell'aggiornamento...\n Packets"},
        {"skip updater warning", "it",
         L"Se saltate l’update, la modalità online non sarà disponibile.\nVolete saltare comunque l’update?"},
        {"packets", "fr", L"Attendez svp la fin de l'exécution de la mise à jour...\nPackets"},
        {"skip updater", "fr", L"Ignorer la mise à jour"},
        {"packets", "no", L"Vennligst vent, oppdatering foregår...\nPackets"},
        {"packets", "sl", L"Prosim, pocakaj, posodabljanje je v procesu ..."},
        {"packets", "es", L"Please wait, the update is progressing...\nPaquetes"},
        {"packets", "ro", L"Te rog asteapta, updatarea e in curs...\nPachete"},
        {"skip updater", "ro", L"Sari peste actualizare"},
        {"packets", "en", L"Please wait, the update is in progress...\nPackets"},
        {"cancel", "en", L"Cancel"},
        {"extracting", "en", L"Extracting files ..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts.Get(c.id, c.language), c.text) << c.id << " / " << c.language;
}

TEST(UpdaterTexts, TranslatedLanguagesDifferFromEnglish)
{
    UpdaterTexts texts;
    // The two words are joined so that one translated word is enough; a language passes even if
    // the other word is the same as in English or falls back to it.
    for (const char* language : {"de", "rm", "it", "fr", "no", "sl", "es", "ro"})
        EXPECT_NE(texts.Get("error", language) + texts.Get("play", language), L"ErrorPlay") << language;
}

TEST(UpdaterTexts, OneTableForTheProcessUntilDestroyed)
{
    UpdaterTexts& first = UpdaterTexts::Instance();
    first.SetCurrentLanguage("fr");
    EXPECT_EQ(&UpdaterTexts::Instance(), &first);
    EXPECT_EQ(UpdaterTexts::Instance().GetCurrentLanguage(), String("fr"));
    // The reference taken above must not be used from here on. The next Instance call starts a new
    // table, which shows in the language being "en" again instead of "fr".
    UpdaterTexts::Destroy();
    EXPECT_EQ(UpdaterTexts::Instance().GetCurrentLanguage(), String("en"));
    // Leaves no instance behind, so a later test in this process does not inherit its language.
    UpdaterTexts::Destroy();
}

} // namespace UpdaterTextsTestLocal
