/*
 * Creates a texture, fills it, encodes it and saves the result, all within Start. Each step needs
 * the one before it, and a failure in encoding or writing logs its reason and returns. The "wrote"
 * line therefore appears only once the whole file has been written and closed.
 */
#include "Tests/Runtime/Mono/TexturePngProbe.h"

#include <cstdio>
#include <string>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

namespace
{
constexpr int32_t kFormatRGBA32 = 4;

void Log(const std::string& text)
{
    KemraEngine::Debug::Log(StringNew(("TexturePngProbe: " + text).c_str()));
}
}

void TexturePngProbe::Start()
{
    auto* texture = static_cast<KemraEngine::Texture2D*>(NewObject(ClassFromFullName("KemraEngine.Texture2D")));
    // NewObject gives only the script object; this call sets up the texture behind it. The
    // function type must agree with the key by hand, with the enum passed as a 32-bit integer.
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::Internal_Create(KemraEngine.Texture2D,System.Int32,System.Int32,"
                 "KemraEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, void*))(
        texture, kSide, kSide, kFormatRGBA32, false, false, nullptr);

    Array* colours = ArrayNew(ClassFromFullName("KemraEngine.Color"), kSide * kSide);
    // Colours are stored row by row: pixel (1, 2) goes to index 2 * 4 + 1 = 9, and its red is 17 +
    // 120 + 5 = 142, stored as 142 / 255.
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            *reinterpret_cast<KemraEngine::Color*>(ArrayElementAddress(colours, size_t(y * kSide + x),
                sizeof(KemraEngine::Color))) = KemraEngine::Color::Make(PixelValue(x, y, 0) / 255.0f,
                PixelValue(x, y, 1) / 255.0f, PixelValue(x, y, 2) / 255.0f, PixelValue(x, y, 3) / 255.0f);
        }
    }
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,"
                    "KemraEngine.Color[],System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t))(texture, 0, 0, kSide, kSide, colours, 0);

    // The key lists no parameters, yet the texture is passed: an instance method takes its object
    // as the first argument.
    Array* bytes = KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::EncodeToPNG()",
        ScriptingArrayPtr(ScriptingObjectPtr))(texture);
    if (bytes == nullptr)
    {
        Log("EncodeToPNG returned null");
        return;
    }
    const size_t length = ArrayLength(bytes);
    const std::string path =
        StringToUTF8(KemraEngine::Application::get_persistentDataPath()) + "/" + std::string(kFileName);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        Log("cannot write " + path);
        return;
    }
    // With an element size of 1 the result counts bytes and can be compared with length.
    const size_t written = std::fwrite(ArrayElements(bytes), 1, length, file);
    // Closing flushes buffered data, so a write error may show only here. It comes before the
    // check so that a short write also closes the file.
    const bool closed = std::fclose(file) == 0;
    if (written != length || !closed)
    {
        Log("short write to " + path);
        return;
    }
    Log("wrote " + std::to_string(length) + " bytes");
}

namespace
{
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(TexturePngProbe, Start, kMethodPrivate),
};
// The probe has no fields for the runtime to know, so only methods are attached.
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "TexturePngProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(TexturePngProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredTexturePngProbe, kProbe)
}
}
