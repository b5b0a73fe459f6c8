/*
 * Publishes the installed system through one atomic pointer, so a reader sees everything its
 * installer wrote beforehand.
 */
#include "Runtime/Graphics/SubstanceSystem.h"

namespace
{
std::atomic<SubstanceSystem*> s_SubstanceSystem{nullptr};
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem.load(std::memory_order_acquire);
}

void SetSubstanceSystem(SubstanceSystem* system)
{
    s_SubstanceSystem.store(system, std::memory_order_release);
}
