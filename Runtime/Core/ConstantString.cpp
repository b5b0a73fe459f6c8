/*
 * Implements shared names as one pointer that is null, inside the common-string table, or at the
 * text of a counted heap block. New text goes through the table look-up and gets a heap block when
 * that finds nothing; copies go through TakeReference, and Release gives back either kind. The
 * look-up uses a hash index while one is published in s_Index and scans the table otherwise, with
 * the same answer.
 */
#include "Runtime/Core/ConstantString.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/STLAllocator.h"

ConstantString::ConstantString() : m_Buffer(CommonString::k_Empty)
{
}

// The pointer starts as null because assign releases whatever the object held before.
ConstantString::ConstantString(const char* text, MemoryLabel label) : m_Buffer(nullptr)
{
    assign(text, label);
}

ConstantString::ConstantString(const ConstantString& other) : m_Buffer(TakeReference(other.m_Buffer))
{
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    CopyFrom(other);
    return *this;
}

ConstantString::~ConstantString()
{
    Release();
}

// Valid for heap text alone: the four bytes before a table string are not a count, so callers test
// IsCommonString first.
uint32_t* ConstantString::Header(const char* buffer)
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(buffer) - kHeaderSize);
}

bool ConstantString::owns_string() const
{
    return m_Buffer != nullptr && !IsCommonString(m_Buffer);
}

const char* ConstantString::AllocateCopy(const char* text, size_t length, MemoryLabel label)
{
    char* block = static_cast<char*>(KEMRA_MALLOC(label, length + kHeaderSize + 1));
    // One reference in the low half, the label in the high half: label 5 gives 0x00050001.
    uint32_t header = 1u | static_cast<uint32_t>(label) << 16;
    memcpy(block, &header, sizeof(header));
    memcpy(block + kHeaderSize, text, length + 1);
    return block + kHeaderSize;
}

