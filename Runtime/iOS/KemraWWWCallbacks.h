#pragma once

#include <cstdint>

// The engine's side of a shell web connection: what the connection reports
// about one request, each time with the engine's transport record first,
// from the connection's own thread (never two at once for one record). The
// reports reach the engine's web-request transport (WebRequestTransport),
// unless a hook installed here takes them instead.
// Thread safety: any thread; the hooks are installed before the first
// connection starts.

#ifdef __cplusplus
extern "C" {
#endif

// A response head: status, expected body length (0 unknown) and the head as
// text (null when the response was not HTTP).
void KemraWWWReceivedResponse(void* udata, int status, uint32_t expectedLength, const char* responseHeader);
void KemraWWWSetError(void* udata, int code, const char* text);
void KemraWWWReceivedData(void* udata, const void* bytes, uint32_t length, uint32_t expectedLength);
void KemraWWWSentData(void* udata, uint32_t totalSent, uint32_t totalExpected);
void KemraWWWFinished(void* udata);

typedef struct KemraWWWTransportHooks
{
    void (*receivedResponse)(void* udata, int status, uint32_t expectedLength, const char* responseHeader);
    void (*setError)(void* udata, int code, const char* text);
    void (*receivedData)(void* udata, const void* bytes, uint32_t length, uint32_t expectedLength);
    void (*sentData)(void* udata, uint32_t totalSent, uint32_t totalExpected);
    void (*finished)(void* udata);
} KemraWWWTransportHooks;

#ifdef __cplusplus
}
#endif

void SetKemraWWWTransportHooks(const KemraWWWTransportHooks* hooks);
const KemraWWWTransportHooks& GetKemraWWWTransportHooks();
