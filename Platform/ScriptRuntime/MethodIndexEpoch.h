#pragma once

#include <cstdint>

namespace covane
{
// Changes whenever any class's method index is built (before and after the
// build): an answer a caller keeps for a class and a method name holds while
// it stays the same. Classes are never freed, so the class pointer and the
// epoch together name one answer.
uint32_t GetMethodIndexEpoch();
}
