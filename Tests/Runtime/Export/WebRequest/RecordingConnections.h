#pragma once

#include <string>

#include "Classes/Kemra/KemraWWWEntries.h"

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
