#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

namespace Tesslar
{
// One problem found while parsing or building a shader.
struct ShaderError
{
    EngineString message;
    EngineString details;
    EngineString file;
    int32_t platform = -1;
    int32_t line = 0;
    bool isWarning = false;
    bool keepOnReparse = false;

    // Errors before warnings, then by file, line, platform and message;
    // details and the keep flag take no part.
    bool operator<(const ShaderError& other) const;
};

// The problems of one shader, each once, in order.
// Thread safety: one thread at a time.
class ShaderErrors
{
public:
    typedef std::set<ShaderError, std::less<ShaderError>, stl_allocator<ShaderError, kMemShader>> ErrorSet;

    // Adds the entry unless an equal one is present.
    void AddError(const EngineString& message, int line, bool isWarning, bool keepOnReparse = false);
    // Keeps only the entries added with the keep flag.
    void RemoveNonKept();
    // True when an entry is not a warning.
    bool HasErrors() const;
    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
}
