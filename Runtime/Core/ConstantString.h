#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

// An immutable, shared name. It points either into the built-in common-string
// table (never counted, never freed) or into a heap block laid out as a 32-bit
// header, the characters and a NUL. The header's low 16 bits count the
// references, its high 16 bits hold the label the block was allocated with, so
// whoever releases the last reference frees it correctly.
//
// Thread safety: counts change only atomically, so copies of one string may be
// made and released on any thread; a single ConstantString object belongs to
// one thread at a time.
class ConstantString
{
public:
    // The empty string (the table's own, nothing allocated).
    ConstantString();
    explicit ConstantString(const char* text, MemoryLabel label = kMemString);
    ConstantString(const ConstantString& other);
    ConstantString& operator=(const ConstantString& other);
    ~ConstantString();

    // Points at the table's copy when `text` is a common string, else at a new
    // heap block under `label`. `text` may be this string's own text.
    void assign(const char* text, MemoryLabel label = kMemString);
    // Shares `other`'s text (`other` may be this string).
    void CopyFrom(const ConstantString& other);
    // Drops this reference; the text pointer becomes null.
    void Release();
    // Release, then the table's empty string.
    void Reset();

    const char* c_str() const { return m_Buffer; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == '\0'; }
    // True when the text lives in a counted heap block.
    bool owns_string() const;

    bool operator==(const ConstantString& other) const;
    bool operator==(const char* text) const;

private:
    static constexpr uint32_t kCountMask = 0xFFFF;
    static constexpr size_t kHeaderSize = sizeof(uint32_t);

    static const char* AllocateCopy(const char* text, size_t length, MemoryLabel label);
    // The reference this string will hold on `buffer`: the same block with one
    // more count, or a fresh block when the count is full.
    static const char* TakeReference(const char* buffer);
    static uint32_t* Header(const char* buffer);

    const char* m_Buffer;
};

// The look-up index over the common strings, built by a runtime initialiser.
// Thread safety: read-only once built; Find may run on any thread.
class ConstantStringTable
{
public:
    // The table's pointer for `text`, or null when it is not a common string.
    // A pointer that already lies in the table is answered as is. Before the
    // index exists the 99 strings are scanned, so static initialisers get
    // table pointers too.
    static const char* Find(const char* text);

    // The hash the index buckets by: ELF (PJW) over the bytes.
    static uint32_t Hash(const char* text);
    static constexpr uint32_t kBucketCount = 19;

    // Run by the runtime initialise table; tests may call them directly.
    static void CreateIndex();
    static void DestroyIndex();
    static bool HasIndex();
};
