#include "Runtime/iOS/KemraWWWCallbacks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(KemraWWWTransportHooks)

extern "C" void KemraWWWReceivedResponse(void* udata, int status, uint32_t expectedLength, const char* responseHeader)
{
    if (s_Hooks.Get().receivedResponse != nullptr)
        s_Hooks.Get().receivedResponse(udata, status, expectedLength, responseHeader);
}

extern "C" void KemraWWWSetError(void* udata, int code, const char* text)
{
    if (s_Hooks.Get().setError != nullptr)
        s_Hooks.Get().setError(udata, code, text);
}

extern "C" void KemraWWWReceivedData(void* udata, const void* bytes, uint32_t length, uint32_t expectedLength)
{
    if (s_Hooks.Get().receivedData != nullptr)
        s_Hooks.Get().receivedData(udata, bytes, length, expectedLength);
}

extern "C" void KemraWWWSentData(void* udata, uint32_t totalSent, uint32_t totalExpected)
{
    if (s_Hooks.Get().sentData != nullptr)
        s_Hooks.Get().sentData(udata, totalSent, totalExpected);
}

extern "C" void KemraWWWFinished(void* udata)
{
    if (s_Hooks.Get().finished != nullptr)
        s_Hooks.Get().finished(udata);
}
