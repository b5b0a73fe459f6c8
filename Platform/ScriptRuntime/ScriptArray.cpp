/*
 * Creates one-dimensional managed arrays as a single zeroed block, header first and elements after
 * it, and counts those that succeed. The array class is derived from the element class and decides
 * whether the collector scans the block.
 */
#include "Platform/ScriptRuntime/ScriptArray.h"

#include <atomic>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace detail
{
Object* AllocateObject(Class* klass, size_t size, bool hasReferences);
}

namespace
{
std::atomic<uint64_t> s_ArraysCreated{0};
}

Array* ArrayNew(Class* elementClass, int64_t length)
{
    if (!CheckCallAllowed("array creation"))
        return nullptr;
    if (elementClass == nullptr || length < 0 || length > (int64_t(1) << 31))
    {
        LogError(FormatString("Script array creation refused: %s, length %lld",
            elementClass != nullptr ? elementClass->fullName.c_str() : "no element class", static_cast<long long>(length)));
        return nullptr;
    }
    Class* arrayClass = ArrayClassGet(elementClass, 1);
    size_t elementSize = ClassGetElementSize(elementClass);
    // Three 4-byte elements take 32 + 3 * 4 = 44 bytes, and a length of 0 takes the header alone.
    Array* array = static_cast<Array*>(detail::AllocateObject(arrayClass,
        kArrayHeaderSize + static_cast<size_t>(length) * elementSize, arrayClass->needsScan));
    if (array != nullptr)
    {
        array->m_Length = static_cast<size_t>(length);
        // Refused and failed creations are left out of the count.
        s_ArraysCreated.fetch_add(1, std::memory_order_relaxed);
    }
    return array;
}

size_t ArrayGetElementSize(const Array* a)
{
    return a != nullptr ? ClassGetElementSize(a->m_Class->elementClass) : 0;
}

uint64_t ArraysCreatedForTests()
{
    return s_ArraysCreated.load(std::memory_order_relaxed);
}
}
