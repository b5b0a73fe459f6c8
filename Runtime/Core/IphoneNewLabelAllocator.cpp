#include "Runtime/Core/IphoneNewLabelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

static constexpr uint64_t kCheckConstant = 0x6E65775F64656C31ull;
static constexpr size_t kPrefixSize = 16;

static uint64_t CheckWord(const void* user)
{
    return kCheckConstant ^ reinterpret_cast<uintptr_t>(user);
}

static void* WritePrefix(char* base, size_t distance)
{
    char* user = base + distance;
    uint64_t words[2] = {distance, CheckWord(user)};
    memcpy(user - kPrefixSize, words, sizeof(words));
    return user;
}

static size_t Distance(const void* user)
{
    uint64_t distance;
    memcpy(&distance, static_cast<const char*>(user) - kPrefixSize, 8);
    return (size_t)distance;
}

static char* SystemBase(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - Distance(user);
}

void* IphoneNewLabelAllocator::AllocateBlock(size_t size)
{
    // malloc's own 16-byte alignment serves the common case without the cost
    // of posix_memalign.
    char* base = static_cast<char*>(malloc(size + kPrefixSize));
    if (base == nullptr || IsAligned(base, 16))
        return base != nullptr ? WritePrefix(base, kPrefixSize) : nullptr;
    free(base);
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 16, size + 16) != 0)
        return nullptr;
    return WritePrefix(static_cast<char*>(aligned), 16);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment <= 16)
        return AllocateBlock(size);
    void* base = nullptr;
    if (posix_memalign(&base, alignment, size + alignment) != 0)
        return nullptr;
    return WritePrefix(static_cast<char*>(base), alignment);
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = GetPtrSize(ptr);
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    FreeBlock(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (!OwnsBlock(ptr))
        return false;
    FreeBlock(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    return OwnsBlock(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr)
{
    return malloc_usable_size(SystemBase(ptr)) - Distance(ptr);
}

bool IphoneNewLabelAllocator::OwnsBlock(const void* ptr)
{
    if (ptr == nullptr || !IsAligned(ptr, 16))
        return false;
    uint64_t check;
    memcpy(&check, static_cast<const char*>(ptr) - 8, 8);
    return check == CheckWord(ptr);
}

void IphoneNewLabelAllocator::FreeBlock(void* ptr)
{
    if (ptr == nullptr)
        return;
    // Spoil the check word so a second free of the same block is not mistaken for ours.
    uint64_t spoiled = 0;
    memcpy(static_cast<char*>(ptr) - 8, &spoiled, 8);
    free(SystemBase(ptr));
}
