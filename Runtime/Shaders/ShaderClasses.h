#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/TextAsset.h"

namespace Tesslar
{
struct IntShader;
// Sets the global shader LOD limit to the largest int, once per process.
void InitializeGlobalMaximumLOD();
}

namespace GrabPass
{
// Forgets the grab-pass textures of the frame; none exist yet.
void ResetGlobals();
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
    // The default (error) shader; null while the player has no built-in shaders.
    static Shader* GetDefault();

private:
    Tesslar::IntShader* m_ParsedForm = nullptr;
};

typedef ObjectPlaceholder<94, GlobalGameManager, "ScriptMapper"> ScriptMapper;
