#pragma once

#include <cstdint>

#include "Platform/Foundation/NSURLRequest.h"

// The shell's web connections as the engine's web-request transport calls
// them: create one per request, start it, poll, wait, abort and destroy it.
// The connections themselves live above this interface; the application
// installs them at launch (KemraSetWWWHooks). Without them a create answers
// null and the other entries do nothing (a null connection is done).
// Thread safety: the engine's thread; the hooks are installed before the
// engine starts.

typedef struct KemraWWWConnection KemraWWWConnection;

typedef struct KemraWWWHooks
{
    KemraWWWConnection* (*create)(void* udata, const char* method, const NSHTTPHeaderFields* headers, const char* url);
    void (*start)(KemraWWWConnection* connection, const void* body, uint32_t length, int blocking);
    int (*isDone)(KemraWWWConnection* connection);
    void (*wait)(KemraWWWConnection* connection);
    void (*abort)(KemraWWWConnection* connection);
    void (*destroy)(KemraWWWConnection* connection);
} KemraWWWHooks;

extern "C" {
void KemraSetWWWHooks(const KemraWWWHooks* hooks);

// The caller holds one reference to the answer, given up by the destroy.
KemraWWWConnection* KemraCreateWWWConnection(void* udata, const char* method, const NSHTTPHeaderFields* headers,
    const char* url);
void KemraStartWWWConnection(KemraWWWConnection* connection, const void* body, uint32_t length, int blocking);
int KemraWWWConnectionIsDone(KemraWWWConnection* connection);
void KemraWaitForWWWConnection(KemraWWWConnection* connection);
// After it returns no report of the connection reaches the engine.
void KemraAbortWWWConnection(KemraWWWConnection* connection);
void KemraDestroyWWWConnection(KemraWWWConnection* connection);
}
