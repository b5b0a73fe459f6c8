/*
 * Draws a checker texture pixel by pixel through the script-facing API, hands it to a renderer,
 * then casts one ray from the main camera and logs the outcome. All of it runs once, in Start. The
 * two halves are independent: an unset target skips only the material assignment, while a missing
 * camera or a missed ray ends the method with its own message. The definitions at the end register
 * the class with its field and method.
 */
#include "Tests/Runtime/Mono/TextureQuadProbe.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;
using KemraEngine::Color;

void TextureQuadProbe::Start()
{
    constexpr int32_t kSide = 4;
    KemraEngine::Texture2D* texture = KemraEngine::Texture2D::New(kSide, kSide);
    // The elements are Color values stored in place, so the element class named here and the
    // sizeof(Color) used for addressing must describe the same layout.
    Array* colours = ArrayNew(ClassFromFullName("KemraEngine.Color"), kSide * kSide);
    for (int32_t y = 0; y < kSide; ++y)
    {
        for (int32_t x = 0; x < kSide; ++x)
        {
            // The array is row by row: x = 1, y = 2 gives an odd sum, so green goes to index 2 * 4
            // + 1 = 9.
            const Color colour = (x + y) % 2 == 0 ? Color::Make(1.0f, 0.0f, 0.0f) : Color::Make(0.0f, 1.0f, 0.0f);
            *reinterpret_cast<Color*>(ArrayElementAddress(colours, size_t(y * kSide + x), sizeof(Color))) = colour;
        }
    }
    texture->SetPixelsAll(colours);
    texture->set_filterMode(KemraEngine::FilterMode::Point);
    texture->ApplyAll();
    // The static_cast checks nothing at run time; it relies on the field being registered as
    // KemraEngine.Renderer although its C++ type is Object.
    if (KemraEngine::Object::op_Implicit(target))
        static_cast<KemraEngine::Renderer*>(target)->get_material()->set_mainTexture(texture);

    KemraEngine::Camera* camera = KemraEngine::Camera::get_main();
    if (!KemraEngine::Object::op_Implicit(camera))
    {
        KemraEngine::Debug::Log(StringNew("TextureQuad: no main camera"));
        return;
    }
    const KemraEngine::Vector3 origin = static_cast<KemraEngine::Transform*>(camera->get_transform())->get_position();
    KemraEngine::RaycastHit hit{};
    if (!KemraEngine::Physics::Raycast(origin, KemraEngine::Vector3{0.0f, 0.0f, 1.0f}, &hit))
    {
        KemraEngine::Debug::Log(StringNew("TextureQuad: raycast missed"));
        return;
    }
    Array* args = ArrayNew(ClassFromFullName("System.Object"), 2);
    float distance = hit.get_distance();
    ArraySetObject(args, 0, hit.get_collider()->get_name());
    // Format takes an array of objects, so the float has to be boxed before {1:F3} can format it.
    ArraySetObject(args, 1, BoxValue(ClassFromFullName("System.Single"), &distance));
    KemraEngine::Debug::Log(
        KemraEngine::KemraString::Format(StringNew("TextureQuad: raycast hit {0} at {1:F3}"), args));
}

namespace
{
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD_TYPED(TextureQuadProbe, target, "KemraEngine.Renderer", kFieldPublic),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(TextureQuadProbe, Start, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "TextureQuadProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(TextureQuadProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredTextureQuadProbe, kProbe)
}
}
