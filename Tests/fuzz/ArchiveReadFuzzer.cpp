// Arbitrary bytes as an archive in a memory file: the header and tables are
// read, then every node and the whole data stream, in pieces.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFile.h"

static int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetConsolePrintHook(DiscardConsole);
    VfsEntry entry;
    CreateMemoryFileOverBuffer(entry, kMemFile, kReadPermission, const_cast<uint8_t*>(data), size, false);
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->ReadHeaderAndTables(entry, 0) == 0)
    {
        std::vector<uint8_t> buffer(65536);
        uint64_t read = 0;
        // The older streamed layouts learn their directory from the data.
        for (uint64_t at = 0; at < reader->GetDataStreamSize() && at < (16u << 20); at += buffer.size())
        {
            if (!reader->ReadData(at, buffer.size(), buffer.data(), &read) || read == 0)
                break;
        }
        ArchiveNodeArray nodes = reader->GetNodes();
        for (const ArchiveNodeRecord& node : nodes)
        {
            uint64_t size = node.size < buffer.size() ? node.size : buffer.size();
            reader->ReadData(node.offset, size, buffer.data(), &read);
        }
        reader->CloseFile();
    }
    reader->ReleaseReader();
    return 0;
}
