/*
 * Takes a download in through AppendData and drives it through one resumable step: parse the
 * header, report the directory, then copy or recompress as far as the bytes reach. The step runs
 * inside the append or, when threaded, on a worker that appends wake through a semaphore. The
 * listener has to open the output from its header callback, because the step fails when it finds
 * neither a copy file nor a writer. Each step resumes at m_BytesProduced and tells the input what
 * it may drop. Finalize joins the worker, runs the step one last time on the calling thread and
 * completes the output.
 */
#include "Runtime/Files/ArchiveStorageConverter.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/FileAdapter.h"

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_BytesReceived(0), m_InputConsumed(0), m_Reader(nullptr), m_HeaderBytesNeeded(0),
      m_BytesProduced(0), m_Total(0), m_HeaderParsed(false), m_DirectoryReported(false), m_CopyOutput(nullptr),
      m_Writer(nullptr), m_TransferBuffer(kMemFile), m_ChunkSize(0), m_StopRequested(false), m_NoWait(false),
      m_Threaded(threaded), m_WorkerStarted(false), m_Failed(false)
{
    m_InputData = KEMRA_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, kInputBlockSize);
    m_InputFile = KEMRA_NEW(MemoryFile, kMemFile)(kMemFile, m_InputData, kReadPermission);
    m_Worker.SetName("ArchiveConvert");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    if (m_WorkerStarted)
    {
        // Both flags are set before the signal, so a worker woken by it finds the stop request at
        // its next loop test instead of waiting again.
        m_StopRequested.store(true);
        m_NoWait.store(true);
        // A worker stuck on nothing but the semaphore wakes; the input no
        // longer holds a producer.
        m_InputData->SetBlocking(false);
        m_Semaphore.Signal();
        m_Worker.WaitForExit(true);
    }
    if (m_CopyOutput != nullptr)
        KEMRA_DELETE(m_CopyOutput, kMemFile);
    if (m_Writer != nullptr)
        KEMRA_DELETE(m_Writer, kMemFile);
    if (m_Reader != nullptr)
    {
        // Balances the open that ReadHeaderAndTables left counted. The reader goes before the
        // input file and its data, which it reads from.
        m_Reader->CloseFile();
        m_Reader->ReleaseReader();
    }
    KEMRA_DELETE(m_InputFile, kMemFile);
    m_InputData->ReleaseData();
}

// ---- Input ----

int ArchiveStorageConverter::AppendData(const void* data, uint64_t size)
{
    // A failure sticks: nothing resets m_Failed, so each later append answers -1 without storing a
    // byte.
    if (m_Failed.load())
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // In pieces of one input block, each announced to the worker, so that a
    // worker asleep between appends frees room before a bounded write waits.
    uint64_t done = 0;
    // An append of 150000 bytes goes in as 65536, 65536 and 18928. The body runs once even for
    // size 0, so an empty append still gives the step a chance to run.
    do
    {
        uint64_t piece = std::min<uint64_t>(size - done, kInputBlockSize);
        uint64_t written = m_InputData->Write(m_BytesReceived, piece, bytes + done);
        // The running count is also the offset in the download at which the next piece is written.
        m_BytesReceived += written;
        done += written;
        if (written < piece)
            return -1;
        if (m_WorkerStarted)
            m_Semaphore.Signal();
    } while (done < size);
    if (!m_Threaded)
    {
        // Without a worker the conversion advances inside the append. A step that asks for more
        // input (1) is reported as accepted, and only a negative result fails the converter.
        int result = ProcessStep();
        if (result < 0)
            m_Failed.store(true);
        return result < 0 ? -1 : 0;
    }
    // Asked again because the worker may have failed while the pieces above were being written.
    if (m_Failed.load())
        return -1;
    // Started once: a worker that ended has failed, and answers stay -1.
    if (!m_WorkerStarted && !m_StopRequested.load())
    {
        m_WorkerStarted = true;
        if (!m_Worker.Run(WorkerEntry, this))
        {
            m_Failed.store(true);
            return -1;
        }
    }
    m_Semaphore.Signal();
    return 0;
}

uint32_t ArchiveStorageConverter::WorkerEntry(void* self)
{
    static_cast<ArchiveStorageConverter*>(self)->WorkerLoop();
    return 0;
}

