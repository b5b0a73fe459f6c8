/*
 * Matches shader input names to channel numbers without regard to ASCII case, by upper-casing a
 * copy and searching a fixed table.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstring>

namespace
{
// The position is the channel number, so "texcoord1" gives 4.
const char* const kShaderChannelNames[] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
}

EngineString ToUpperASCII(const char* text)
{
    // Null becomes the empty string, which matches no channel and gives -1.
    EngineString result(text != nullptr ? text : "");
    for (char& c : result)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return result;
}

int GetShaderChannelFromName(const char* name)
{
    const EngineString upper = ToUpperASCII(name);
    for (int channel = 0; channel < int(sizeof(kShaderChannelNames) / sizeof(kShaderChannelNames[0])); ++channel)
    {
        if (std::strcmp(upper.c_str(), kShaderChannelNames[channel]) == 0)
            return channel;
    }
    return -1;
}
