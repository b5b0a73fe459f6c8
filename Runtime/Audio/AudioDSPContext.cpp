/*
 * Holds the process's one audio context, built on first use.
 */
#include "Runtime/Audio/AudioDSPContext.h"

AudioDSPContext& GetAudioDSPContext()
{
    static AudioDSPContext s_Context;
    return s_Context;
}
