#pragma once

#include <cstdint>
#include <string_view>

#include "Platform/Enlighten/GeoStream.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace Enlighten
{
struct InputWorkspace;
struct RadiositySystemCore;
struct VisibilityHeader;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadiosityProbeSetCore;
}
namespace Geo
{
class GeoRGBXTexture;
}

// "a/b/level.ext" → "a/b/GI/level": where a scene's GI files lie.
EngineString GetGIFolderForScenePath(std::string_view scenePath);
// "3f/3fa2….rsc.neo": the first two hash digits, the 32-digit hash and the
// tag; iws, rsc and rpc carry the data-layout suffix "neo".
EngineString GetGIChunkRelativeName(const Hash128& hash, const char* tag);
// Opens folder/name for reading (made absolute unless the folder is); a
// folder in the player archive falls back to its "Lightmaps" folder two
// levels up. Logs "Failed opening GI file" unless quiet.
bool OpenGIFile(FileAccessor& file, const char* folder, const char* relativeName, bool quiet);

// The stream the kit's readers read a GI file through: small reads come
// from an aligned 4096-byte window, larger ones go to the file directly.
// Writes use the same window as a write-behind buffer, flushed before any
// direct write or read and by the destructor. Borrows `file`, which must
// stay open while the stream is used.
class KemraGeoStream : public Geo::IGeoStream
{
public:
    static constexpr int64_t kWindowSize = 4096;

    explicit KemraGeoStream(FileAccessor& file);
    ~KemraGeoStream() override;
    size_t Write(const void* data, size_t elementSize, size_t count) override;
    size_t Read(void* data, size_t elementSize, size_t count) override;
    int64_t Tell() override { return m_Position; }
    bool Seek(int64_t position) override;
    bool IsEof() override { return false; }
    bool IsOk() override { return m_Ok; }
    int64_t GetLength() override { return m_FileSize; }

    // How many reads went to the file, for the window's tests.
    int GetFileReadCount() const { return m_FileReads; }

private:
    // Writes the buffered bytes; false (ok byte cleared) when that fails.
    bool FlushWindow();

    FileAccessor& m_File;
    bool m_Ok = true;
    int64_t m_Position = 0;
    int64_t m_WindowStart = 0;
    int64_t m_WindowLength = 0;
    int64_t m_FileSize = 0;
    int m_FileReads = 0;
    bool m_WindowDirty = false;
    uint8_t m_Window[kWindowSize];
};

// The engine's own chunks, read from a stream: null (nothing allocated) when
// a size is negative, overflows 32 bits or passes the remaining bytes, or
// when fewer values arrive.
struct GIChartMap
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t* charts = nullptr;  // label GI
};
struct GIVisibilityBlock
{
    uint32_t length = 0;
    void* data = nullptr;  // kit block, 16-byte aligned
    const Enlighten::VisibilityHeader* header = nullptr;
};
bool ReadChartMapChunk(Geo::IGeoStream& stream, GIChartMap& out);
bool ReadVisibilityChunk(Geo::IGeoStream& stream, GIVisibilityBlock& out);
// Four floats per probe.
bool ReadProbePositionsChunk(Geo::IGeoStream& stream, float*& positions, int32_t& count);
void FreeChartMap(GIChartMap& map);
void FreeVisibilityBlock(GIVisibilityBlock& block);
void FreeProbePositions(float*& positions);
