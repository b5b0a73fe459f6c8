#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Geo
{
// The kit's allocator interface: every kit block and every object handed to
// the kit goes through the installed allocator with its source name, line
// and a tag, so the engine can account for it.
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() {}
    // Null when the block cannot be had; `alignment` is a power of two.
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) = 0;
    virtual void Free(void* block, const char* file, int line, const char* tag) = 0;
};

// The C library's aligned blocks, counted.
// Thread safety: any thread; the counts are atomics.
class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override;
    void Free(void* block, const char* file, int line, const char* tag) override;
    int64_t GetLiveBlockCount() const { return m_LiveBlocks.load(); }

private:
    std::atomic<int64_t> m_LiveBlocks{0};
};

// Installs the kit allocator (null removes it; the kit then falls back to a
// process-wide AnsiAllocator of its own). Called at start-up and shutdown.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator& GetMemoryAllocator();

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag);
void GeoFree(void* block, const char* file, int line, const char* tag);

// Construct and destroy kit objects through the installed allocator.
template<class T, class... Args>
T* GeoNew(const char* file, int line, const char* tag, Args&&... args)
{
    void* block = GeoAlloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), file, line, tag);
    return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}
template<class T>
void GeoDelete(T* object, const char* file, int line, const char* tag)
{
    if (object == nullptr)
        return;
    object->~T();
    GeoFree(object, file, line, tag);
}
}  // namespace Geo

#define GEO_ALLOC(size, tag) ::Geo::GeoAlloc((size), 16, __FILE__, __LINE__, (tag))
#define GEO_FREE(block, tag) ::Geo::GeoFree((block), __FILE__, __LINE__, (tag))
#define GEO_NEW(T, tag, ...) ::Geo::GeoNew<T>(__FILE__, __LINE__, (tag), ##__VA_ARGS__)
#define GEO_DELETE(object, tag) ::Geo::GeoDelete((object), __FILE__, __LINE__, (tag))
