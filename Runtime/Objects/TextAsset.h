#pragma once

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/NamedObject.h"

// An asset holding a block of bytes (usually text; zero bytes allowed) and
// the path name it came from. Script assets and shaders derive from it to
// keep their source text, which is why the setters are virtual.
//
// Thread safety: created and read on the loading thread, used on the main
// thread afterwards.
class TextAsset : public NamedObject
{
public:
    static constexpr int kClassID = 49;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "TextAsset"; }

    explicit TextAsset(MemoryLabel label);
    ~TextAsset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override { (void)mode; }
    int GetClassID() const override { return kClassID; }

    // Stored form: the name, "m_Script" (meta 0x4000001), "m_PathName"
    // (meta 1), each a string followed by alignment.
    DECLARE_OBJECT_SERIALIZE()

    // Replaces the bytes; answers true.
    virtual bool AssignScript(const EngineString& bytes);
    // Stores the bytes; a shader re-parses itself afterwards.
    virtual bool SetScript(const EngineString& bytes) { return AssignScript(bytes); }
    // The text that names this asset's class: empty for a plain text asset,
    // the class name for a script asset. Borrowed; lives as long as the asset
    // (the shared empty string lives to process exit).
    virtual const EngineString& GetClassNameString() const;

    // Assignment that a subclass's SetScript uses without re-entering itself.
    void SetScriptText(const EngineString& bytes) { m_Script = bytes; }
    const EngineString& GetScript() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& path) { m_PathName = path; }

private:
    EngineString m_PathName;
    EngineString m_Script;
};
