#include "Runtime/iOS/MainDisplayEntries.h"

namespace
{
int s_DisplayCount = 0;
}

extern "C" void KemraStartFrameOnMainDisplay(void*, void*)
{
}

extern "C" void KemraCommitMetalCommandBuffer(void)
{
}

extern "C" void KemraUpdateDisplayList(void)
{
    s_DisplayCount = 1;
}

extern "C" int KemraGetDisplayListCount(void)
{
    return s_DisplayCount;
}
