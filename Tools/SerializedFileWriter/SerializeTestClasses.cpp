#include "Tools/SerializedFileWriter/SerializeTestClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"

bool SerializeTestObject::s_WithExtraField = false;
bool SerializeTestObject::s_WithScriptField = false;
bool SerializeTestObject::s_DereferenceWhileReading = false;
Object* SerializeTestObject::s_DereferencedWhileReading = nullptr;

SerializeTestObject::SerializeTestObject(MemoryLabel label)
    : Object(label), m_Value(0), m_Scale(1.0f), m_AwakeCount(0), m_AwakeThreadedCount(0), m_LastAwakeMode(-1), m_ResetCount(0), m_Extra(0)
{
}

void SerializeTestObject::Reset()
{
    m_Value = -1;
    m_Extra = 77;
    m_Scale = 1.0f;
    m_Text.clear();
    m_Numbers.clear();
    m_Reference = PPtr<Object>();
    ++m_ResetCount;
}

void SerializeTestObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    ++m_AwakeCount;
    m_LastAwakeMode = mode;
}

template<class TransferFunction>
void SerializeTestObject::Transfer(TransferFunction& transfer)
{
    if (s_WithScriptField)
        transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Value, "m_Value");
    if (s_WithExtraField)
        transfer.Transfer(m_Extra, "m_Extra");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Reference, "m_Reference");
    if constexpr (TransferFunction::kIsReading)
    {
        if (s_DereferenceWhileReading)
            s_DereferencedWhileReading = m_Reference.Dereference();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(SerializeTestObject)

namespace
{
void Nothing() {}
}

void RegisterSerializeTestClasses()
{
    RegisterClassCallbacks(SerializeTestObject::kClassID, &RegisterObjectClass<SerializeTestObject>, Nothing, Nothing, Nothing);
}
