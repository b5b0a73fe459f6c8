#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Classes that tests, fixtures, fuzz seeds and benchmarks write and read:
// a few fields of the common kinds (numbers, a string, an array, a reference).
// Their IDs are kept free in the engine's class list for this use.
class SerializedFileTestObject : public Object
{
public:
    static constexpr int kClassID = 310;
    static constexpr bool kIsAbstract = false;
    typedef Object Super;
    static const char* GetClassStringStatic() { return "SerializedFileTestObject"; }
    DECLARE_OBJECT_SERIALIZE()

    explicit SerializedFileTestObject(MemoryLabel label);
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override
    {
        ++m_AwakeThreadedCount;
        if (s_OnAwakeThreaded != nullptr)
            s_OnAwakeThreaded(*this);
    }

    int32_t m_Value;
    float m_Scale;
    EngineString m_Text;
    std::vector<int32_t> m_Numbers;
    PPtr<Object> m_Reference;

    // Not stored: what the loader did to the object.
    int m_AwakeCount;
    int m_AwakeThreadedCount;
    int m_LastAwakeMode;
    int m_ResetCount;
    // Set to give the running class one more field ("m_Extra" after
    // m_Value), so stored files differ from it and go through the type-tree reader.
    static bool s_WithExtraField;
    int32_t m_Extra;
    // Set to store a script reference "m_Script" first, as script components do.
    static bool s_WithScriptField;
    PPtr<Object> m_Script;
    // Set to dereference m_Reference from inside the read (a recursive load).
    static bool s_DereferenceWhileReading;
    // Called after each read (on the reading thread) and each AwakeFromLoad
    // when set: tests that watch a load from the inside.
    static inline void (*s_OnAwakeThreaded)(SerializedFileTestObject& object) = nullptr;
    static inline void (*s_OnAwake)(SerializedFileTestObject& object) = nullptr;
    static Object* s_DereferencedWhileReading;
};

// Registers the class; call before InitializeAllClasses.
void RegisterSerializeTestClasses();
