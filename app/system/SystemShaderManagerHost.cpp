/*
 * Resolves shader file sizes and contents through the system's file access and passes replacement
 * and property queries on to the shared application helpers. A size comes by one of two routes, an
 * archive's entry list or a plain file found by name, while loading hands the whole name to the
 * file access. A failed size query gives -1; a failed load gives false and leaves the content
 * empty.
 */
#include "app/system/SystemShaderManagerHost.h"

#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/files/ArchiveFileStream.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "render/shaders/ShaderManagerImpl.h"

namespace Ro3 {

namespace {

FileIO* FileAccess()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetFileAccess() : nullptr;
}

} // namespace

int64_t SystemShaderManagerHost::GetFileSize(const String& name)
{
    FileIO* fileAccess = FileAccess();
    if (fileAccess == nullptr || name.IsEmpty())
        return -1;
    // A non-empty archive path settles the route: a name that fails inside this branch ends in -1
    // and is not tried as a plain file.
    const String archivePath = FileIO::GetArchivePath(name);
    if (!archivePath.IsEmpty()) {
        const String innerPath = FileIO::GetArchiveInnerPath(name);
        if (innerPath.IsEmpty() || !FileIO::IsContentPath(archivePath))
            return -1;
        Ptr<ArchiveFileStream> archive = fileAccess->OpenArchive(archivePath);
        // The loop condition tests the archive as well, so one that did not open runs no pass and
        // ends in the -1 below. The first matching entry wins.
        for (int32_t i = 0; archive && i < archive->GetEntryQuantity(); ++i) {
            const ArchiveEntry* entry = archive->GetEntry(i);
            if (entry->HasName(innerPath))
                return entry->size;
        }
        return -1;
    }
    String fullPath;
    bool descramble = false;
    if (!fileAccess->FindFile(name, fullPath, descramble))
        return -1;
    // The qualification is needed to reach the free function, since the bare name would find this
    // member first.
    return Ro3::GetFileSize(fullPath);
}

bool SystemShaderManagerHost::LoadFile(const String& name, String& content)
{
    content = String();
    FileIO* fileAccess = FileAccess();
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (fileAccess == nullptr || !fileAccess->Load(name, bytes, size))
        return false;
    // The length is given explicitly, so no terminator is needed. After a successful load the
    // buffer belongs to this method, which frees it as an array.
    content = String(size, reinterpret_cast<const char*>(bytes));
    delete[] bytes;
    return true;
}

bool SystemShaderManagerHost::GetShaderReplacements(TiXmlElement*& element)
{
    return GetSystemConfigElement(element, &AppConfig::GetShaderReplacementsElement);
}

String SystemShaderManagerHost::GetProperty(const String& name) { return GetSystemApplicationProperty(name); }

SystemShaderManagerHost& SystemShaderManagerHost::Get()
{
    static SystemShaderManagerHost host;
    return host;
}

ShaderManagerImpl* CreateSystemShaderManager()
{
    // The host is a shared static that the manager must not delete; the manager itself passes to
    // the caller.
    auto* manager = new ShaderManagerImpl(&SystemShaderManagerHost::Get());
    manager->InitReplacements();
    return manager;
}

} // namespace Ro3
