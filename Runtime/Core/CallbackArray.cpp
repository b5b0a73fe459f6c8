#include "Runtime/Core/CallbackArray.h"

#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Mutex.h"

void ReportCallbackRegistrationFailure()
{
    LogError("Callback registration failed. Increase kMaxCallback.");
}

Mutex& GetCallbackArrayWriteMutex()
{
    // Placement into static storage: never destroyed, so an unregistration
    // from a static destructor still finds a live lock.
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Mutex = new (s_Storage) Mutex();
    return *s_Mutex;
}

void LockCallbackArrayWriters()
{
    GetCallbackArrayWriteMutex().Lock();
}

void UnlockCallbackArrayWriters()
{
    GetCallbackArrayWriteMutex().Unlock();
}
