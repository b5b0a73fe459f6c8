#pragma once

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The base of every asset class that carries a name.
class NamedObject : public EditorExtension
{
public:
    static constexpr int kClassID = 130;
    static constexpr bool kIsAbstract = true;
    typedef EditorExtension Super;
    static const char* GetClassStringStatic() { return "NamedObject"; }

    explicit NamedObject(MemoryLabel label) : EditorExtension(label) {}
    ~NamedObject() override {}
    int GetClassID() const override { return kClassID; }

    const char* GetName() const override { return m_Name.c_str(); }
    // A different name is copied under the object's own label; an equal one
    // leaves the shared text alone.
    void SetName(const char* name) override;

    // Stored form: "m_Name" ("string"), then alignment. Readers take the text
    // through a temporary and store it under label String.
    DECLARE_OBJECT_SERIALIZE()

private:
    ConstantString m_Name;
};

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    EngineString name(m_Name.c_str() != nullptr ? m_Name.c_str() : "");
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::kIsReading)
        m_Name.assign(name.c_str(), kMemString);
    transfer.Align();
}
