/*
 * Times reading archives, writing them and using a memory file, each beside a reference that does
 * the core of the work with LZ4, liblzma, pread or memcpy. Test data is built on first use in
 * function-local statics, because the benchmark library may call a case several times while it
 * settles on an iteration count. A case and its reference share that data. Throughput is counted
 * in uncompressed bytes on both sides, whatever the size on disk, so the two rates compare
 * directly.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Benchmarks/Support/TemporaryFiles.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveStorageWriter.h"
#include "Runtime/Files/MemoryFile.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

// Each archive case against the library or system call doing the same work
// in the same run.
namespace
{
constexpr size_t kLz4StreamSize = 64u << 20;
constexpr size_t kLz4BlockSize = 128u << 10;
constexpr size_t kLzmaStreamSize = 16u << 20;
constexpr size_t kReadPiece = 64u << 10;

// Writes the bytes to a new uniquely named file and returns its path. A failed or short write
// aborts, since a truncated archive would spoil the cases that read it.
std::string WriteTemporary(const std::string& bytes)
{
    std::string path = (std::filesystem::temp_directory_path() / "kemra-bench-archive-XXXXXX").string();
    // mkstemp replaces the six X characters in place, so path holds the real file name from here
    // on.
    int fd = mkstemp(path.data());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        abort();
    close(fd);
    return RemovedAtExit(path);
}

// The archive on disk together with what the reference needs to find and decode its blocks without
// the archive reader.
struct Lz4Fixture
{
    std::string path;
    // The compressed blocks in file order. The reference uses only their sizes, as the bytes
    // themselves come from the file.
    std::vector<std::string> blocks;
    // File offset of the first compressed block.
    uint64_t dataOffset;
    size_t streamSize;
};

const Lz4Fixture& Lz4Archive()
{
    static const Lz4Fixture s_Fixture = [] {
        Lz4Fixture fixture;
        std::string data = FixtureBytes(kLz4StreamSize, 21);
        FixtureArchive archive;
        // 64 MiB in steps of 128 KiB gives 512 blocks.
        for (size_t at = 0; at < data.size(); at += kLz4BlockSize)
        {
            archive.blocks.push_back({data.substr(at, kLz4BlockSize), 2, false});
            // Compressed a second time here to learn the packed size. The reference steps through
            // the file by these sizes, so they must match what MakeCurrentArchive stores, or its
            // reads would start at wrong offsets.
            fixture.blocks.push_back(Lz4Compress(archive.blocks.back().data));
        }
        std::string bytes = MakeCurrentArchive(archive);
        fixture.path = WriteTemporary(bytes);
        // Only the signature is set before asking for the header size. The result is taken as the
        // place where block data starts, so this holds only while the blocks directly follow the
        // header.
        ArchiveHeaderRecord header;
        header.signature = kArchiveSignatureFS;
        fixture.dataOffset = ArchiveHeaderSize(header);
        fixture.streamSize = data.size();
        return fixture;
    }();
    return s_Fixture;
}

// The archive for the reader, and the same data packed on its own for the raw decoder.
struct LzmaFixture
{
    std::string path;
    // Begins with 5 bytes of LZMA properties; the compressed stream follows them.
    std::string packed;
};

const LzmaFixture& LzmaArchive()
{
    static const LzmaFixture s_Fixture = [] {
        LzmaFixture fixture;
        std::string data = FixtureBytes(kLzmaStreamSize, 22);
        fixture.packed = LzmaRawCompress(data, 0, 1);
        FixtureArchive archive;
        archive.blocks = {{data, 1, true}};
        fixture.path = WriteTemporary(MakeCurrentArchive(archive));
        return fixture;
    }();
    return s_Fixture;
}

// One 64 MiB block kept uncompressed, with a single node covering all of it. The node's bytes
// therefore lie in the file as they are, and the reference can fetch them with plain pread.
const std::string& StoredArchive()
{
    static const std::string s_Path = [] {
        FixtureArchive archive;
        std::string data(kLz4StreamSize, 'k');
        archive.blocks = {{data, 0, false}};
        // The accessor case opens the node by this name, so the two must change together.
        archive.nodes = {{"node", 0, data.size(), 0}};
        std::string path = WriteTemporary(MakeCurrentArchive(archive));
        return path;
    }();
    return s_Path;
}
}

// ReadData over 64 MiB of 128 KiB LZ4 blocks, one block a call.
static void BM_ArchiveReadDataLz4Blocks(benchmark::State& state)
{
    const Lz4Fixture& fixture = Lz4Archive();
    // Opened once before the loop, so the timing covers ReadData and not the opening of the
    // archive.
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(fixture.path.c_str(), 0) != 0)
        abort();
    std::vector<char> buffer(kLz4BlockSize);
    for (auto _ : state)
    {
        for (size_t at = 0; at < fixture.streamSize; at += kLz4BlockSize)
        {
            uint64_t read = 0;
            // The offset is a multiple of the block size, so a call needs exactly one block: the
            // third call, at 262144, is served by block 2 alone. A short read aborts, as it would
            // make the case look faster than it is.
            if (!reader->ReadData(at, kLz4BlockSize, buffer.data(), &read) || read != kLz4BlockSize)
                abort();
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    reader->CloseFile();
    reader->ReleaseReader();
    state.SetBytesProcessed((int64_t)(state.iterations() * fixture.streamSize));
}
BENCHMARK(BM_ArchiveReadDataLz4Blocks)->Unit(benchmark::kMillisecond);

// The same blocks read from the same file with pread and decoded by LZ4 itself.
static void BM_ArchiveReadDataLz4BlocksReferenceDecompress(benchmark::State& state)
{
    const Lz4Fixture& fixture = Lz4Archive();
    int fd = open(fixture.path.c_str(), O_RDONLY);
    // Sized for the worst case LZ4 can produce from one block: 131072 + 131072 / 255 + 16 = 131602
    // bytes.
    std::vector<char> input(LZ4_compressBound(kLz4BlockSize));
    std::vector<char> buffer(kLz4BlockSize);
    for (auto _ : state)
    {
        // Blocks lie back to back, so the position starts at the first one and moves on by each
        // compressed size.
        uint64_t position = fixture.dataOffset;
        for (const std::string& block : fixture.blocks)
        {
            if (pread(fd, input.data(), block.size(), (off_t)position) != (ssize_t)block.size())
                abort();
            position += block.size();
            // LZ4 returns the decoded length, or a negative value for malformed input, so one
            // comparison with 131072 catches both an error and a short block.
            if (LZ4_decompress_safe(input.data(), buffer.data(), (int)block.size(), (int)buffer.size()) !=
                (int)kLz4BlockSize)
                abort();
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    close(fd);
    state.SetBytesProcessed((int64_t)(state.iterations() * fixture.streamSize));
}
BENCHMARK(BM_ArchiveReadDataLz4BlocksReferenceDecompress)->Unit(benchmark::kMillisecond);

// A 16 MiB streamed LZMA block read in 64 KiB pieces, window by window.
static void BM_ArchiveReadStreamedLzma(benchmark::State& state)
{
    const LzmaFixture& fixture = LzmaArchive();
    std::vector<char> buffer(kReadPiece);
    for (auto _ : state)
    {
        // A new reader for each iteration makes every pass decode the stream from its beginning.
        // Opening and closing the archive are therefore part of the measured time.
        ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Initialize(fixture.path.c_str(), 0) != 0)
            abort();
        // The pieces are read in ascending order, 256 of them for 16 MiB, so the stream is only
        // ever decoded forwards.
        for (size_t at = 0; at < kLzmaStreamSize; at += kReadPiece)
        {
            uint64_t read = 0;
            if (!reader->ReadData(at, kReadPiece, buffer.data(), &read) || read != kReadPiece)
                abort();
            benchmark::DoNotOptimize(buffer.data());
        }
        reader->CloseFile();
        reader->ReleaseReader();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kLzmaStreamSize));
}
BENCHMARK(BM_ArchiveReadStreamedLzma)->Unit(benchmark::kMillisecond);

// One raw liblzma decode of the same stream into one buffer.
static void BM_ArchiveReadStreamedLzmaReferenceRawDecode(benchmark::State& state)
{
    const LzmaFixture& fixture = LzmaArchive();
    std::vector<uint8_t> out(kLzmaStreamSize);
    for (auto _ : state)
    {
        // LZMA1EXT is the raw LZMA1 filter that can be told the uncompressed size. The second
        // entry ends the filter list.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(fixture.packed.data()), 5) !=
            LZMA_OK)
            abort();
        lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // Accepts an end marker in the stream even though the size is given as well.
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // The size is passed as two 32-bit halves; 16 MiB fits in the low one, so the high half is
        // zero.
        options->ext_size_low = (uint32_t)kLzmaStreamSize;
        options->ext_size_high = 0;
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
            abort();
        // lzma_properties_decode allocated the options with malloc, because it was given no
        // allocator, so free is the matching call. The decoder is already set up, and nothing
        // below uses them.
        free(options);
        // Skips the 5 property bytes, which were decoded above and are not part of the compressed
        // data.
        stream.next_in = reinterpret_cast<const uint8_t*>(fixture.packed.data()) + 5;
        stream.avail_in = fixture.packed.size() - 5;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        // LZMA_OK is accepted too, since the decoder can fill the output exactly without reporting
        // the end of the stream. The total output size is what proves the decode complete.
        if ((result != LZMA_STREAM_END && result != LZMA_OK) || stream.total_out != kLzmaStreamSize)
            abort();
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kLzmaStreamSize));
}
BENCHMARK(BM_ArchiveReadStreamedLzmaReferenceRawDecode)->Unit(benchmark::kMillisecond);

// 64 KiB accessor reads of a stored 64 MiB node through the archive file system.
static void BM_ArchiveNodeAccessorRead(benchmark::State& state)
{
    // Mounted once before the loop, so an iteration pays for opening the node and reading it, not
    // for mounting the archive.
    ArchiveFileSystem handler("");
    if (!handler.MountArchive(StoredArchive().c_str(), nullptr))
        abort();
    std::vector<char> buffer(kReadPiece);
    for (auto _ : state)
    {
        VfsEntry entry("node");
        handler.InitEntry(entry);
        // A new accessor for each iteration starts reading at the beginning of the node again.
        FileAccessor accessor;
        if (!accessor.Open(entry, kReadPermission))
            abort();
        uint64_t read = 0;
        // Read advances through the node by itself, and the loop stops once a call fails or
        // delivers nothing. A full pass is 1024 pieces of 64 KiB.
        while (accessor.Read(kReadPiece, buffer.data(), &read) && read > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kLz4StreamSize));
}
BENCHMARK(BM_ArchiveNodeAccessorRead)->Unit(benchmark::kMillisecond);

static void BM_ArchiveNodeAccessorReadReferencePread(benchmark::State& state)
{
    std::vector<char> buffer(kReadPiece);
    ArchiveHeaderRecord header;
    header.signature = kArchiveSignatureFS;
    // Skips the archive header, by the same reckoning as dataOffset in the LZ4 fixture, to land on
    // the node's first byte.
    off_t start = (off_t)ArchiveHeaderSize(header);
    for (auto _ : state)
    {
        // Opened and closed in each iteration, to match the accessor that the measured case opens
        // each time.
        int fd = open(StoredArchive().c_str(), O_RDONLY);
        for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
        {
            if (pread(fd, buffer.data(), kReadPiece, start + (off_t)at) != (ssize_t)kReadPiece)
                abort();
            benchmark::DoNotOptimize(buffer.data());
        }
        close(fd);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kLz4StreamSize));
}
BENCHMARK(BM_ArchiveNodeAccessorReadReferencePread)->Unit(benchmark::kMillisecond);

namespace
{
// The 16 MiB input shared by the writer case and both of its references.
const std::string& WriterData()
{
    static const std::string s_Data = FixtureBytes(16u << 20, 23);
    return s_Data;
}

// Writes land in memory, so that the case measures the writer, not the disk.
void EnsureMemoryFileSystem()
{
    // The static runs the setup once, however often a case calls this function; later calls only
    // check the stored result.
    static bool s_Ready = [] {
        SetupVirtualFileSystem();
        return GetVirtualFileSystem().GetMemoryFileSystem() != nullptr;
    }();
    if (!s_Ready)
        abort();
}
}

// The writer's 128 KiB LZ4 chunks, 16 MiB into a memory file.
static void BM_ArchiveWriterLz4Chunks(benchmark::State& state)
{
    EnsureMemoryFileSystem();
    const std::string& data = WriterData();
    for (auto _ : state)
    {
        ArchiveStorageWriter writer;
        // The calls must run in this order, and the chain stops at the first one that fails. The
        // block is begun before data goes in, and the node spans all of that data from offset 0.
        if (!writer.Initialize("mem:/bench.kemra3d", false, false) || !writer.BeginBlock(2, 1, kLz4BlockSize) ||
            !writer.AddData(data.data(), data.size()) || !writer.AddNode("d", 0, 0, data.size()) ||
            !writer.Finalize(nullptr))
            abort();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}
BENCHMARK(BM_ArchiveWriterLz4Chunks)->Unit(benchmark::kMillisecond);

// Compression alone, over the same 128 chunks: the lower bound for the writer, without checksum or
// stored output.
static void BM_ArchiveWriterLz4ChunksReferenceCompress(benchmark::State& state)
{
    const std::string& data = WriterData();
    std::vector<char> out(kLz4BlockSize);
    for (auto _ : state)
    {
        for (size_t at = 0; at < data.size(); at += kLz4BlockSize)
        {
            int written = LZ4_compress_default(data.data() + at, out.data(), (int)kLz4BlockSize, (int)out.size());
            benchmark::DoNotOptimize(written);
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}
BENCHMARK(BM_ArchiveWriterLz4ChunksReferenceCompress)->Unit(benchmark::kMillisecond);

// The same chunks with the CRC-32 the writer keeps of its data, as its
// Finalize reports it, each compressed chunk appended to an output kept in
// memory, as the writer's file keeps it: the work the writer must do, and its
// reference.
static void BM_ArchiveWriterLz4ChunksReferenceCompressAndCrc(benchmark::State& state)
{
    const std::string& data = WriterData();
    std::vector<char> out(kLz4BlockSize);
    for (auto _ : state)
    {
        // Room for every chunk at its bound up front, so that growing the
        // output copies nothing the writer's file does not.
        std::vector<char> archive;
        // Comes to 128 chunks of 131602 bytes, or 16845056 bytes in all.
        archive.reserve(data.size() / kLz4BlockSize * (size_t)LZ4_compressBound((int)kLz4BlockSize));
        uint32_t crc = CRC32::Init();
        for (size_t at = 0; at < data.size(); at += kLz4BlockSize)
        {
            // The checksum runs over the uncompressed chunk and carries its value from one chunk
            // to the next.
            crc = CRC32::Update(crc, data.data() + at, kLz4BlockSize);
            int written = LZ4_compress_default(data.data() + at, out.data(), (int)kLz4BlockSize, (int)out.size());
            // LZ4 returns 0 when the packed chunk does not fit the 128 KiB output. Appending
            // nothing would leave the reference with less work than the writer, so it aborts.
            if (written <= 0)
                abort();
            archive.insert(archive.end(), out.data(), out.data() + written);
        }
        benchmark::DoNotOptimize(crc);
        benchmark::DoNotOptimize(archive.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}
BENCHMARK(BM_ArchiveWriterLz4ChunksReferenceCompressAndCrc)->Unit(benchmark::kMillisecond);

// 64 MiB written into a memory file and read back, in 64 KiB pieces.
static void BM_MemoryFileWriteRead64MiB(benchmark::State& state)
{
    std::vector<char> piece(kReadPiece, 'm');
    // One file serves all iterations, so each pass overwrites the same 64 MiB and does not grow
    // the file.
    MemoryFile file(kMemFile, nullptr, kReadWritePermission);
    // Written through once before timing, as the reference's buffer is made
    // before its loop: the first pass's fresh pages would otherwise be most
    // of a short run, and the case measures writing and reading a file.
    uint64_t done = 0;
    for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
        file.WriteAt(at, kReadPiece, piece.data(), &done);
    for (auto _ : state)
    {
        for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
            file.WriteAt(at, kReadPiece, piece.data(), &done);
        for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
        {
            file.ReadAt(at, kReadPiece, piece.data(), &done);
            benchmark::DoNotOptimize(piece.data());
        }
    }
    // Counted twice because an iteration writes 64 MiB and reads 64 MiB back.
    state.SetBytesProcessed((int64_t)(state.iterations() * kLz4StreamSize * 2));
}
BENCHMARK(BM_MemoryFileWriteRead64MiB)->Unit(benchmark::kMillisecond);

static void BM_MemoryFileWriteRead64MiBReferenceMemcpy(benchmark::State& state)
{
    std::vector<char> piece(kReadPiece, 'm');
    // The vector zero-fills its memory, so its pages are already touched when timing starts.
    std::vector<char> whole(kLz4StreamSize);
    for (auto _ : state)
    {
        for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
            memcpy(whole.data() + at, piece.data(), kReadPiece);
        // A compiler barrier between the two passes, to keep the copies into the buffer from being
        // merged with the copies back out or dropped.
        benchmark::ClobberMemory();
        for (size_t at = 0; at < kLz4StreamSize; at += kReadPiece)
        {
            memcpy(piece.data(), whole.data() + at, kReadPiece);
            benchmark::DoNotOptimize(piece.data());
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kLz4StreamSize * 2));
}
BENCHMARK(BM_MemoryFileWriteRead64MiBReferenceMemcpy)->Unit(benchmark::kMillisecond);
