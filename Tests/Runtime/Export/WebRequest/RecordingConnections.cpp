/*
 * Replaces the web connection hooks with ones that only write down what they were asked to do.
 * Create resets the single static record and returns its address as the connection, and the later
 * hooks cast that pointer back through Of. A new connection therefore overwrites the record of the
 * one before it. Constructing RecordingConnections installs these hooks, and destroying it puts
 * the real ones back.
 */
#include "RecordingConnections.h"

#include "Classes/Net/WWWConnection.h"

namespace
{
RecordedConnection s_Last;

KemraWWWConnection* Create(void* udata, const char* method, const NSHTTPHeaderFields* headers, const char* url)
{
    s_Last = RecordedConnection();
    s_Last.transport = udata;
    s_Last.method = method;
    s_Last.hasHeaders = headers != nullptr;
    if (headers != nullptr)
        s_Last.headers = *headers;
    s_Last.url = url;
    return reinterpret_cast<KemraWWWConnection*>(&s_Last);
}

RecordedConnection& Of(KemraWWWConnection* connection)
{
    return *reinterpret_cast<RecordedConnection*>(connection);
}

void Start(KemraWWWConnection* connection, const void* body, uint32_t length, int blocking)
{
    Of(connection).started = true;
    // A null body is recorded as empty whatever length came with it, so the null pointer is never
    // read.
    Of(connection).body.assign(static_cast<const char*>(body != nullptr ? body : ""), body != nullptr ? length : 0);
    Of(connection).mode = blocking;
}

int IsDone(KemraWWWConnection* connection)
{
    return Of(connection).aborted ? 1 : 0;
}

void Wait(KemraWWWConnection*)
{
}

void Abort(KemraWWWConnection* connection)
{
    Of(connection).aborted = true;
}

void Destroy(KemraWWWConnection* connection)
{
    Of(connection).destroyed = true;
}

const KemraWWWHooks kRecordingHooks = {Create, Start, IsDone, Wait, Abort, Destroy};
}

RecordingConnections::RecordingConnections()
{
    KemraSetWWWHooks(&kRecordingHooks);
}

RecordingConnections::~RecordingConnections()
{
    InstallWWWConnections();
}

RecordedConnection& RecordingConnections::Last()
{
    return s_Last;
}
