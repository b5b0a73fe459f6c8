#include "Runtime/iOS/MainDisplayEntries.h"

#include <vector>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"

namespace
{
int s_DisplayCount = 0;
// The handles of the listed screens, in the platform's order.
std::vector<void*> s_DisplayHandles;
}

extern "C" void KemraStartFrameOnMainDisplay(void* colorBuffer, void* depthBuffer)
{
    RenderSurfaceBase* color = static_cast<RenderSurfaceBase*>(colorBuffer);
    RenderSurfaceBase* depth = static_cast<RenderSurfaceBase*>(depthBuffer);
    if (KemraSelectedRenderingAPI() != kKemraRenderingAPIMetal && color != nullptr && IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        // Since the last frame the shell built, resolved, blitted and
        // presented in this context behind the device's back: its picture of
        // the GL state is stale.
        device.InvalidateState();
        MakeDisplayBackBuffer(color, depth);
        KemraSetRenderTargetGLES(color, depth, static_cast<DisplayRenderSurface*>(color)->framebuffer);
    }
    else if (KemraSelectedRenderingAPI() == kKemraRenderingAPIMetal && IsMetalDeviceCurrent())
        BeginMetalFrame(GetMetalViewOfSurface(color), GetMetalViewOfSurface(depth));
    KemraStartFrameRendering();
}

extern "C" void KemraCommitMetalCommandBuffer(void)
{
    if (KemraSelectedRenderingAPI() != kKemraRenderingAPIMetal || !IsMetalDeviceCurrent())
        return;
    if (MTLCommandBuffer* buffer = EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}

namespace
{
// Hands the screens' handles, in the platform's order, to the script side's
// display list at once.
void RecreateScriptDisplayList()
{
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    // A script side that only declares the method keeps no list yet.
    if (common == nullptr || !ScriptingMethodHasBody(common->recreateDisplayList))
        return;
    ScriptingArrayPtr handles = ScriptingNewArray(
        ScriptingClassFromName(ScriptingGetCorlib(), "System", "IntPtr"), s_DisplayCount);
    for (int i = 0; i < s_DisplayCount; ++i)
        *static_cast<void**>(ScriptingArrayElementAddressPtr(handles, i)) = s_DisplayHandles[size_t(i)];
    ScriptingInvocation invocation(common->recreateDisplayList);
    invocation.arguments.AddArray(handles);
    // A script side that takes no list is still told the displays changed.
    invocation.AdjustArgumentsToMethod();
    invocation.InvokeIgnoringException();
}
}

extern "C" void KemraUpdateDisplayList(void)
{
    QueueDisplaysUpdatedEvent();
    s_DisplayHandles.clear();
    for (UIScreen* screen : UIScreen::Screens())
    {
        if (KemraIsDisplayAvailable(screen))
            s_DisplayHandles.push_back(screen);
    }
    s_DisplayCount = int(s_DisplayHandles.size());
    RecreateScriptDisplayList();
}

void* KemraGetDisplayListHandle(int index)
{
    return index >= 0 && index < s_DisplayCount ? s_DisplayHandles[size_t(index)] : nullptr;
}

extern "C" int KemraGetDisplayListCount(void)
{
    return s_DisplayCount;
}
