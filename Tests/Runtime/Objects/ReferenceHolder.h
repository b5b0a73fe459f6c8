#pragma once

#include <vector>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

// A registered component whose stored fields are references and a number:
// what cloning must copy and remap. Transfer defined in CloneObjectTests.cpp;
// registered by the scene program's start-up.
class ReferenceHolder : public Component
{
public:
    static constexpr int kClassID = 326;
    static constexpr bool kIsAbstract = false;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "ReferenceHolder"; }

    explicit ReferenceHolder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    PPtr<Object> m_First;
    PPtr<Object> m_Second;
    PPtr<Object> m_Third;
    std::vector<PPtr<Object>> m_List;
    int32_t m_Value = 0;
};
