/*
 * Names, opens and parses the files that hold baked GI data. A caller turns a scene path and hash
 * into a folder and relative name, opens them with OpenGIFile, wraps the accessor in a
 * KemraGeoStream and hands that to one of the chunk readers. The stream has a single window that
 * serves either as read cache or as write buffer, and m_WindowDirty tells which. The chunk readers
 * fill their out parameters only after everything has succeeded, so a failed call leaves nothing
 * to free; a successful one is paired with the matching Free function.
 */
#include "Runtime/GI/GIDataFiles.h"

#include <algorithm>
#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
constexpr const char* kArchivePrefix = "archive:/";
}

EngineString GetGIFolderForScenePath(std::string_view scenePath)
{
    const EngineString parent = DeleteLastPathNameComponent(scenePath);
    const EngineString name = DeletePathNameExtension(GetLastPathNameComponent(scenePath));
    return AppendPathName(AppendPathName(parent, "GI"), name);
}

EngineString GetGIChunkRelativeName(const Hash128& hash, const char* tag)
{
    const std::string text = Hash128ToString(hash);
    EngineString name(text.substr(0, 2).c_str());
    name += "/";
    name += text.c_str();
    name += ".";
    name += tag;
    if (std::strcmp(tag, "iws") == 0 || std::strcmp(tag, "rsc") == 0 || std::strcmp(tag, "rpc") == 0)
        name += ".neo";
    return name;
}

bool OpenGIFile(FileAccessor& file, const char* folder, const char* relativeName, bool quiet)
{
    EngineString path = AppendPathName(folder, relativeName);
    if (!GetVirtualFileSystem().IsAbsolute(folder))
        path = VirtualFileSystem::ToAbsolutePath(path.c_str());
    if (file.Open(path.c_str(), kReadPermission))
        return true;
    if (std::strncmp(folder, kArchivePrefix, std::strlen(kArchivePrefix)) == 0)
    {
        // With folder "archive:/a/GI/level" and name "3f/x.rsc.neo", the second try is
        // "archive:/a/Lightmaps/3f/x.rsc.neo".
        const EngineString up = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder));
        const EngineString fallback = AppendPathName(AppendPathName(up, "Lightmaps"), relativeName);
        if (file.Open(fallback.c_str(), kReadPermission))
            return true;
    }
    if (!quiet)
        LogError(FormatString("Failed opening GI file: '%s'.\n", relativeName));
    return false;
}

KemraGeoStream::KemraGeoStream(FileAccessor& file) : m_File(file)
{
    m_FileSize = (int64_t)m_File.GetSize();
}

KemraGeoStream::~KemraGeoStream()
{
    FlushWindow();
}

bool KemraGeoStream::FlushWindow()
{
    if (!m_WindowDirty)
        return true;
    // Cleared before the write, so a failed flush is not tried again; m_Ok then stays false for
    // the rest of the stream's life.
    m_WindowDirty = false;
    uint64_t written = 0;
    if (!m_File.WriteAt((uint64_t)m_WindowStart, (uint64_t)m_WindowLength, m_Window, &written) ||
        (int64_t)written < m_WindowLength)
    {
        m_Ok = false;
        return false;
    }
    return true;
}

size_t KemraGeoStream::Write(const void* data, size_t elementSize, size_t count)
{
    const int64_t n = (int64_t)(elementSize * count);
    if (n == 0)
        return 0;
    if (!m_WindowDirty)
    {
        // A read-cache window is not ours to write back: start a fresh one here.
        m_WindowStart = m_Position;
        m_WindowLength = 0;
    }
    if (m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + kWindowSize)
    {
        std::memcpy(m_Window + (m_Position - m_WindowStart), data, (size_t)n);
        // Rewriting earlier bytes must not shorten the window: with 100 bytes buffered, seeking
        // back to the start and writing 4 leaves the length at 100.
        m_WindowLength = std::max(m_WindowLength, m_Position + n - m_WindowStart);
        m_WindowDirty = true;
        m_Position += n;
        return count;
    }
    // Reached when the data does not fit: with 4000 bytes buffered, 200 more would end at 4200,
    // past 4096. The buffered bytes are older, so they go out first and the new data wins where
    // the two overlap.
    if (!FlushWindow())
        return 0;
    uint64_t written = 0;
    if (!m_File.WriteAt((uint64_t)m_Position, (uint64_t)n, data, &written) || (int64_t)written < n)
    {
        m_Ok = false;
        return 0;
    }
    m_Position += n;
    // Emptying the window keeps a later Read from being served bytes that the direct write has
    // just replaced.
    m_WindowStart = m_Position;
    m_WindowLength = 0;
    return count;
}

