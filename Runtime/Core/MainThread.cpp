#include "Runtime/Core/MainThread.h"

#include <sys/types.h>
#include <unistd.h>

// The main thread is the one whose thread ID is the process ID.
bool CurrentThreadIsMainThread()
{
    return gettid() == getpid();
}
