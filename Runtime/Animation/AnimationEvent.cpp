#include "Runtime/Animation/AnimationEvent.h"

#include <algorithm>

void SortEventsByTime(AnimationEvents& events)
{
    std::stable_sort(events.begin(), events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}
