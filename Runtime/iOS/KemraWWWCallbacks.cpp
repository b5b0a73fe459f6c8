/*
 * Passes each report of a web connection to one receiver: the installed hook for that kind of
 * report, else the transport's own handler. The choice is made per report and per slot, so a table
 * with only some slots filled diverts just those reports and the rest still reach the transport.
 */
#include "Runtime/iOS/KemraWWWCallbacks.h"

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Export/WebRequest/WebRequestTransport.h"

KEMRA_DEFINE_HOOKS(KemraWWWTransportHooks)

// Without hooks the reports go to the engine's web-request transport, whose
// record each connection was created with.

extern "C" void KemraWWWReceivedResponse(void* udata, int status, uint32_t expectedLength, const char* responseHeader)
{
    // The slot is read once into a local, so the null test and the call use the same pointer.
    auto hook = s_Hooks.Get().receivedResponse;
    (hook != nullptr ? hook : WebRequestTransport::OnReceivedResponse)(udata, status, expectedLength, responseHeader);
}

extern "C" void KemraWWWSetError(void* udata, int code, const char* text)
{
    auto hook = s_Hooks.Get().setError;
    (hook != nullptr ? hook : WebRequestTransport::OnSetError)(udata, code, text);
}

extern "C" void KemraWWWReceivedData(void* udata, const void* bytes, uint32_t length, uint32_t expectedLength)
{
    auto hook = s_Hooks.Get().receivedData;
    (hook != nullptr ? hook : WebRequestTransport::OnReceivedData)(udata, bytes, length, expectedLength);
}

extern "C" void KemraWWWSentData(void* udata, uint32_t totalSent, uint32_t totalExpected)
{
    auto hook = s_Hooks.Get().sentData;
    (hook != nullptr ? hook : WebRequestTransport::OnSentData)(udata, totalSent, totalExpected);
}

extern "C" void KemraWWWFinished(void* udata)
{
    auto hook = s_Hooks.Get().finished;
    (hook != nullptr ? hook : WebRequestTransport::OnFinished)(udata);
}
