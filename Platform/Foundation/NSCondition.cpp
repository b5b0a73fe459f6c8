#include "Platform/Foundation/NSCondition.h"

void NSCondition::Wait()
{
    // The caller holds m_Mutex: adopt it for the wait and give it back held.
    std::unique_lock<std::mutex> held(m_Mutex, std::adopt_lock);
    m_Signal.wait(held);
    held.release();
}
