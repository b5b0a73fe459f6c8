// The stream converter fed arbitrary bytes in chunks whose sizes the bytes
// pick, recompressing (or copying) into a file of this process's own.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/ArchiveStorageConverter.h"

// Each input drives one converter from start to end. AppendData feeds it, the listener opens the
// output when the converter reports the header read, and Finalize closes the run even after a
// refused piece. Both possible output files are then deleted, so no input starts from what another
// left.
static int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

namespace
{
class Listener : public IArchiveStorageConverterListener
{
public:
    explicit Listener(const std::string& path) : m_Path(path) {}
    bool OnHeaderRead(ArchiveStorageConverter* converter, ArchiveStorageReader*) override
    {
        return converter->OpenOutput(m_Path.c_str(), 2, 131072);
    }
    bool OnDirectoryRead(ArchiveStorageConverter*, ArchiveStorageReader*) override { return true; }

private:
    std::string m_Path;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetConsolePrintHook(DiscardConsole);
    // The process id keeps fuzzers running side by side off each other's file.
    static const std::string path = "/tmp/kemra-fuzz-convert-" + std::to_string(getpid()) + ".kemra3d";
    Listener listener(path);
    {
        // The inner block destroys the converter before its files are removed; the listener,
        // declared outside, outlives it.
        ArchiveStorageConverter converter(&listener, false);
        size_t at = 0;
        while (at < size)
        {
            // Byte 0 gives 1 and byte 255 gives 1 + 9435 % 4096 = 1244, so the loop always
            // advances.
            size_t piece = 1 + (data[at] * 37u) % 4096;
            if (piece > size - at)
                piece = size - at;
            if (converter.AppendData(data + at, piece) < 0)
                break;
            at += piece;
        }
        uint32_t crc = 0;
        converter.Finalize(&crc);
    }
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
    return 0;
}