void ArchiveStorageConverter::WorkerLoop()
{
    // The step comes before the wait, so bytes appended before the thread began running are
    // handled without a signal of their own. Repeating a finished step does no harm: its loops
    // find nothing left to produce.
    while (!m_StopRequested.load() && !m_Worker.IsQuitSignaled())
    {
        int result = ProcessStep();
        if (result < 0)
        {
            // Set before the producer is let go, so an append that was waiting finds the flag when
            // it checks again.
            m_Failed.store(true);
            // Frees a producer blocked on a full buffer for the last time.
            m_InputData->SetBlocking(false);
            m_InputData->ReleaseBefore(m_InputData->GetSize());
            return;
        }
        if (!m_NoWait.load())
            m_Semaphore.WaitForSignal();
    }
}

void ArchiveStorageConverter::Consume(uint64_t offset)
{
    // The released offset only moves forward. RecompressStep may ask to keep from an earlier block
    // start: Consume(70000) followed by Consume(65000) still releases up to 70000.
    m_InputConsumed = std::max(m_InputConsumed, offset);
    m_InputData->ReleaseBefore(m_InputConsumed);
}

// ---- The processing step ----

int ArchiveStorageConverter::FindHeaderBytesNeeded()
{
    if (m_InputData->GetSize() < kMinimumHeaderBytes)
        return 1;
    // Read through a file of its own, so the converter's input position stays.
    MemoryFile* file = KEMRA_NEW(MemoryFile, kMemFile)(kMemFile, m_InputData, kReadPermission);
    VfsEntry entry;
    OpenFileAdapter(entry, kMemFile, file, true);
    FileAccessor accessor;
    accessor.Open(entry, kReadPermission);
    ArchiveHeaderRecord header;
    int result = ArchiveReadSignature(accessor, header);
    // This layout leaves through the -1 below instead of being taken for a header that is still
    // arriving.
    if (result == kArchiveReadSuccess && header.signature == kArchiveSignatureArchive)
        result = kArchiveReadNotSupported;
    if (result == kArchiveReadSuccess)
    {
        ArchiveFileFieldReader fields(accessor);
        if (header.signature == kArchiveSignatureWeb || header.signature == kArchiveSignatureRaw)
        {
            uint32_t version = 0, headerSize = 0;
            EngineString text;
            // Walks the same leading fields as the reader's ReadStreamedLayout, up to the header
            // size. The two must stay in step, including the 20 bytes present from version 4 on.
            bool read = fields.ReadUInt32(version) && fields.ReadCString(text) && fields.ReadCString(text) &&
                        (version < 4 || fields.Skip(20)) && fields.Skip(4) && fields.ReadUInt32(headerSize);
            result = read ? kArchiveReadSuccess : kArchiveReadError;
            m_HeaderBytesNeeded = headerSize;
        }
        else
        {
            result = ArchiveReadHeaderFields(accessor, header);
            if (result == kArchiveReadSuccess)
                m_HeaderBytesNeeded = (header.flags & kArchiveAreaAtEnd)
                                          ? header.totalSize
                                          : ArchiveHeaderSize(header) + header.infoCompressedSize;
        }
    }
    accessor.Close();
    // Too little of the header yet is no failure.
    if (result == kArchiveReadError)
    {
        m_HeaderBytesNeeded = 0;
        return 1;
    }
    if (result != kArchiveReadSuccess)
        return -1;
    // A need of 0 stands for "not known", so it is answered as more input needed and the next step
    // looks again.
    return m_HeaderBytesNeeded == 0 ? 1 : 0;
}

int ArchiveStorageConverter::ParseHeader()
{
    if (m_HeaderBytesNeeded == 0)
    {
        int result = FindHeaderBytesNeeded();
        if (result != 0)
            return result;
    }
    // Nothing is released until the whole header is held, which is why the input is bounded only
    // after parsing. A header larger than the bound could otherwise never arrive.
    if (m_InputData->GetSize() < m_HeaderBytesNeeded)
        return 1;
    OpenFileAdapter(m_InputEntry, kMemFile, m_InputFile, false);
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    int result = reader->ReadHeaderAndTables(m_InputEntry, 0);
    if (result != kArchiveReadSuccess)
    {
        reader->ReleaseReader();
        return result < 0 ? -1 : result;
    }
    m_Reader = reader;
    m_BytesProduced.store(0);
    // The uncompressed size is the goal when recompressing. OpenOutput, called from the listener
    // below, replaces it when the archive is copied.
    m_Total = m_Reader->GetDataStreamSize();
    m_HeaderParsed = true;
    Consume(m_Reader->GetDataOffset() < m_InputFile->GetPosition() ? m_Reader->GetDataOffset() : m_InputFile->GetPosition());
    // Only a worker can drain the input while an append waits: a converter
    // without one never bounds it.
    if (m_Threaded)
        m_InputData->SetBlocking(true);
    // A missing listener fails the conversion just like a refusal, since nobody would have opened
    // an output.
    return m_Listener != nullptr && m_Listener->OnHeaderRead(this, m_Reader) ? 0 : -1;
}

