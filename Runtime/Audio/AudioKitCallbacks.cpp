/*
 * Routes the kit's memory requests to the engine's labelled allocator and its file requests to the
 * engine's file systems. A successful open creates a FileAccessor and hands it out as the opaque
 * handle; read and seek cast the handle back, and close destroys it. Failures are returned as kit
 * result codes.
 */
#include "Runtime/Audio/AudioKitCallbacks.h"

#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
constexpr size_t kKitAlignment = 16;

// The path a sound name from data opens, or false (logged) when refused.
bool ResolveSoundPath(const char* name, EngineString& path)
{
    VirtualFileSystem& fileSystem = GetVirtualFileSystem();
    // A name that falls to the front or the local handler counts as a disk path and goes on to the
    // checked join.
    FileSystemHandler* handler = fileSystem.FindHandler(name);
    // A mounted handler (an archive, the memory file system) claims its own
    // prefixed names; they are not disk paths.
    if (handler != nullptr && handler != fileSystem.GetFrontHandler() &&
        handler != static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()))
    {
        path = name;
        return true;
    }
    // The player's current directory is its data folder; the checked join
    // logs what it refuses.
    const EngineString dataFolder = GetCurrentDirectory();
    return AppendCheckedPathName(dataFolder.c_str(), name, path);
}
}

MemoryLabel GetFMODMemoryLabel(FMOD_MEMORY_TYPE type)
{
    static const MemoryLabel kLabels[8] = {kMemFMODStream, kMemFMODStream, kMemFMOD, kMemFMODSample, kMemFMOD,
        kMemFMOD, kMemFMOD, kMemFMODExtraDSP};
    // The range test comes before the index: type 4 reads kLabels[3], the sample label, while 0 or
    // 9 falls back to kMemFMOD.
    return type >= 1 && type <= 8 ? kLabels[type - 1] : kMemFMOD;
}

void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return AllocateWithLabel(size, kKitAlignment, GetFMODMemoryLabel(type), kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
}

void* FMODMemoryRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return ReallocateWithLabel(ptr, size, kKitAlignment, GetFMODMemoryLabel(type),
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FMODMemoryFree(void* ptr, FMOD_MEMORY_TYPE type, const char*)
{
    // The label is worked out from the type as in FMODMemoryAlloc, so the kit must pass the same
    // type for both calls.
    FreeWithLabel(ptr, GetFMODMemoryLabel(type));
}

FMOD_RESULT FMODFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    if (name == nullptr || filesize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    EngineString path;
    if (!ResolveSoundPath(name, path))
        return FMOD_ERR_FILE_NOTFOUND;
    void* memory = AllocateWithLabel(sizeof(FileAccessor), alignof(FileAccessor), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    // Built in place so that running out of memory becomes a result code; KEMRA_DELETE must use
    // the same label as the allocation.
    FileAccessor* accessor = new (memory) FileAccessor();
    if (!accessor->Open(path.c_str(), kReadPermission))
    {
        KEMRA_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The kit takes a 32-bit size. A 5 GiB file is reported as 4294967295 bytes instead of
    // wrapping round to 1 GiB.
    const uint64_t size = accessor->GetSize();
    *filesize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size);
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT FMODFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_FILEHANDLE;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // The accessor is deleted even when closing fails, so the handle is dead after this call
    // whatever the result.
    const bool closed = accessor->Close();
    KEMRA_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_FILEHANDLE;
    uint64_t read = 0;
    const bool ok = static_cast<FileAccessor*>(handle)->Read(sizebytes, buffer, &read);
    if (bytesread != nullptr)
        *bytesread = unsigned(read);
    if (!ok)
        return FMOD_ERR_FILE_BAD;
    // A short read still delivers its bytes: asking for 4096 with 1000 left stores 1000 in
    // bytesread and answers end of file.
    return read < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FMODFileSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_FILEHANDLE;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(pos), kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
