/*
 * Updating does nothing here, and the count is 0.
 */
#include "Runtime/iOS/LiveWWWRequests.h"

void UpdateLiveWWWRequests()
{
}

size_t GetLiveWWWRequestCount()
{
    return 0;
}
