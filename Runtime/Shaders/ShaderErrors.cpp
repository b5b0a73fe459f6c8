/*
 * Keeps shader problems in an ordered set, where the comparison decides both the sorting and what
 * counts as a duplicate.
 */
#include "Runtime/Shaders/ShaderErrors.h"

namespace Tesslar
{
bool ShaderError::operator<(const ShaderError& other) const
{
    if (isWarning != other.isWarning)
        return !isWarning;
    if (const int byFile = file.compare(other.file))
        return byFile < 0;
    if (line != other.line)
        return line < other.line;
    if (platform != other.platform)
        return platform < other.platform;
    return message.compare(other.message) < 0;
}

void ShaderErrors::AddError(const EngineString& message, int line, bool isWarning, bool keepOnReparse)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.isWarning = isWarning;
    error.keepOnReparse = keepOnReparse;
    // If an equal entry is present, insert changes nothing, so the first entry's keepOnReparse
    // stands.
    m_Errors.insert(error);
}

void ShaderErrors::RemoveNonKept()
{
    for (auto it = m_Errors.begin(); it != m_Errors.end();)
    {
        // erase returns the following entry, so the iterator is advanced only when nothing was
        // removed.
        if (!it->keepOnReparse)
            it = m_Errors.erase(it);
        else
            ++it;
    }
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
    {
        if (!error.isWarning)
            return true;
    }
    return false;
}
}
