#pragma once

#include <cstddef>

// The web requests in flight, polled once per frame from the player loop.
// Requests join when the web-request layer starts them; none exist yet, so
// the frame's update walks an empty set.
// Thread safety: main thread only.

// Advances every live request by one frame.
void UpdateLiveWWWRequests();
size_t GetLiveWWWRequestCount();
