/*
 * Counts references and live objects atomically, so that the Release which takes an object's count
 * from one to zero deletes it.
 */
#include "Platform/UIKit/UIObject.h"

namespace
{
std::atomic<int> s_LiveCount{0};
}

UIObject::UIObject()
{
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
}

UIObject::~UIObject()
{
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

void UIObject::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int UIObject::GetLiveCount()
{
    return s_LiveCount.load(std::memory_order_relaxed);
}
