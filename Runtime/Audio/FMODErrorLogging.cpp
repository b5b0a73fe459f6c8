/*
 * Turns FMOD result codes into a bool the caller can branch on: success passes silently, while a
 * failure writes one error line ending in FMOD's own result text.
 */
#include "Runtime/Audio/FMODErrorLogging.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

bool CheckFMODCall(FMOD_RESULT result, const char* file, int line, const char* call)
{
    if (result == FMOD_OK)
        return true;
    LogError(FormatString("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result)));
    return false;
}

bool CheckFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    LogError(FormatString("%s%s", message, FMOD_ErrorString(result)));
    return false;
}
