#pragma once

#include <map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"

// A device's render-state objects: one per distinct description, kept for
// the device's life, so that equal descriptions compare as equal pointers.
template<class Description, class State>
using DeviceStateCache = std::map<Description, State*, std::less<Description>,
    stl_allocator<std::pair<const Description, State*>, kMemGfxDevice>>;

// The stored state for `description`, made (holding a copy of it) on first
// use; `fill` completes a new state (its API values) before it is kept.
template<class Description, class State, class Fill>
State* FindOrCreateDeviceState(DeviceStateCache<Description, State>& cache, const Description& description, Fill fill)
{
    auto it = cache.find(description);
    if (it != cache.end())
        return it->second;
    State* state = KEMRA_NEW(State, kMemGfxDevice)();
    state->sourceState = description;
    fill(*state);
    cache.emplace(description, state);
    return state;
}

template<class Description, class State>
State* FindOrCreateDeviceState(DeviceStateCache<Description, State>& cache, const Description& description)
{
    return FindOrCreateDeviceState(cache, description, [](State&) {});
}

template<class Description, class State>
void DeleteDeviceStates(DeviceStateCache<Description, State>& cache)
{
    for (auto& entry : cache)
        KEMRA_DELETE(entry.second, kMemGfxDevice);
    cache.clear();
}