size_t KemraGeoStream::Read(void* data, size_t elementSize, size_t count)
{
    const int64_t n = (int64_t)(elementSize * count);
    if (n == 0)
        return 0;
    // Loading a block below overwrites m_Window, so unwritten bytes must reach the file first.
    if (m_WindowDirty && !FlushWindow())
        return 0;
    const bool inWindow = m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + m_WindowLength;
    // Rounds down to a window boundary. A read of 100 bytes at 5000 loads the block at 4096; a
    // read of 4 at 4094 crosses into the next block and goes to the file directly.
    const int64_t block = m_Position / kWindowSize * kWindowSize;
    if (!inWindow && m_Position + n <= block + kWindowSize)
    {
        uint64_t read = 0;
        ++m_FileReads;
        if (!m_File.ReadAt((uint64_t)block, kWindowSize, m_Window, &read))
        {
            // The failed read may have left partial bytes in the window, so none of it counts as
            // cached.
            m_WindowLength = 0;
            m_Ok = false;
            return 0;
        }
        // Near the end of the file the block comes back short. A request it does not cover falls
        // through to the direct read, which reports the shortfall.
        m_WindowStart = block;
        m_WindowLength = (int64_t)read;
    }
    if (m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + m_WindowLength)
    {
        std::memcpy(data, m_Window + (m_Position - m_WindowStart), (size_t)n);
        m_Position += n;
        return count;
    }
    uint64_t read = 0;
    ++m_FileReads;
    if (!m_File.ReadAt((uint64_t)m_Position, (uint64_t)n, data, &read) || (int64_t)read < n)
    {
        m_Ok = false;
        // Only whole elements are counted, and the position stays where it was.
        return (size_t)(read / elementSize);
    }
    m_Position += n;
    return count;
}

bool KemraGeoStream::Seek(int64_t position)
{
    m_Position = position;
    return true;
}

bool ReadChartMapChunk(Geo::IGeoStream& stream, GIChartMap& out)
{
    int32_t width = 0, height = 0;
    // The signs are tested one by one because two negative sizes have a positive product, and the
    // product is taken in 64 bits so that it cannot wrap before the size check.
    if (!Geo::ReadValue(stream, width) || !Geo::ReadValue(stream, height) || width < 0 || height < 0 ||
        !Geo::FitsInStream(stream, (int64_t)width * height, 4))
        return false;
    const size_t count = (size_t)width * (size_t)height;
    // A map without texels is valid: it succeeds with a null charts pointer.
    int32_t* charts = count ? (int32_t*)KEMRA_MALLOC(kMemGI, count * 4) : nullptr;
    if (count && stream.Read(charts, 4, count) != count)
    {
        KEMRA_FREE(kMemGI, charts);
        return false;
    }
    out.width = width;
    out.height = height;
    out.charts = charts;
    return true;
}

bool ReadVisibilityChunk(Geo::IGeoStream& stream, GIVisibilityBlock& out)
{
    int32_t length = 0;
    if (!Geo::ReadValue(stream, length) || !Geo::FitsInStream(stream, length, 1))
        return false;
    // An empty chunk still gets a 16-byte block, so a null pointer here means only that the
    // allocation failed.
    void* data = GEO_ALLOC(length == 0 ? 16 : (size_t)length, "VisibilityData");
    if (data == nullptr)
        return false;
    const Enlighten::VisibilityHeader* header = nullptr;
    if (stream.Read(data, 1, (size_t)length) == (size_t)length)
        header = Enlighten::FixupVisibilityData(data, (size_t)length);
    if (header == nullptr)
    {
        GEO_FREE(data, "VisibilityData");
        return false;
    }
    out.length = (uint32_t)length;
    out.data = data;
    out.header = header;
    return true;
}

bool ReadProbePositionsChunk(Geo::IGeoStream& stream, float*& positions, int32_t& count)
{
    int32_t stored = 0;
    if (!Geo::ReadValue(stream, stored) || !Geo::FitsInStream(stream, stored, 16))
        return false;
    // Zero probes succeed with a null array; otherwise each takes 16 bytes, so 10 probes need 160.
    float* values = stored ? (float*)KEMRA_MALLOC(kMemDynamicArray, (size_t)stored * 16) : nullptr;
    if (stored && stream.Read(values, 16, (size_t)stored) != (size_t)stored)
    {
        KEMRA_FREE(kMemDynamicArray, values);
        return false;
    }
    positions = values;
    count = stored;
    return true;
}

void FreeChartMap(GIChartMap& map)
{
    if (map.charts)
        KEMRA_FREE(kMemGI, map.charts);
    // Resetting the struct drops the pointer, so freeing the same map twice does nothing the
    // second time.
    map = GIChartMap();
}

void FreeVisibilityBlock(GIVisibilityBlock& block)
{
    // Only data came from GEO_ALLOC; header is never freed by itself.
    if (block.data)
        GEO_FREE(block.data, "VisibilityData");
    block = GIVisibilityBlock();
}

void FreeProbePositions(float*& positions)
{
    if (positions)
        KEMRA_FREE(kMemDynamicArray, positions);
    positions = nullptr;
}
