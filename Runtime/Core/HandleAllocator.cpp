/*
 * Keeps used and free entries in one table, with the free list threaded through it. An allocated
 * entry holds its own handle, so its low 24 bits equal its index; a free one holds its last
 * version and the next free index. The list ends at the index equal to the table's size, which
 * tells Allocate to grow.
 */
#include "Runtime/Core/HandleAllocator.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

HandleAllocator::HandleAllocator(MemoryLabel label)
    : m_Entries(label)
    , m_FreeHead(1)
{
    m_Entries.push_back(kIndexMask);
}

HandleAllocator::~HandleAllocator()
{
    m_Entries.clear_dealloc();
    m_FreeHead = 0xFFFFFFFF;
}

uint32_t HandleAllocator::Allocate()
{
    const uint32_t index = m_FreeHead;
    if (index == m_Entries.size())
    {
        if (m_Entries.size() >= kMaxEntries)
        {
            LogError(FormatString("HandleAllocator is full: all %u handles are in use", kMaxEntries - 1));
            return 0;
        }
        // Pointing the new entry at index + 1 keeps the end marker equal to the grown size.
        m_Entries.push_back(index + 1);
    }
    const uint32_t entry = m_Entries[index];
    m_FreeHead = GetIndex(entry);
    // Index 1 is first handed out as 0x01000001 and, after a Free, as 0x02000001, so the older
    // handle no longer matches.
    const uint32_t version = (GetVersion(entry) + 1) & 0xFF;
    const uint32_t handle = (version << kIndexBits) | index;
    m_Entries[index] = handle;
    return handle;
}

void HandleAllocator::PushFree(uint32_t index)
{
    m_Entries[index] = (GetVersion(m_Entries[index]) << kIndexBits) | m_FreeHead;
    m_FreeHead = index;
}

bool HandleAllocator::Free(uint32_t handleOrIndex)
{
    const uint32_t index = GetIndex(handleOrIndex);
    // Linking an index that is already free would put it on the list twice,
    // and two later handles would share it.
    if (!IsAllocatedIndex(index))
    {
        LogError(FormatString("HandleAllocator::Free: index %u is not allocated", index));
        return false;
    }
    if (GetVersion(handleOrIndex) != 0 && handleOrIndex != m_Entries[index])
    {
        LogError(FormatString("HandleAllocator::Free: handle 0x%08x is not valid", handleOrIndex));
        return false;
    }
    PushFree(index);
    return true;
}

bool HandleAllocator::IsValid(uint32_t handle) const
{
    const uint32_t index = GetIndex(handle);
    return index != 0 && index < m_Entries.size() && m_Entries[index] == handle;
}

void HandleAllocator::FreeAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        // Free entries hold another index and are skipped, so none is linked twice.
        if (GetIndex(m_Entries[index]) == index)
            PushFree(index);
    }
}
