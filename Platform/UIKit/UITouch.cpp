#include "Platform/UIKit/UITouch.h"

bool UITouchSet::Add(UITouch* touch)
{
    if (touch == nullptr || Contains(touch))
        return true;
    if (m_Count == kCapacity)
        return false;
    touch->Retain();
    m_Touches[m_Count++] = touch;
    return true;
}

void UITouchSet::Remove(UITouch* touch)
{
    for (size_t i = 0; i < m_Count; ++i)
    {
        if (m_Touches[i] != touch)
            continue;
        for (size_t j = i + 1; j < m_Count; ++j)
            m_Touches[j - 1] = m_Touches[j];
        --m_Count;
        touch->Release();
        return;
    }
}

bool UITouchSet::Contains(const UITouch* touch) const
{
    for (size_t i = 0; i < m_Count; ++i)
    {
        if (m_Touches[i] == touch)
            return true;
    }
    return false;
}

void UITouchSet::Clear()
{
    for (size_t i = 0; i < m_Count; ++i)
        m_Touches[i]->Release();
    m_Count = 0;
}
