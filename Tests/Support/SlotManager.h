#pragma once

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"

// A manager of class T in its slot for the length of a test, the slot's
// earlier occupant put back afterwards.
template<class T>
class SlotManager
{
public:
    explicit SlotManager(int slot) : m_Slot(slot), m_Previous(GetManagerFromContext(slot))
    {
        m_Manager = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(slot, m_Manager);
    }
    ~SlotManager()
    {
        SetManagerInContext(m_Slot, m_Previous);
        DeleteObject(m_Manager);
    }
    T& operator*() { return *m_Manager; }
    T* operator->() { return m_Manager; }

private:
    int m_Slot;
    ::Object* m_Previous;
    T* m_Manager = nullptr;
};
