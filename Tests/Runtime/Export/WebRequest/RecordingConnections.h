#pragma once

#include <string>

#include "Classes/Kemra/KemraWWWEntries.h"
#include "Classes/Net/WWWConnection.h"

// The shell's web entries as a test sees them: one connection at a time,
// never started for real, with what the transport asked of it. The reports
// are the test's to make, through the transport's On* entries.
struct RecordedConnection
{
    void* transport = nullptr;
    std::string method;
    bool hasHeaders = false;
    NSHTTPHeaderFields headers;
    std::string url;
    bool started = false;
    std::string body;
    int mode = -1;
    bool aborted = false;
    // The test's word that the connection ended.
    bool finished = false;
    bool destroyed = false;
};

// Installs the recording entries for its lifetime, then the real connections.
class RecordingConnections
{
public:
    RecordingConnections();
    ~RecordingConnections();
    static RecordedConnection& Last();
};


namespace RecordingConnectionsDetail
{
inline RecordedConnection s_Last;

inline KemraWWWConnection* Create(void* udata, const char* method, const NSHTTPHeaderFields* headers, const char* url)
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

inline RecordedConnection& Of(KemraWWWConnection* connection)
{
    return *reinterpret_cast<RecordedConnection*>(connection);
}

inline void Start(KemraWWWConnection* connection, const void* body, uint32_t length, int blocking)
{
    Of(connection).started = true;
    Of(connection).body.assign(static_cast<const char*>(body != nullptr ? body : ""), body != nullptr ? length : 0);
    Of(connection).mode = blocking;
}

inline int IsDone(KemraWWWConnection* connection)
{
    return Of(connection).aborted || Of(connection).finished ? 1 : 0;
}

inline void Wait(KemraWWWConnection*)
{
}

inline void Abort(KemraWWWConnection* connection)
{
    Of(connection).aborted = true;
}

inline void Destroy(KemraWWWConnection* connection)
{
    Of(connection).destroyed = true;
}

inline const KemraWWWHooks kRecordingHooks = {Create, Start, IsDone, Wait, Abort, Destroy};
}

inline RecordingConnections::RecordingConnections()
{
    KemraSetWWWHooks(&RecordingConnectionsDetail::kRecordingHooks);
}

inline RecordingConnections::~RecordingConnections()
{
    InstallWWWConnections();
}

inline RecordedConnection& RecordingConnections::Last()
{
    return RecordingConnectionsDetail::s_Last;
}
