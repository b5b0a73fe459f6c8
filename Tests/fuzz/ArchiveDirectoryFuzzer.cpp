// Arbitrary bytes as the data stream of a "KemraRaw" archive, whose older
// directory is parsed from the start of that stream.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFile.h"

// Wraps the input in a well-formed header, so that the fuzzed bytes reach the directory parser
// instead of failing at the signature. The header fields are appended in reading order, the input
// follows them, and the reader then opens the whole as a memory file. If the tables are accepted,
// the start of each listed node is read too.
static int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

static void PutUInt32(std::string& out, uint32_t value)
{
    // Highest byte first: 3 becomes 00 00 00 03.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((char)(value >> shift));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetConsolePrintHook(DiscardConsole);
    std::string bytes = std::string("KemraRaw") + '\0';
    PutUInt32(bytes, 3);
    bytes += std::string("1.x.x") + '\0' + "1.0.0f1" + '\0';
    PutUInt32(bytes, 0);
    // 28 is the seven 32-bit fields written from here on. With the 31 bytes before them the header
    // is 59 bytes, so a field added or removed below must change this number.
    size_t headerSize = bytes.size() + 28;
    PutUInt32(bytes, (uint32_t)headerSize);
    PutUInt32(bytes, 1);
    PutUInt32(bytes, 1);
    PutUInt32(bytes, (uint32_t)size);
    PutUInt32(bytes, (uint32_t)size);
    PutUInt32(bytes, (uint32_t)(headerSize + size));
    PutUInt32(bytes, 0);
    bytes.append(reinterpret_cast<const char*>(data), size);
    VfsEntry entry;
    CreateMemoryFileOverBuffer(entry, kMemFile, kReadPermission, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->ReadHeaderAndTables(entry, 0) == 0)
    {
        char buffer[256];
        uint64_t read = 0;
        // Node sizes come from the input, so each read is capped at the 256 bytes of the buffer.
        for (const ArchiveNodeRecord& node : reader->GetNodes())
            reader->ReadData(node.offset, node.size < sizeof(buffer) ? node.size : sizeof(buffer), buffer, &read);
        reader->CloseFile();
    }
    reader->ReleaseReader();
    return 0;
}