const char* ConstantString::TakeReference(const char* buffer)
{
    if (buffer == nullptr || IsCommonString(buffer))
        return buffer;
    std::atomic_ref<uint32_t> header(*Header(buffer));
    // Relaxed order is enough, since the string being copied already holds a reference and keeps
    // the block alive meanwhile. A failed exchange reloads current, so the full-count test runs
    // again on the fresh value.
    uint32_t current = header.load(std::memory_order_relaxed);
    do
    {
        // A full count would carry into the label bits: this reference gets
        // its own block instead.
        if ((current & kCountMask) == kCountMask)
            return AllocateCopy(buffer, strlen(buffer), static_cast<MemoryLabel>(current >> 16));
    } while (!header.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return buffer;
}

void ConstantString::assign(const char* text, MemoryLabel label)
{
    // The new text is in hand before the old reference goes, so assigning a
    // string its own text never reads a freed block.
    const char* replacement = CommonString::k_Empty;
    if (text != nullptr)
    {
        replacement = ConstantStringTable::Find(text);
        if (replacement == nullptr)
            replacement = AllocateCopy(text, strlen(text), label);
    }
    Release();
    m_Buffer = replacement;
}

void ConstantString::CopyFrom(const ConstantString& other)
{
    // Taking the new reference first makes self-copy harmless: a count of 1 goes to 2 and back to
    // 1 instead of reaching 0 and freeing the text.
    const char* replacement = TakeReference(other.m_Buffer);
    Release();
    m_Buffer = replacement;
}

void ConstantString::Release()
{
    if (m_Buffer != nullptr && !IsCommonString(m_Buffer))
    {
        std::atomic_ref<uint32_t> header(*Header(m_Buffer));
        // acq_rel: the freeing thread must see every other holder's reads finished.
        uint32_t remaining = header.fetch_sub(1, std::memory_order_acq_rel) - 1;
        // The subtraction leaves the label bits alone: 0x00050001 becomes 0x00050000, so the count
        // is 0 and label 5 is still there for the free.
        if ((remaining & kCountMask) == 0)
            KEMRA_FREE(static_cast<MemoryLabel>(remaining >> 16), Header(m_Buffer));
    }
    m_Buffer = nullptr;
}

void ConstantString::Reset()
{
    Release();
    m_Buffer = CommonString::k_Empty;
}

bool ConstantString::operator==(const ConstantString& other) const
{
    if (m_Buffer == other.m_Buffer)
        return true;
    // A released string equals another released one but not the empty string, whose pointer is not
    // null.
    if (m_Buffer == nullptr || other.m_Buffer == nullptr)
        return false;
    // Two table strings are equal only when they are the same pointer.
    if (IsCommonString(m_Buffer) && IsCommonString(other.m_Buffer))
        return false;
    return strcmp(m_Buffer, other.m_Buffer) == 0;
}

bool ConstantString::operator==(const char* text) const
{
    if (m_Buffer == nullptr || text == nullptr)
        return m_Buffer == text;
    return strcmp(m_Buffer, text) == 0;
}

namespace
{
struct IndexEntry
{
    uint32_t hash;
    const char* text;
};

struct ConstantStringIndex
{
    std::vector<IndexEntry, stl_allocator<IndexEntry, kMemString>> buckets[ConstantStringTable::kBucketCount];
};

std::atomic<ConstantStringIndex*> s_Index{nullptr};

template<class Visit>
void ForEachCommonString(Visit visit)
{
    // Each step skips a name and its NUL, so "AABB" at offset 0 is followed by the name at offset
    // 5. The closing NUL at k_Empty is not visited.
    for (const char* p = kCommonStringTable; p < CommonString::k_Empty; p += strlen(p) + 1)
        visit(p);
}

void CreateIndexCallback(void*)
{
    ConstantStringTable::CreateIndex();
}

void DestroyIndexCallback(void*)
{
    ConstantStringTable::DestroyIndex();
}

RegisterRuntimeInitializeAndCleanup s_IndexRegistration(CreateIndexCallback, DestroyIndexCallback, 0);
}

uint32_t ConstantStringTable::Hash(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        // Bits that reach the top four are folded into bits 4 to 7 and then cleared, so the result
        // stays below 2^28. For "int" the value runs 105, 1790, 28756, and 28756 % 19 puts it in
        // bucket 9.
        h = (h << 4) + *p;
        uint32_t top = h & 0xF0000000u;
        if (top != 0)
            h = (h ^ (top >> 24)) & ~top;
    }
    return h;
}

const char* ConstantStringTable::Find(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonString(text))
        return text;
    ConstantStringIndex* index = s_Index.load(std::memory_order_acquire);
    // Also the path after DestroyIndex, so look-ups keep working without an index.
    if (index == nullptr)
    {
        const char* found = nullptr;
        ForEachCommonString([&](const char* entry) {
            if (found == nullptr && strcmp(entry, text) == 0)
                found = entry;
        });
        return found;
    }
    uint32_t hash = Hash(text);
    for (const IndexEntry& entry : index->buckets[hash % kBucketCount])
    {
        // The stored hash rejects most other names in the bucket without comparing text.
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}

void ConstantStringTable::CreateIndex()
{
    if (s_Index.load(std::memory_order_acquire) != nullptr)
        return;
    ConstantStringIndex* index = KEMRA_NEW(ConstantStringIndex, kMemString)();
    ForEachCommonString([&](const char* entry) {
        uint32_t hash = Hash(entry);
        index->buckets[hash % kBucketCount].push_back({hash, entry});
    });
    for (auto& bucket : index->buckets)
        bucket.shrink_to_fit();
    // Published only when complete: a thread that loads this pointer with acquire sees all buckets
    // filled.
    s_Index.store(index, std::memory_order_release);
}

void ConstantStringTable::DestroyIndex()
{
    // Pointers that Find handed out stay valid, because they lead into the static table and not
    // into the index.
    ConstantStringIndex* index = s_Index.exchange(nullptr, std::memory_order_acq_rel);
    KEMRA_DELETE(index, kMemString);
}

bool ConstantStringTable::HasIndex()
{
    return s_Index.load(std::memory_order_acquire) != nullptr;
}
