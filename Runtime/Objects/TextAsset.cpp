#include "Runtime/Objects/TextAsset.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// The stored strings of a text asset mark their "Array" node hidden (meta 1),
// which the plain string traits do not; only the type-tree generator uses it.
struct HiddenArrayString
{
    EngineString& text;
};
}

template<>
struct SerializeTraits<HiddenArrayString> : SerializeTraits<EngineString>
{
    typedef HiddenArrayString value_type;
    template<class TransferFunction>
    static void Transfer(HiddenArrayString& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.text, kHideInEditorMask);
        transfer.Align();
    }
};

namespace
{
constexpr TransferMetaFlags kScriptBytesMetaFlags = 0x4000001;

const EngineString& SharedEmptyClassName()
{
    // Created on first use, destroyed at process exit.
    static const EngineString empty;
    return empty;
}
}

TextAsset::TextAsset(MemoryLabel label) : NamedObject(label)
{
}

TextAsset::~TextAsset()
{
}

bool TextAsset::AssignScript(const EngineString& bytes)
{
    m_Script = bytes;
    return true;
}

const EngineString& TextAsset::GetClassNameString() const
{
    return SharedEmptyClassName();
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsTypeTreeGenerator)
    {
        HiddenArrayString script{m_Script};
        transfer.TransferWithTypeString(script, "m_Script", "string", kScriptBytesMetaFlags);
        HiddenArrayString path{m_PathName};
        transfer.TransferWithTypeString(path, "m_PathName", "string", kHideInEditorMask);
    }
    else
    {
        // Readers see the plain string, so a stored conversion gets the type it expects.
        transfer.Transfer(m_Script, "m_Script", kScriptBytesMetaFlags);
        transfer.Transfer(m_PathName, "m_PathName", kHideInEditorMask);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
// Script assets and shaders transfer these fields first.
INSTANTIATE_TEMPLATE_TRANSFER(TextAsset)
