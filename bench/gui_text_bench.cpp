// Text layout on one core with every glyph cached, on DejaVu Sans at 27
// pixels: wrapping a text of 1,000 characters into lines of a third of the
// screen, against a budget of 200 us per text.
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/system/GuiFontEntry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void Start()
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
}

struct Fonts {
    Fonts() : fileAccess(new Ro3::FileIO())
    {
        Start();
        fileAccess->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        entry.id = "arialblack";
        entry.normal = "DejaVuSans";
        manager = std::make_unique<Ro3::GuiFontManager>(512, 512, 1.0f / 768, 1.0f / 768);
        manager->SetFileAccess(fileAccess.Get());
        manager->SetFontFilesLookup([this](const Ro3::String&) { return &entry; });
        font = manager->GetFont("arialblack", 0, 0.035f);
    }
    Ro3::Ptr<Ro3::FileIO> fileAccess;
    Ro3::GuiFontEntry entry;
    std::unique_ptr<Ro3::GuiFontManager> manager;
    Ro3::Ptr<Ro3::GuiFont> font;
};

// Words of two to nine letters, as a string table's texts have them.
std::wstring ThousandCharacters()
{
    const wchar_t* words[] = {L"the", L"skier", L"carves", L"down", L"a", L"steep", L"slope", L"past", L"gates",
                              L"and", L"flags", L"towards", L"finish", L"line"};
    std::wstring text;
    for (size_t i = 0; text.size() < 1000; ++i) {
        text += words[i % (sizeof(words) / sizeof(words[0]))];
        text += L' ';
    }
    text.resize(1000);
    return text;
}

void BM_WrapText1000(benchmark::State& state)
{
    Fonts fonts;
    const std::wstring text = ThousandCharacters();
    std::vector<std::wstring> lines;
    for (auto _ : state) {
        lines.clear();
        float lineWidth = 0.0f;
        int32_t words = 0;
        bool endedWithSpace = false;
        benchmark::DoNotOptimize(fonts.font->WrapText(text, 0.33f, lines, lineWidth, &words, endedWithSpace));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_WrapText1000)->Unit(benchmark::kMicrosecond);

} // namespace
