/*
 * Looks up a blend shape channel's index by case-sensitive name; the first duplicate wins.
 */
#include "Runtime/Mesh/MeshClasses.h"

#include <cstring>

int BlendShapeData::GetChannelIndex(const char* name) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (strcmp(channels[i].name.c_str(), name) == 0)
            return (int)i;
    return -1;
}
