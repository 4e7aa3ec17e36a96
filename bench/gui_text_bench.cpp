// Text layout on one core with every glyph cached, on DejaVu Sans at 27
// pixels: wrapping a text of 1,000 characters into lines of a third of the
// screen, against a budget of 200 us per text; and a text element taking a
// race time of 12 characters (markup parsed, wrapped, its glyph meshes and
// shadow built for the null renderer), against a budget of 50 us.
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/GuiTestSupport.h"
#include "gui/system/GuiFontEntry.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "render/NullRenderer.h"

#include <tinyxml.h>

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

void BM_SetTextRaceTime(benchmark::State& state)
{
    Start();
    Ro3GuiTest::GuiScope scope("<gui fontName='arialblack' fontSize='0.035'>"
                               "<color id='text' rgb='FFFFFFFF'/><color id='shade' rgb='00000080'/>"
                               "<font id='arialblack' normal='DejaVuSans' bold='DejaVuSans-Bold'/></gui>");
    Ro3::NullRenderer renderer(nullptr, nullptr);
    scope.system.renderer = &renderer;
    Ro3::Ptr<Ro3::FileIO> fileAccess(new Ro3::FileIO());
    fileAccess->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    scope.gui->CreateCamera();
    scope.gui->GetFontManager()->SetFileAccess(fileAccess.Get());
    TiXmlDocument document;
    document.Parse("<p width='0.3' height='0.05' halign='right' shadow='shade'/>");
    Ro3::GuiText text(nullptr, document.RootElement());
    text.ReleaseAttributeReader();
    text.BuildSceneNode();
    text.ScaleWidth(1.0f);
    // Two times that differ, so that every call builds; both cached first.
    const std::wstring times[2] = {L"+0:01:23.456", L"-0:00:59.870"};
    text.SetText(times[0], false);
    text.SetText(times[1], false);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.SetText(times[++i & 1], false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetTextRaceTime)->Unit(benchmark::kMicrosecond);

} // namespace
