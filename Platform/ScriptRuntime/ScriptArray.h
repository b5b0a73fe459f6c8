#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"

// One-dimensional managed arrays: a length and contiguous elements after
// the array header; element i at the first element's address plus i times
// the element size. Reference elements are pointer-sized.
namespace covane
{
struct Array : Object
{
    size_t m_Length;
    size_t m_Reserved;  // keeps the elements 16-byte aligned
    static constexpr const char* kScriptTypeName = "System.Array";
};

constexpr size_t kArrayHeaderSize = sizeof(Array);
static_assert(kArrayHeaderSize == 32, "array elements start after a 32-byte header");

// A new zeroed array of `length` elements of `elementClass`. Null, logged,
// when refused, for a null class or a negative length.
Array* ArrayNew(Class* elementClass, int64_t length);
inline size_t ArrayLength(const Array* a) { return a != nullptr ? a->m_Length : 0; }
inline char* ArrayElements(Array* a) { return reinterpret_cast<char*>(a) + kArrayHeaderSize; }
// No bounds check: callers keep the index below the length.
inline char* ArrayElementAddress(Array* a, size_t index, size_t elementSize) { return ArrayElements(a) + index * elementSize; }
inline Object* ArrayGetObject(Array* a, size_t index) { return reinterpret_cast<Object**>(ArrayElements(a))[index]; }
inline void ArraySetObject(Array* a, size_t index, Object* o) { reinterpret_cast<Object**>(ArrayElements(a))[index] = o; }
size_t ArrayGetElementSize(const Array* a);

// Tests and benchmarks: arrays made by ArrayNew since the process started,
// so code that must not allocate arrays compares two readings.
uint64_t ArraysCreatedForTests();
}
