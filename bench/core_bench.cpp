// Object model and core container throughput: creation by type name, counted
// pointer copies, String-keyed hash tables, String building and the ids of an
// XML element's children.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/text/String.h"
#include "core/xml/XmlTools.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Factories exist only after the start-up phases ran; every static initialiser
// has run by the time the first benchmark starts.
void EnsureStarted()
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
}

void BM_NewAndReleaseByTypeName(benchmark::State& state)
{
    EnsureStarted();
    const Ro3::String typeName("Ro3.Object");
    for (auto _ : state) {
        Ro3::Ptr<Ro3::Object> object(Ro3::Object::New(typeName));
        benchmark::DoNotOptimize(object.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewAndReleaseByTypeName);

// Many objects alive at once: the live set's chains grow with the count.
void BM_NewManyThenReleaseAll(benchmark::State& state)
{
    EnsureStarted();
    const Ro3::String typeName("Ro3.Object");
    const int count = static_cast<int>(state.range(0));
    std::vector<Ro3::Ptr<Ro3::Object>> objects(static_cast<size_t>(count));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            objects[static_cast<size_t>(i)] = Ro3::Object::New(typeName);
        for (int i = 0; i < count; ++i)
            objects[static_cast<size_t>(i)] = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NewManyThenReleaseAll)->Arg(1000)->Arg(100000);

void BM_PlainNewDelete(benchmark::State& state)
{
    EnsureStarted();
    for (auto _ : state) {
        Ro3::Object* object = Ro3::Object::FactoryNew();
        benchmark::DoNotOptimize(object);
        delete object;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainNewDelete);

void BM_PtrCopy(benchmark::State& state)
{
    EnsureStarted();
    Ro3::Ptr<Ro3::Object> shared(new Ro3::Object());
    for (auto _ : state) {
        Ro3::Ptr<Ro3::Object> copy(shared);
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PtrCopy);

// Keys as the engine meets them: content paths and names of differing lengths.
std::vector<Ro3::String> RealisticKeys(int count)
{
    static const char* const stems[] = {"textures/", "models/skier_", "sounds/", "gui/menu_", "tracks/alpine/"};
    std::vector<Ro3::String> keys;
    char text[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text), "%s%s%d.%s", stems[i % 5], (i % 3 == 0) ? "gate_" : "", i,
                      (i % 2 == 0) ? "png" : "wmof");
        keys.emplace_back(text);
    }
    return keys;
}

// Names of one length all share a bucket: the worst case a table of type names meets.
std::vector<Ro3::String> SameLengthKeys(int count)
{
    std::vector<Ro3::String> keys;
    char text[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text), "Ro3.Type%06d", i);
        keys.emplace_back(text);
    }
    return keys;
}

void HashInsert(benchmark::State& state, const std::vector<Ro3::String>& keys)
{
    for (auto _ : state) {
        Ro3::HashTable<Ro3::String, int> table(256);
        for (size_t i = 0; i < keys.size(); ++i)
            table.Insert(keys[i], static_cast<int>(i));
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void HashFind(benchmark::State& state, const std::vector<Ro3::String>& keys)
{
    Ro3::HashTable<Ro3::String, int> table(256);
    for (size_t i = 0; i < keys.size(); ++i)
        table.Insert(keys[i], static_cast<int>(i));
    for (auto _ : state) {
        for (const Ro3::String& key : keys)
            benchmark::DoNotOptimize(table.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_HashTableInsertRealisticKeys(benchmark::State& state)
{
    HashInsert(state, RealisticKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HashTableInsertRealisticKeys)->Arg(256)->Arg(4096);

void BM_HashTableFindRealisticKeys(benchmark::State& state)
{
    HashFind(state, RealisticKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HashTableFindRealisticKeys)->Arg(256)->Arg(4096);

void BM_HashTableFindSameLengthKeys(benchmark::State& state)
{
    HashFind(state, SameLengthKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HashTableFindSameLengthKeys)->Arg(256);

// Reference: the standard library's hash map over the same keys.
void BM_StdUnorderedMapFindRealisticKeys(benchmark::State& state)
{
    const std::vector<Ro3::String> keys = RealisticKeys(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> table;
    std::vector<std::string> plain;
    for (size_t i = 0; i < keys.size(); ++i) {
        plain.emplace_back(keys[i].GetText());
        table.emplace(plain.back(), static_cast<int>(i));
    }
    for (auto _ : state) {
        for (const std::string& key : plain)
            benchmark::DoNotOptimize(table.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_StdUnorderedMapFindRealisticKeys)->Arg(256)->Arg(4096);

void BM_StringAppend(benchmark::State& state)
{
    const Ro3::String piece("segment/");
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Ro3::String text;
        for (int i = 0; i < count; ++i)
            text += piece;
        benchmark::DoNotOptimize(text.GetText());
    }
    state.SetBytesProcessed(state.iterations() * count * piece.GetLength());
}
BENCHMARK(BM_StringAppend)->Arg(16)->Arg(256);

void BM_StringAppendChar(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Ro3::String text;
        for (int i = 0; i < count; ++i)
            text.AppendChar(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.GetText());
    }
    state.SetBytesProcessed(state.iterations() * count);
}
BENCHMARK(BM_StringAppendChar)->Arg(16)->Arg(256);

// Reference: std::string building of the same text.
void BM_StdStringAppendChar(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdStringAppendChar)->Arg(16)->Arg(256);

// A list of distinct ids, as a profile file with many players has.
void FillIdList(TiXmlElement& list, int64_t count)
{
    char text[32];
    for (int64_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text), "player%07lld", static_cast<long long>(i));
        TiXmlElement child("profile");
        child.SetAttribute("id", text);
        list.InsertEndChild(child);
    }
}

// Collecting the ids grows in step with the children, not with their square.
void BM_XmlGetIds(benchmark::State& state)
{
    TiXmlElement list("profiles");
    FillIdList(list, state.range(0));
    for (auto _ : state) {
        Ro3::Array<Ro3::String> ids;
        benchmark::DoNotOptimize(Ro3::XmlTools::GetIds(&list, "profile", ids));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlGetIds)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// Reference: only walking the children and copying their ids.
void BM_XmlReadIdsOnly(benchmark::State& state)
{
    TiXmlElement list("profiles");
    FillIdList(list, state.range(0));
    for (auto _ : state) {
        Ro3::Array<Ro3::String> ids;
        for (TiXmlElement* child = list.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            ids.Append(Ro3::String(child->Attribute("id")));
        benchmark::DoNotOptimize(ids.GetQuantity());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XmlReadIdsOnly)->RangeMultiplier(4)->Range(1 << 10, 1 << 16);

} // namespace
