/*
 * Forwards the engine's web-request calls to a replaceable table of function pointers. Each
 * connection entry fetches its function through Hook at the moment of the call, so a table with
 * some members null still serves the rest. A missing function, or a null connection where one is
 * passed, makes the call do nothing; a create then answers null and the done query answers 1.
 */
#include "Classes/Kemra/KemraWWWEntries.h"

#include <atomic>

namespace
{
std::atomic<const KemraWWWHooks*> s_Hooks{nullptr};

template<class Member>
Member Hook(Member KemraWWWHooks::*member)
{
    const KemraWWWHooks* hooks = s_Hooks.load();
    return hooks != nullptr ? hooks->*member : nullptr;
}
}

extern "C" void KemraSetWWWHooks(const KemraWWWHooks* hooks)
{
    // Only the pointer is kept, so the table must stay valid until another is stored.
    s_Hooks.store(hooks);
}

extern "C" KemraWWWConnection* KemraCreateWWWConnection(void* udata, const char* method,
    const NSHTTPHeaderFields* headers, const char* url)
{
    auto create = Hook(&KemraWWWHooks::create);
    return create != nullptr ? create(udata, method, headers, url) : nullptr;
}

extern "C" void KemraStartWWWConnection(KemraWWWConnection* connection, const void* body, uint32_t length,
    int blocking)
{
    auto start = Hook(&KemraWWWHooks::start);
    if (connection != nullptr && start != nullptr)
        start(connection, body, length, blocking);
}

extern "C" int KemraWWWConnectionIsDone(KemraWWWConnection* connection)
{
    auto isDone = Hook(&KemraWWWHooks::isDone);
    // Done is the answer without a connection, so a loop polling after a failed create ends.
    return connection == nullptr || isDone == nullptr ? 1 : isDone(connection);
}

extern "C" void KemraWaitForWWWConnection(KemraWWWConnection* connection)
{
    auto wait = Hook(&KemraWWWHooks::wait);
    if (connection != nullptr && wait != nullptr)
        wait(connection);
}

extern "C" void KemraAbortWWWConnection(KemraWWWConnection* connection)
{
    auto abort = Hook(&KemraWWWHooks::abort);
    if (connection != nullptr && abort != nullptr)
        abort(connection);
}

extern "C" void KemraDestroyWWWConnection(KemraWWWConnection* connection)
{
    auto destroy = Hook(&KemraWWWHooks::destroy);
    if (connection != nullptr && destroy != nullptr)
        destroy(connection);
}
