#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveStorageWriter.h"
#include "Runtime/Files/MemoryFile.h"

class ArchiveStorageConverter;

// Told where the stream stands; both answer true to go on. Called on the
// thread of the processing step (the worker when threaded).
class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() {}
    // Once, after the header and tables were parsed: the place to call OpenOutput.
    virtual bool OnHeaderRead(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
    // Once, when the stream's directory is known.
    virtual bool OnDirectoryRead(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
};

// Turns an archive arriving as a download into a file that reads block by
// block: the stream is copied as it is, or decompressed through a reader
// and recompressed through a writer. Every layout but "KemraArchive".
// The input never has to be held whole: once the header is parsed, bytes
// before what was consumed are dropped, and a threaded converter's appends
// wait while more than seven 64 KiB blocks are held.
// Thread safety: AppendData and Finalize on one thread; when threaded the
// processing runs on the worker "ArchiveConvert" until Finalize joins it.
class ArchiveStorageConverter
{
public:
    static constexpr uint32_t kInputBlockSize = 65536;
    static constexpr uint32_t kCopyPieceSize = 32768;
    // Bytes of the stream before anything of its header is tried.
    static constexpr uint64_t kMinimumHeaderBytes = 13;

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted, negative on failure.
    int AppendData(const void* data, uint64_t size);
    bool OpenOutput(const char* path, int compressionType, uint32_t chunkSize);
    // False when the stream ended early or failed; the CRC is the data
    // stream's when recompressed, 0 when copied.
    bool Finalize(uint32_t* crc);

    float GetProgress() const;
    uint64_t GetInputArchiveSize() const;
    uint64_t GetRequiredSpace() const;
    const ArchiveNodeArray* GetNodes() const;
    void SetThreadPriority(ThreadPriority priority) { m_Worker.SetPriority(priority); }

private:
    // 0 finished, 1 more input needed, -1 failure.
    int ProcessStep();
    int ParseHeader();
    int FindHeaderBytesNeeded();
    // False when the listener refuses the directory.
    bool ReportDirectory();
    int CopyStep();
    int RecompressStep();
    void Consume(uint64_t offset);
    static uint32_t WorkerEntry(void* self);
    void WorkerLoop();

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_InputData;
    uint64_t m_BytesReceived;
    uint64_t m_InputConsumed;
    MemoryFile* m_InputFile;
    VfsEntry m_InputEntry;
    ArchiveStorageReader* m_Reader;
    uint64_t m_HeaderBytesNeeded;
    std::atomic<uint64_t> m_BytesProduced;
    // The progress and size queries come from the download's owner while the
    // worker parses and opens the output: m_HeaderParsed is published after
    // m_Reader, and m_Total may change once more when a copy opens its output.
    std::atomic<uint64_t> m_Total;
    std::atomic<bool> m_HeaderParsed;
    bool m_DirectoryReported;
    FileAccessor* m_CopyOutput;
    ArchiveStorageWriter* m_Writer;
    dynamic_array<uint8_t> m_TransferBuffer;
    uint32_t m_ChunkSize;
    Thread m_Worker;
    std::atomic<bool> m_StopRequested;
    // The worker waits on the semaphore between appends unless this is set
    // (at Finalize), so it never spins on a slow download.
    std::atomic<bool> m_NoWait;
    Semaphore m_Semaphore;
    bool m_Threaded;
    // Touched by the appending thread only.
    bool m_WorkerStarted;
    std::atomic<bool> m_Failed;
};
