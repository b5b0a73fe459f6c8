#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

// The immediate-mode GUI's per-behaviour state: what a behaviour's OnGUI
// keeps between events. The behaviour creates it on its first GUI event and
// owns it; only the GUI module reads and writes its contents. Until that
// module arrives it holds one growable array of the GUI's control records.
//
// Thread safety: main thread only.
class GUIState
{
public:
    GUIState() : m_Controls(kMemDynamicArray) {}

    dynamic_array<uint32_t>& GetControls() { return m_Controls; }

private:
    dynamic_array<uint32_t> m_Controls;
};
