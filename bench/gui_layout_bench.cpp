// The width and height passes of the GUI layout on one core, over a column
// nested N deep whose eight children alternate between two layers (one child
// holds the next level, the others are plain elements): items are the
// elements laid out per second. The cost of a pass should grow with the
// number of elements, not as a power of the depth.
#include "core/objects/StartupPhases.h"
#include "gui/GuiTestSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Level(int depth)
{
    if (depth == 0)
        return "<e width='0.1'/>";
    std::string xml = "<layout>";
    for (int i = 0; i < 8; ++i) {
        const std::string layer = std::to_string(i % 2);
        if (i == 0)
            xml += "<td layer='" + layer + "'>" + Level(depth - 1) + "</td>";
        else
            xml += "<e layer='" + layer + "' width='0.1'/>";
    }
    return xml + "</layout>";
}

void AlternatingLayers(benchmark::State& state)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    const int depth = static_cast<int>(state.range(0));
    const std::string xml = Level(depth);
    Ro3GuiTest::GuiScope scope;
    Ro3GuiTest::Tree tree(xml.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->ScaleWidth(1.0f));
    // Eight elements and the nested column per level, and the innermost element.
    state.SetItemsProcessed(state.iterations() * (9 * depth + 1));
}
BENCHMARK(AlternatingLayers)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Arg(10);

} // namespace
