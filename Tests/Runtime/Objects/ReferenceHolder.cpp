// The test component with reference fields that SceneStartup registers; every
// program built on SceneTestSupport.h links its transfers.
#include "Runtime/Serialize/TransferFunctions.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"

template<class TransferFunction>
void ReferenceHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_First, "m_First");
    transfer.Transfer(m_Second, "m_Second");
    transfer.Transfer(m_Third, "m_Third");
    transfer.Transfer(m_List, "m_List");
    transfer.Transfer(m_Value, "m_Value");
}

IMPLEMENT_OBJECT_SERIALIZE(ReferenceHolder)
