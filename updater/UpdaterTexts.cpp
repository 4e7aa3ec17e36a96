/*
 * Holds the updater's messages as constant arrays and answers lookups by id and language. The
 * constructor turns the arrays into one hash table per language, and mTables maps each language
 * code to its table. Get searches the asked language, then English, and last falls back on the
 * characters of the id. Instance makes the process-wide object and Destroy deletes it, both under
 * one lock; the lookups take no lock, and no method here changes the tables between construction
 * and destruction.
 */
#include "updater/UpdaterTexts.h"

#include <mutex>

namespace Ro3 {

namespace {

// Length of kIds and of every texts array, which belong together by position: index 2 is "play" in
// kIds, "Spielen" in "de" and "Giugar" in "rm". A new id needs this count raised and a text or
// null at the same index in each language. One entry too many does not compile, but one too few
// does: the tail is filled with null, and a text left out in the middle moves the later ones to
// the wrong ids.
constexpr int kIdCount = 23;

// The ids in the order every language lists them.
const char* const kIds[kIdCount] = {
    "checking version...", "new updater",       "play",        "error",         "failed temp file",
    "failed updater",      "packets",           "skip",        "no connection", "fail down updater",
    "fail file update",    "no data",           "remain",      "wrong paket hash", "mac write error",
    "write error",         "corrupt installation", "omra check", "omra download", "extracting",
    "cancel",              "skip updater",      "skip updater warning",
};

// One language as it stands in the source. A null keeps the id out of that language's table, and
// that absence is what sends Get to English; an empty string would be stored, found and then
// replaced by the id instead. "es", for example, has texts at indexes 0 to 12 and null at the
// other ten.
struct Language {
    const char* code;
    // Null where the language has no text of its own.
    const wchar_t* texts[kIdCount];
};

// Filled in this order; a language's missing ids fall back to English.
const Language kLanguages[] = {
    {"en",
     {L"Checking Version", L"New Updater", L"Play", L"Error", L"A temporary file could not be created.",
      L"Updating the Updater failed.", L"Please wait, the update is in progress...\nPackets", L"Skip",
      L"No Connection", L"Could not download the new Updater.", L"The file could not be updated.",
      L"No data were received.", L"Remaining", L"Wrong paket hash.",
      L"Write error! You probably have insufficient rights in the currently chosen directory. Please move the game "
      L"to a different location.",
      L"Write error! You probably have insufficient rights in the currently chosen directory. Please change the "
      L"rights or install the game to a different location.",
      L"Corrupt Installation. Please reinstall.", L"Checking for scene update", L"Downloading scene update",
      L"Extracting files ...", L"Cancel", L"Skip Update",
      L"If the Updater is skipped the online mode is disabled.\nDo you want to skip anyway?"}},
    {"de",
     {L"Version wird geprüft", L"Neuer Updater", L"Spielen", L"Fehler",
      L"Eine temporäre Datei konnte nicht angelegt werden.", L"Das Aktualisieren des Updaters ist fehlgeschlagen.",
      L"Bitte warten, das Update wird ausgeführt...\nPakete", L"Überspringen", L"Keine Verbindung",
      L"Der neue Updater konnte nicht geladen werden.", L"Die Datei konnte nicht aktualisiert werden.",
      L"Es wurden keine Daten empfangen.", L"Verbleibend", L"Falsche Paket-Prüfsumme.",
      L"Schreibfehler! Vermutlich fehlen Ihnen im gewählten Verzeichnis die nötigen Rechte. Bitte verschieben Sie "
      L"das Spiel an einen anderen Ort.",
      L"Schreibfehler! Vermutlich fehlen Ihnen im gewählten Verzeichnis die nötigen Rechte. Bitte ändern Sie die "
      L"Rechte oder installieren Sie das Spiel an einem anderen Ort.",
      L"Die Installation ist beschädigt. Bitte neu installieren.", L"Suche nach Szenen-Update",
      L"Szenen-Update wird geladen", L"Dateien werden entpackt ...", L"Abbrechen", L"Update überspringen",
      L"Wird das Update übersprungen, ist der Online-Modus nicht verfügbar.\nDas Update trotzdem überspringen?"}},
    {"rm",
     {L"Controllar la versiun", L"Nov updater", L"Giugar", L"Errur", L"I n'ha betg pudì crear ina datoteca temporara.",
      L"L'actualisaziun dal updater n'ha betg funcziunà.", L"Per plaschair spetgar, i vegn fatg in update...\npachets",
      L"Sursiglir", L"Nagina colliaziun", L"I n'ha betg pudì chargiar giu il nov updater.",
      L"La datoteca n'ha betg pudì vegnir actualisada.", L"I n'han betg retschavì datas.", L"Restant",
      L"Summa da controlla dal pachet sbagliada.",
      L"Errur da scriver! Probablamain n'has ti betg ils dretgs necessaris en l'ordinatur tschernì. Spustescha per "
      L"plaschair il gieu en in auter lieu.",
      L"Errur da scriver! Probablamain n'has ti betg ils dretgs necessaris en l'ordinatur tschernì. Mida per "
      L"plaschair ils dretgs u installescha il gieu en in auter lieu.",
      L"L'installaziun è donnegiada. Installescha per plaschair da nov.", L"Tschertgar in update da la scena",
      L"Chargiar giu l'update da la scena", L"Extrair datotecas ...", L"Interrumper", L"Sursiglir l’update",
      L"Sche l’update vegn sursiglì, lura na pon ins betg giugar online.\nTuttina sursiglir l’update?"}},
    {"it",
     {L"Controllo della versione", L"Nuovo updater", L"Gioca", L"Errore", L"Impossibile creare un file temporaneo.",
      L"L'aggiornamento dell'updater non è riuscito.",
      L"Attendere per favore la fine dell'aggiornamento...\n Packets", L"Salta", L"Nessuna connessione",
      L"Impossibile scaricare il nuovo updater.", L"Impossibile aggiornare il file.", L"Nessun dato ricevuto.",
      L"Tempo rimanente", L"Somma di controllo del pacchetto errata.",
      L"Errore di scrittura! Probabilmente non hai i diritti necessari nella cartella scelta. Sposta il gioco in "
      L"un'altra posizione.",
      L"Errore di scrittura! Probabilmente non hai i diritti necessari nella cartella scelta. Cambia i diritti o "
      L"installa il gioco in un'altra posizione.",
      L"Installazione danneggiata. Reinstallare per favore.", L"Ricerca di aggiornamenti della scena",
      L"Scaricamento dell'aggiornamento della scena", L"Estrazione dei file ...", L"Annulla",
      L"Salta l’aggiornamento",
      L"Se saltate l’update, la modalità online non sarà disponibile.\nVolete saltare comunque l’update?"}},
    {"fr",
     {L"Vérification de la version", L"Nouvel updater", L"Jouer", L"Erreur",
      L"Un fichier temporaire n'a pas pu être créé.", L"La mise à jour de l'updater a échoué.",
      L"Attendez svp la fin de l'exécution de la mise à jour...\nPackets", L"Ignorer", L"Pas de connexion",
      L"Le nouvel updater n'a pas pu être téléchargé.", L"Le fichier n'a pas pu être mis à jour.",
      L"Aucune donnée n'a été reçue.", L"Restant", L"Somme de contrôle du paquet erronée.",
      L"Erreur d'écriture ! Vous n'avez probablement pas les droits nécessaires dans le dossier choisi. Veuillez "
      L"déplacer le jeu vers un autre emplacement.",
      L"Erreur d'écriture ! Vous n'avez probablement pas les droits nécessaires dans le dossier choisi. Veuillez "
      L"modifier les droits ou installer le jeu à un autre emplacement.",
      L"Installation corrompue. Veuillez réinstaller.", L"Recherche d'une mise à jour des scènes",
      L"Téléchargement de la mise à jour des scènes", L"Extraction des fichiers ...", L"Annuler",
      L"Ignorer la mise à jour",
      L"Si vous ignorez la mise à jour, le mode on-line ne sera pas disponible.\nVoulez-vous quand-même ignorer la "
      L"mise à jour?"}},
    {"no",
     {L"Sjekker versjon", L"Ny updater", L"Spill", L"Feil", L"En midlertidig fil kunne ikke opprettes.",
      L"Oppdatering av updateren mislyktes.", L"Vennligst vent, oppdatering foregår...\nPackets", L"Hopp over",
      L"Ingen forbindelse", L"Kunne ikke laste ned den nye updateren.", L"Filen kunne ikke oppdateres.",
      L"Ingen data ble mottatt.", L"Gjenstår", L"Feil sjekksum for pakken.",
      L"Skrivefeil! Du har sannsynligvis ikke tilstrekkelige rettigheter i den valgte mappen. Flytt spillet til et "
      L"annet sted.",
      L"Skrivefeil! Du har sannsynligvis ikke tilstrekkelige rettigheter i den valgte mappen. Endre rettighetene "
      L"eller installer spillet et annet sted.",
      L"Installasjonen er skadet. Vennligst installer på nytt.", L"Ser etter oppdatering av scenen",
      L"Laster ned oppdatering av scenen", L"Pakker ut filer ...", L"Avbryt", nullptr, nullptr}},
    {"sl",
     {L"Preverjanje različice", L"Nov updater", L"Igraj", L"Napaka", L"Začasne datoteke ni bilo mogoče ustvariti.",
      L"Posodobitev updaterja ni uspela.", L"Prosim, pocakaj, posodabljanje je v procesu ...", L"Preskoči",
      L"Ni povezave", L"Novega updaterja ni bilo mogoče prenesti.", L"Datoteke ni bilo mogoče posodobiti.",
      L"Prejeti niso bili nobeni podatki.", L"Preostalo", L"Napačna kontrolna vsota paketa.",
      L"Napaka pri pisanju! Verjetno nimate zadostnih pravic v izbrani mapi. Prosim, premaknite igro na drugo mesto.",
      L"Napaka pri pisanju! Verjetno nimate zadostnih pravic v izbrani mapi. Prosim, spremenite pravice ali "
      L"namestite igro na drugo mesto.",
      L"Namestitev je poškodovana. Prosim, namestite znova.", L"Preverjanje posodobitve scene",
      L"Prenos posodobitve scene", L"Razširjanje datotek ...", L"Prekliči", nullptr, nullptr}},
    {"es",
     {L"Comprobando la versión", L"Nuevo updater", L"Jugar", L"Error", L"No se pudo crear un archivo temporal.",
      L"La actualización del updater ha fallado.", L"Please wait, the update is progressing...\nPaquetes",
      L"Saltar", L"Sin conexión", L"No se pudo descargar el nuevo updater.", L"No se pudo actualizar el archivo.",
      L"No se recibieron datos.", L"Restante", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr}},
    {"ro",
     {L"Se verifică versiunea", L"Updater nou", L"Joacă", L"Eroare", L"Nu s-a putut crea un fișier temporar.",
      L"Actualizarea updaterului a eșuat.", L"Te rog asteapta, updatarea e in curs...\nPachete", L"Sari peste",
      L"Nicio conexiune", L"Noul updater nu a putut fi descărcat.", L"Fișierul nu a putut fi actualizat.",
      L"Nu s-au primit date.", L"Timp rămas", L"Suma de control a pachetului este greșită.",
      L"Eroare de scriere! Probabil nu ai drepturile necesare în directorul ales. Te rog mută jocul în alt loc.",
      L"Eroare de scriere! Probabil nu ai drepturile necesare în directorul ales. Te rog schimbă drepturile sau "
      L"instalează jocul în alt loc.",
      L"Instalare coruptă. Te rog reinstalează.", L"Se caută actualizarea scenei", L"Se descarcă actualizarea scenei",
      L"Se extrag fișierele ...", L"Anulează", L"Sari peste actualizare",
      L"Daca alegi sa sari peste actualizare, nu vei mai putea sa joci online!\nSari peste actualizari oricum?"}},
};

// Guards the making, reading and deleting of the pointer below, not the work done through the
// reference afterwards.
std::mutex gInstanceLock;
// A plain pointer, so nothing deletes the object at exit: without a call to Destroy it lives as
// long as the process.
UpdaterTexts* gInstance = nullptr;

} // namespace

// Copies the arrays into hash tables up front. Each inner table is allocated on its own and
// mTables holds just the pointer, so this object owns them and the destructor has to delete each
// one.
UpdaterTexts::UpdaterTexts() : mTables(128), mCurrentLanguage("en")
{
    for (const Language& language : kLanguages) {
        auto* table = new LanguageTable(128);
        // Walks ids and texts in step. "no" has null at 21 and 22, so "skip updater" and "skip
        // updater warning" are not entered for it.
        for (int i = 0; i < kIdCount; ++i)
            if (language.texts[i] != nullptr)
                table->Insert(String(kIds[i]), std::wstring(language.texts[i]));
        // A language already present keeps its first table.
        if (!mTables.Insert(String(language.code), table))
            delete table;
    }
}

UpdaterTexts::~UpdaterTexts()
{
    // The walk hands out the address of each stored pointer and null at the end. Only the tables
    // pointed to are deleted; the entries of mTables stay in place, so the walk can go on.
    for (LanguageTable** table = mTables.GetFirst(); table != nullptr; table = mTables.GetNext())
        delete *table;
}

// The reference is valid until Destroy. The lock is released on return, so no thread may still be
// using the reference when another calls Destroy.
UpdaterTexts& UpdaterTexts::Instance()
{
    std::lock_guard<std::mutex> hold(gInstanceLock);
    // Checked under the lock, so two threads arriving together for the first time cannot both
    // create an object.
    if (gInstance == nullptr)
        gInstance = new UpdaterTexts;
    return *gInstance;
}

// A language set with SetCurrentLanguage is lost with the object: the next one starts at "en"
// again. Calling this with no object is harmless, as delete does nothing on null.
void UpdaterTexts::Destroy()
{
    std::lock_guard<std::mutex> hold(gInstanceLock);
    delete gInstance;
    gInstance = nullptr;
}

// Find yields the address of the stored pointer, or null for an unknown code; taking off one level
// here leaves callers a single null to check.
UpdaterTexts::LanguageTable* UpdaterTexts::FindTable(const String& language)
{
    LanguageTable** table = mTables.Find(language);
    return table != nullptr ? *table : nullptr;
}

// Get("skip updater", "no") finds nothing in that table and returns the English "Skip Update";
// Get("cancel", "xx") has no table, takes the English one and returns "Cancel"; Get("foo", "de")
// misses twice and returns "foo". The result is a string of its own, so it stays usable after
// Destroy.
std::wstring UpdaterTexts::Get(const String& id, const String& language)
{
    LanguageTable* english = FindTable("en");
    LanguageTable* table = FindTable(language);
    if (table == nullptr)
        table = english;
    std::wstring text;
    if (table != nullptr) {
        const std::wstring* found = table->Find(id);
        // When table is already the English one, a second search would only repeat the miss. The
        // null test would matter only if "en" were taken out of kLanguages.
        if (found == nullptr && table != english && english != nullptr)
            found = english->Find(id);
        if (found != nullptr)
            text = *found;
    }
    // Widens the id byte by byte with no decoding, which is enough for ASCII ids such as those in
    // kIds. The step through unsigned char keeps a byte such as 0xE9 at 233; where char is signed
    // it would otherwise turn negative and give a wrong wide character.
    if (text.empty())
        for (int32_t i = 0; i < id.GetLength(); ++i)
            text += static_cast<wchar_t>(static_cast<unsigned char>(id.GetText()[i]));
    return text;
}

// Counts the language's own entries without the English fallback: 23 for "en", 21 for "no", 13 for
// "es".
int32_t UpdaterTexts::GetTextCount(const String& language)
{
    LanguageTable* table = FindTable(language);
    return table != nullptr ? table->GetCount() : 0;
}

} // namespace Ro3
