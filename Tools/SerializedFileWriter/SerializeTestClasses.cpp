/*
 * Implements a small object whose stored fields vary with static flags and which counts the
 * loader's calls on it. One Transfer lists the fields for reading and writing alike, so the order
 * of its lines is the stored order. The flags are shared by all instances and stay set until
 * changed, so code that sets one must put it back.
 */
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

bool SerializedFileTestObject::s_WithExtraField = false;
bool SerializedFileTestObject::s_WithScriptField = false;
bool SerializedFileTestObject::s_DereferenceWhileReading = false;
Object* SerializedFileTestObject::s_DereferencedWhileReading = nullptr;

SerializedFileTestObject::SerializedFileTestObject(MemoryLabel label)
    : Object(label), m_Value(0), m_Scale(1.0f), m_AwakeCount(0), m_AwakeThreadedCount(0), m_LastAwakeMode(-1), m_ResetCount(0), m_Extra(0)
{
}

void SerializedFileTestObject::Reset()
{
    // These values differ from the constructor's zeros, so a field that a load leaves untouched
    // shows whether Reset ran.
    m_Value = -1;
    m_Extra = 77;
    m_Scale = 1.0f;
    m_Text.clear();
    m_Numbers.clear();
    m_Reference = PPtr<Object>();
    ++m_ResetCount;
}

void SerializedFileTestObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    ++m_AwakeCount;
    m_LastAwakeMode = mode;
    if (s_OnAwake != nullptr)
        s_OnAwake(*this);
}

template<class TransferFunction>
void SerializedFileTestObject::Transfer(TransferFunction& transfer)
{
    if (s_WithScriptField)
        transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Value, "m_Value");
    if (s_WithExtraField)
        transfer.Transfer(m_Extra, "m_Extra");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Text, "m_Text");
    // The text can have any length; aligning here puts the array that follows back on a boundary.
    transfer.Align();
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Reference, "m_Reference");
    if constexpr (TransferFunction::kIsReading)
    {
        // This must follow the transfer of m_Reference, or the old reference would be followed.
        if (s_DereferenceWhileReading)
            s_DereferencedWhileReading = m_Reference.Dereference();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SerializedFileTestObject)

namespace
{
void Nothing() {}
}

void RegisterSerializeTestClasses()
{
    RegisterClassCallbacks(SerializedFileTestObject::kClassID, &RegisterObjectClass<SerializedFileTestObject>, Nothing, Nothing, Nothing);
}