int ArchiveStorageConverter::ProcessStep()
{
    if (!m_HeaderParsed)
    {
        int result = ParseHeader();
        if (result != 0)
            return result;
    }
    if (!ReportDirectory())
        return -1;
    if (m_CopyOutput == nullptr && m_Writer == nullptr)
        return -1;
    int result = m_CopyOutput != nullptr ? CopyStep() : RecompressStep();
    // The older layouts find their directory in the data just read.
    if (result >= 0 && !ReportDirectory())
        return -1;
    return result;
}

bool ArchiveStorageConverter::ReportDirectory()
{
    if (m_DirectoryReported || !m_Reader->IsDirectoryKnown())
        return true;
    // Marked before the call, so the listener is asked once whatever it answers.
    m_DirectoryReported = true;
    return m_Listener != nullptr && m_Listener->OnDirectoryRead(this, m_Reader);
}

int ArchiveStorageConverter::CopyStep()
{
    m_TransferBuffer.resize_uninitialized(kCopyPieceSize);
    while (m_BytesProduced.load() < m_Total)
    {
        uint64_t produced = m_BytesProduced.load();
        uint64_t want = std::min<uint64_t>(m_Total - produced, kCopyPieceSize);
        uint64_t read = 0;
        // Reads at an explicit offset, so the copy does not depend on where the reader left the
        // file. A total of 100000 is copied as three pieces of 32768 and one of 1696.
        m_InputFile->ReadAt(produced, want, m_TransferBuffer.data(), &read);
        if (read == 0)
            return 1;
        uint64_t written = 0;
        if (!m_CopyOutput->Write(read, m_TransferBuffer.data(), &written) || written != read)
            return -1;
        // Advanced only after the piece was written in full, so a step that resumes neither skips
        // nor repeats bytes.
        m_BytesProduced.store(produced + read);
        Consume(produced + read);
    }
    return 0;
}

int ArchiveStorageConverter::RecompressStep()
{
    m_TransferBuffer.resize_uninitialized(m_ChunkSize);
    const dynamic_array<uint64_t>& starts = m_Reader->GetUncompressedBlockStarts();
    const dynamic_array<uint64_t>& storedStarts = m_Reader->GetStoredBlockStarts();
    const ArchiveBlockArray& blocks = m_Reader->GetBlocks();
    while (m_BytesProduced.load() < m_Total)
    {
        uint64_t produced = m_BytesProduced.load();
        uint64_t want = std::min<uint64_t>(m_Total - produced, m_ChunkSize);
        uint64_t read = 0;
        // A read of 0 bytes is no failure: the block's stored bytes have not all arrived, and the
        // next step asks for the same offset again.
        if (!m_Reader->ReadData(produced, want, m_TransferBuffer.data(), &read))
            return -1;
        if (read == 0)
            return 1;
        if (!m_Writer->AddData(m_TransferBuffer.data(), read))
            return -1;
        produced += read;
        m_BytesProduced.store(produced);
        // Leaves before the lookup below, since at the end no next block needs its stored bytes.
        if (produced >= m_Total)
            break;
        // A whole block not yet read to its end is read again from its start:
        // its stored bytes stay until then. A streamed block keeps what it
        // needs in its own input.
        size_t block = (size_t)(std::upper_bound(starts.data(), starts.data() + blocks.size(), produced) - starts.data()) - 1;
        // With block starts 0 and 131072 and 150000 bytes produced, the lookup gives block 1.
        // Unless that block is streamed, its stored bytes are kept from their first one.
        uint64_t keep = m_InputFile->GetPosition();
        if (!blocks[block].IsStreamed())
            keep = std::min(keep, m_Reader->GetDataOffset() + storedStarts[block]);
        Consume(keep);
    }
    return 0;
}

// ---- Output ----

