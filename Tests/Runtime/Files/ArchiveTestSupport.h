#pragma once

#include <string>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

// A reader over bytes written to a file of its own; released with the holder.
class ReaderOverBytes
{
public:
    ReaderOverBytes(const TemporaryFolder& folder, const std::string& bytes, const std::string& name = "a.kemra3d")
        : m_Path(folder / name)
    {
        WriteTextFile(m_Path, bytes);
        m_Reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
        m_Result = m_Reader->Initialize(m_Path.c_str(), 0);
    }
    ~ReaderOverBytes() { m_Reader->ReleaseReader(); }
    ArchiveStorageReader& operator*() { return *m_Reader; }
    ArchiveStorageReader* operator->() { return m_Reader; }
    int Result() const { return m_Result; }
    const std::string& Path() const { return m_Path; }

    // The whole of [offset, offset + size) in one call; empty when it fails.
    std::string Read(uint64_t offset, uint64_t size, bool* ok = nullptr)
    {
        std::string out(size, '\0');
        uint64_t read = 0;
        bool answer = m_Reader->ReadData(offset, size, out.data(), &read);
        if (ok != nullptr)
            *ok = answer;
        out.resize(read);
        return out;
    }

private:
    std::string m_Path;
    ArchiveStorageReader* m_Reader;
    int m_Result;
};
