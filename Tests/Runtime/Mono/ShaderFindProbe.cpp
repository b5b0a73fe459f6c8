/*
 * Looks up a shader by name, puts it in a new material and hands that to the target renderer,
 * logging which way it went. The tables at the end describe the struct's fields and its Start to
 * the script runtime, so they must change together with the struct.
 */
#include "Tests/Runtime/Mono/ShaderFindProbe.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
void ShaderFindProbe::Start()
{
    KemraEngine::Shader* shader = KemraEngine::Shader::Find(covane::StringNew("Unlit/Color"));
    if (!KemraEngine::Object::op_Implicit(shader))
    {
        KemraEngine::Debug::Log(covane::StringNew("ShaderFindProbe: Unlit/Color not found"));
        return;
    }
    KemraEngine::Material* material = KemraEngine::Material::New(shader);
    // Half green is 127.5 of 255, which the picture shows as 128.
    material->SetColor(covane::StringNew("_Color"), KemraEngine::Color::Make(0.0f, 0.5f, 1.0f, 1.0f));
    // Without a target the found line is still logged: the log vouches for the lookup, the picture
    // for the material.
    if (KemraEngine::Object::op_Implicit(target))
        static_cast<KemraEngine::Renderer*>(target)->set_sharedMaterial(material);
    KemraEngine::Debug::Log(covane::StringNew("ShaderFindProbe: found Unlit/Color"));
}

namespace
{
using namespace covane;

// The struct holds target as a plain Object; the Renderer type named here is what the cast in
// Start relies on.
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD_TYPED(ShaderFindProbe, target, "KemraEngine.Renderer", kFieldPublic),
    COVANE_FIELD_TYPED(ShaderFindProbe, packed, "KemraEngine.Object", kFieldPublic),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(ShaderFindProbe, Start, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "ShaderFindProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(ShaderFindProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredShaderFindProbe, kProbe)
}
}