bool ArchiveStorageConverter::OpenOutput(const char* path, int compressionType, uint32_t chunkSize)
{
    // Needs a parsed header and allows one output per converter. After a failed attempt both
    // pointers are still null, so another call may try again.
    if (m_Reader == nullptr || m_CopyOutput != nullptr || m_Writer != nullptr)
        return false;
    bool recompress = false;
    for (const ArchiveBlockRecord& block : m_Reader->GetBlocks())
    {
        // One unsuitable block is enough to recompress everything. For an LZ4 target, blocks that
        // are LZ4, LZ4HC or uncompressed are copied as they are, while any other target needs an
        // exact match in each block. Streamed compressed blocks are recompressed for every target.
        int type = block.CompressionType();
        if (block.IsStreamed() && type != kCompressionNone)
            recompress = true;
        else if (compressionType == kCompressionLz4 && (type == kCompressionLzma || type > kCompressionLz4HC))
            recompress = true;
        else if (compressionType != kCompressionLz4 && type != compressionType)
            recompress = true;
    }
    if (recompress)
    {
        // The chunk size is both the writer's block size and the size of the transfer buffer in
        // RecompressStep, so it must not stay 0.
        m_ChunkSize = chunkSize != 0 ? chunkSize : ArchiveStorageReader::kStreamWindowSize;
        ArchiveStorageWriter* writer = KEMRA_NEW(ArchiveStorageWriter, kMemFile)();
        bool ready = writer->Initialize(path, false, false) &&
                     (compressionType != kCompressionNone ? writer->BeginBlock(compressionType, 1, m_ChunkSize)
                                                          : writer->BeginStreamedBlock(kCompressionNone, 1));
        if (!ready)
        {
            KEMRA_DELETE(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        return true;
    }
    FileAccessor* output = KEMRA_NEW(FileAccessor, kMemFile)();
    if (!output->Open(path, kWritePermission))
    {
        LogError(FormatString("Unable to open archive file for writing: '%s'", path));
        KEMRA_DELETE(output, kMemFile);
        return false;
    }
    m_CopyOutput = output;
    // A copy counts the header and tables too, so the goal becomes the whole archive.
    m_Total = m_Reader->GetHeader().totalSize;
    return true;
}

bool ArchiveStorageConverter::Finalize(uint32_t* crc)
{
    m_StopRequested.store(true);
    m_NoWait.store(true);
    m_Semaphore.Signal();
    if (m_WorkerStarted)
        m_Worker.WaitForExit(true);
    // Cleared so that the destructor does not join again. m_StopRequested stays set and keeps a
    // late append from starting a new worker.
    m_WorkerStarted = false;
    // The worker may have stopped with input left, so the rest is processed here. A result of 1
    // now means that the stream ended early.
    if (m_Failed.load() || ProcessStep() != 0)
        return false;
    if (m_CopyOutput != nullptr)
    {
        bool closed = m_CopyOutput->Close();
        // Deleted before the result of the close is looked at, so both outcomes free it.
        KEMRA_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        if (!closed)
        {
            LogError("Failed to close archive file after conversion");
            return false;
        }
        if (crc != nullptr)
            *crc = 0;
        return true;
    }
    if (m_Writer == nullptr || !m_Reader->IsDirectoryKnown())
        return false;
    // Nodes are added after all data, because for some layouts the directory becomes known only
    // while the data is read.
    for (const ArchiveNodeRecord& node : m_Reader->GetNodes())
        m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size);
    return m_Writer->Finalize(crc);
}

// ---- Queries ----

float ArchiveStorageConverter::GetProgress() const
{
    // The zero test also keeps the division below defined for an empty data stream.
    if (!m_HeaderParsed || m_Total == 0)
        return 0.0f;
    return (float)((double)m_BytesProduced.load() / (double)m_Total);
}

uint64_t ArchiveStorageConverter::GetInputArchiveSize() const
{
    return m_HeaderParsed ? m_Reader->GetHeader().totalSize : 0;
}

uint64_t ArchiveStorageConverter::GetRequiredSpace() const
{
    if (!m_HeaderParsed)
        return 0;
    // Counts the data at m_Total plus the header, the block table and the directory.
    return m_Total + ArchiveHeaderSize(m_Reader->GetHeader()) + ArchiveBlockTableSize(m_Reader->GetBlocks().size()) +
           ArchiveDirectorySize(m_Reader->GetNodes());
}

const ArchiveNodeArray* ArchiveStorageConverter::GetNodes() const
{
    // Points into the reader's own array, not a copy, and is null until the directory is complete.
    return m_Reader != nullptr && m_Reader->IsDirectoryKnown() ? &m_Reader->GetNodes() : nullptr;
}
