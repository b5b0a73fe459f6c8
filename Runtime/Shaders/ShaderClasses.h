#pragma once

#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

namespace Tesslar
{
struct IntShader;
}

// A shader asset: its parsed form, or null while it has none. Borrows the
// parsed shader.
class Shader : public ObjectPlaceholder<48, TextAsset, "Shader">
{
public:
    explicit Shader(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Shader() override {}

    Tesslar::IntShader* GetParsedForm() const { return m_ParsedForm; }
    void SetParsedForm(Tesslar::IntShader* parsed) { m_ParsedForm = parsed; }
    // Subshaders above this LOD are not used. INT_MAX until set.
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

private:
    Tesslar::IntShader* m_ParsedForm = nullptr;
};

typedef ObjectPlaceholder<94, GlobalGameManager, "ScriptMapper"> ScriptMapper;
