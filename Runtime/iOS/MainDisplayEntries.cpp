#include "Runtime/iOS/MainDisplayEntries.h"

#include <vector>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
int s_DisplayCount = 0;
// The handles of the listed screens, in the platform's order.
std::vector<void*> s_DisplayHandles;
}

extern "C" void KemraStartFrameOnMainDisplay(void*, void*)
{
}

extern "C" void KemraCommitMetalCommandBuffer(void)
{
}

extern "C" void KemraUpdateDisplayList(void)
{
    s_DisplayHandles.clear();
    for (UIScreen* screen : UIScreen::Screens())
    {
        if (KemraIsDisplayAvailable(screen))
            s_DisplayHandles.push_back(screen);
    }
    s_DisplayCount = int(s_DisplayHandles.size());
}

void* KemraGetDisplayListHandle(int index)
{
    return index >= 0 && index < s_DisplayCount ? s_DisplayHandles[size_t(index)] : nullptr;
}

extern "C" int KemraGetDisplayListCount(void)
{
    return s_DisplayCount;
}
