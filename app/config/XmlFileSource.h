#pragma once
// Where the XML loader reads its files from: the file access (content folders
// and archives) in the program, memory in tests and fuzzing.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class FileIO;

class XmlFileSource {
public:
    virtual ~XmlFileSource() = default;
    // The file's size in bytes, known before it is read; -1 when it cannot be
    // told (Load then says why).
    virtual int64_t GetSize(const String& fileName) = 0;
    // The whole file in a new buffer (delete[] frees it); false when it cannot be read.
    virtual bool Load(const String& fileName, uint8_t*& buffer, int32_t& size) = 0;
};

// The file access as a source: a file's size comes from the disk or from its
// archive's entry table.
class FileIOXmlSource : public XmlFileSource {
public:
    explicit FileIOXmlSource(FileIO& files) : mFiles(files) {}
    int64_t GetSize(const String& fileName) override;
    bool Load(const String& fileName, uint8_t*& buffer, int32_t& size) override;

private:
    FileIO& mFiles;
};

} // namespace Ro3
