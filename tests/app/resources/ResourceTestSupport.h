#pragma once
// Resource test doubles: a host with its own manager, file access and sample
// states, installed for the life of the object, and resources that count
// their steps and load the files they are given.
#include "app/resources/Resource.h"
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "app/tasks/TaskManager.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"

#include <set>
#include <string>
#include <vector>

namespace Ro3Test {

class TestResourceHost : public Ro3::ResourceHost {
public:
    explicit TestResourceHost(const std::string& searchPath = std::string()) : fileAccess(new Ro3::FileIO())
    {
        if (!searchPath.empty())
            fileAccess->AddSearchPath(searchPath.c_str(), false, false);
        Ro3::SetResourceHost(this);
    }
    ~TestResourceHost() override { Ro3::SetResourceHost(nullptr); }

    Ro3::ResourceManager* GetResourceManager() override { return &manager; }
    Ro3::FileIO* GetFileAccess() override { return fileAccess.Get(); }
    Ro3::TaskManager* GetTaskManager() override { return taskManager; }
    bool IsSampleLoaded(int32_t sampleId) override { return loadedSamples.count(sampleId) > 0; }

    Ro3::ResourceManager manager;
    Ro3::Ptr<Ro3::FileIO> fileAccess;
    Ro3::TaskManager* taskManager = nullptr;
    std::set<int32_t> loadedSamples;
};

// Loads its paths and waits for its sample ids when prepared; counts the calls.
class TestResource : public Ro3::Resource {
public:
    inline static Ro3::Rtti TYPE{"Test.Resource", &Ro3::Resource::TYPE};
    const Ro3::Rtti& GetType() const override { return TYPE; }

    void Prepare() override
    {
        ++prepared;
        for (const std::string& path : paths)
            LoadObjectFile(path.c_str());
        for (int32_t sampleId : samples)
            AddSoundId(sampleId);
        if (onPrepare)
            onPrepare(*this);
    }
    void Initialize() override { ++initialized; }

    int prepared = 0;
    int initialized = 0;
    std::vector<std::string> paths;
    std::vector<int32_t> samples;
    void (*onPrepare)(TestResource&) = nullptr;
};

class TestResourceB : public TestResource {
public:
    inline static Ro3::Rtti TYPE{"Test.ResourceB", &TestResource::TYPE};
    const Ro3::Rtti& GetType() const override { return TYPE; }
};

class OtherResource : public Ro3::Resource {
public:
    inline static Ro3::Rtti TYPE{"Test.OtherResource", &Ro3::Resource::TYPE};
    const Ro3::Rtti& GetType() const override { return TYPE; }
    void Prepare() override {}
    void Initialize() override {}
};

} // namespace Ro3Test
