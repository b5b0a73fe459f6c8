/*
 * Fallback answers for a block source or sink asked for one address: both log an error and return
 * null.
 */
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

#include "Runtime/Core/LogAssert.h"

const void* CacheReaderBase::GetAddressOfMemory() const
{
    LogError("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    LogError("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
