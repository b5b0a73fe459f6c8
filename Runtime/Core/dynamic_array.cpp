/*
 * Reports a failed array growth as a fatal error and ends the process.
 */
#include "Runtime/Core/dynamic_array.h"

#include "Runtime/Core/StringUtilities.h"

void DynamicArrayGrowthFailed(size_t elements, size_t elementSize)
{
    LogString(FormatString("dynamic_array could not grow to %zu elements of %zu bytes; stopping.", elements, elementSize).c_str(),
        0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
    // Keeps the [[noreturn]] promise even if LogString returns.
    abort();
}
