/*
 * Gives scripts their texture classes by passing each operation on to an engine function named by
 * its script signature. Small structs such as colours, rectangles and vectors cross by address,
 * enums as 32-bit integers, and the shorter overloads fill in defaults before reaching the full
 * form. Sizes can be overridden by a script class, so the whole-level pixel methods ask for them
 * through a virtual lookup rather than calling the base getter directly. The tables at the end
 * publish the methods under their script names, and that lookup depends on those names and flags.
 * A texture object must be constructed before use, since construction is what creates its engine
 * side.
 */
#include "ScriptAPI/rendering/Textures.h"

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/TextAsset.h"

namespace KemraEngine
{
using namespace covane;

// The wrappers below reinterpret pointers to these structs as pointers to the engine's types, so a
// size mismatch would let the engine read or write past a local. Only sizes are compared here; the
// order of the fields has to be kept equal by hand.
static_assert(sizeof(Rect) == 16 && sizeof(Color) == 16 && sizeof(Vector2) == sizeof(Vector2f),
    "the script value types are the engine's own layouts");

namespace
{
// The script class's override of the texture's size property.
int32_t OverriddenSize(Texture* texture, const char* property)
{
    // Looked up on the first call and then kept, so the class must already be registered when a
    // size is first asked for.
    static Class* base = ClassFromFullName(Texture::kScriptTypeName);
    const Method* declared = ClassGetMethod(base, property, 0, kLookupInstanceOnly | kLookupDeclaredOnly);
    covane::Object* exception = nullptr;
    // The getter takes no parameters, hence the null argument list and the count of zero. A script
    // exception does not unwind through this call but comes back in `exception`.
    covane::Object* boxed = RuntimeInvoke(declared, texture, nullptr, 0, nullptr, &exception);
    // Raised again for the caller before the result is touched: `boxed` is meaningful only when
    // the getter returned normally.
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    // The property returns a System.Int32, which the invoke hands back boxed, so the value is read
    // out of the box.
    return *static_cast<int32_t*>(UnboxValue(boxed));
}

// Finds the method that would run for this object's actual class, starting from the base
// declaration. The callers compare the result by pointer with Texture's own getter to learn
// whether the property was overridden.
const Method* SizeGetter(Texture* texture, const char* property)
{
    static Class* base = ClassFromFullName(Texture::kScriptTypeName);
    // Restricting the lookup to members declared on Texture itself, with zero parameters, pins the
    // result to the base declaration, which is the starting point the virtual lookup needs.
    const Method* declared = ClassGetMethod(base, property, 0, kLookupInstanceOnly | kLookupDeclaredOnly);
    return MethodGetVirtual(texture, declared);
}

// The size of mip level `miplevel` of a `width` x `height` image: only the
// low five bits of the level shift, and no side drops below one.
int32_t LevelSize(int32_t size, int32_t miplevel)
{
    // C++ leaves a shift by 32 or more, or by a negative count, undefined, while C# masks the
    // count; the mask gives the C# result. A size of 256 at level 3 becomes 32, and level 32
    // shifts by 0 and yields 256 again.
    const int32_t shifted = size >> (miplevel & 31);
    // A long chain runs one side out before the other: 64 at level 7 shifts to 0 and is reported
    // as 1. A zero or negative size also ends up as 1.
    return shifted > 1 ? shifted : 1;
}
}

// ---- Texture ----

int32_t Texture::Width()
{
    // Texture's own getter, kept after the first call as the value to compare with. The string
    // must match the name under which the method table below registers the getter.
    static const Method* own = ClassGetMethod(ClassFromFullName(kScriptTypeName), "get_width", 0,
        kLookupInstanceOnly | kLookupDeclaredOnly);
    // Classes that keep the base property skip the invoke.
    if (SizeGetter(this, "get_width") == own)
        return get_width();
    // Reached by classes with their own getter, RenderTexture among them, since its table
    // registers a separate get_width.
    return OverriddenSize(this, "get_width");
}

// Works as Width does, with its own cached getter, because a class may override one of the two
// properties and leave the other.
int32_t Texture::Height()
{
    static const Method* own = ClassGetMethod(ClassFromFullName(kScriptTypeName), "get_height", 0,
        kLookupInstanceOnly | kLookupDeclaredOnly);
    if (SizeGetter(this, "get_height") == own)
        return get_height();
    return OverriddenSize(this, "get_height");
}

int32_t Texture::Internal_GetWidth(Texture* texture)
{
    // The string identifies the engine function by its script signature, and the C++ function type
    // beside it must describe the same parameters in the same order. The compiler cannot check one
    // against the other, so change both together.
    return KEMRA_INTERNAL_CALL("KemraEngine.Texture::Internal_GetWidth(KemraEngine.Texture)",
        int32_t(ScriptingObjectPtr))(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Texture::Internal_GetHeight(KemraEngine.Texture)",
        int32_t(ScriptingObjectPtr))(texture);
}

int32_t Texture::get_width()
{
    return Internal_GetWidth(this);
}

int32_t Texture::get_height()
{
    return Internal_GetHeight(this);
}

// Refuses whatever value is given, which is why the parameter has no name. RenderTexture registers
// its own setter that does forward the value.
void Texture::set_width(int32_t)
{
    RaiseNew("System", "Exception", "The width of a texture is its data's and cannot be set");
}

void Texture::set_height(int32_t)
{
    RaiseNew("System", "Exception", "The height of a texture is its data's and cannot be set");
}

void Texture::set_filterMode(FilterMode value)
{
    // The engine side takes the enum as a plain 32-bit integer, so it is cast here while the
    // signature string still names the enum type.
    KEMRA_INTERNAL_CALL("KemraEngine.Texture::set_filterMode(KemraEngine.FilterMode)",
        void(ScriptingObjectPtr, int32_t))(this, static_cast<int32_t>(value));
}

void Texture::set_anisoLevel(int32_t value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture::set_anisoLevel(System.Int32)",
        void(ScriptingObjectPtr, int32_t))(this, value);
}

void Texture::set_wrapMode(TextureWrapMode value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture::set_wrapMode(KemraEngine.TextureWrapMode)",
        void(ScriptingObjectPtr, int32_t))(this, static_cast<int32_t>(value));
}

// The engine writes its answer through the pointer, which must therefore point to a live Vector2
// for the length of the call.
void Texture::INTERNAL_get_texelSize(Vector2* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture::INTERNAL_get_texelSize(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(
        this, reinterpret_cast<Vector2f*>(value));
}

Vector2 Texture::get_texelSize()
{
    Vector2 value{};
    INTERNAL_get_texelSize(&value);
    return value;
}

// ---- Texture2D ----

void Texture2D::Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
    bool linear, void* nativeTexture)
{
    // The constructors here all pass null for `nativeTexture`; they differ only in how many of the
    // other arguments the caller chooses.
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::Internal_Create(KemraEngine.Texture2D,System.Int32,System.Int32,"
                 "KemraEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, void*))(
        self, width, height, static_cast<int32_t>(format), mipmap, linear, nativeTexture);
}

// Fills in ARGB32, mipmaps on and linear off, so a 64 by 32 request equals
// ConstructWithFormatLinear(64, 32, ARGB32, true, false).
void Texture2D::Construct(int32_t width, int32_t height)
{
    Internal_Create(this, width, height, TextureFormat::ARGB32, true, false, nullptr);
}

void Texture2D::ConstructWithFormat(int32_t width, int32_t height, TextureFormat format, bool mipmap)
{
    Internal_Create(this, width, height, format, mipmap, false, nullptr);
}

void Texture2D::ConstructWithFormatLinear(int32_t width, int32_t height, TextureFormat format, bool mipmap, bool linear)
{
    Internal_Create(this, width, height, format, mipmap, linear, nullptr);
}

Texture2D* Texture2D::New(int32_t width, int32_t height)
{
    // Allocation and construction are separate steps. Construct has to run before the object is
    // handed out, because that is where Internal_Create is called for it.
    Texture2D* texture = NewOf<Texture2D>();
    texture->Construct(width, height);
    return texture;
}

TextureFormat Texture2D::get_format()
{
    return static_cast<TextureFormat>(KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::get_format()",
        int32_t(ScriptingObjectPtr))(this));
}

void Texture2D::INTERNAL_CALL_SetPixel(Texture2D* self, int32_t x, int32_t y, Color* color)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::INTERNAL_CALL_SetPixel(KemraEngine.Texture2D,System.Int32,System.Int32,"
                 "KemraEngine.Color&)",
        void(ScriptingObjectPtr, int32_t, int32_t, ColorRGBAf*))(self, x, y, reinterpret_cast<ColorRGBAf*>(color));
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    // `color` is this call's own copy, so its address is good only until the call returns.
    INTERNAL_CALL_SetPixel(this, x, y, &color);
}

void Texture2D::INTERNAL_CALL_GetPixelBilinear(Texture2D* self, float u, float v, Color* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(KemraEngine.Texture2D,System.Single,"
                 "System.Single,KemraEngine.Color&)",
        void(ScriptingObjectPtr, float, float, ColorRGBAf*))(self, u, v, reinterpret_cast<ColorRGBAf*>(value));
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    // Zeroed first so that the result is defined whatever the engine call writes into it.
    Color value{};
    INTERNAL_CALL_GetPixelBilinear(this, u, v, &value);
    return value;
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, Array* colors, int32_t miplevel)
{
    // The block, the array and the level go on exactly as given; no clamping or length check
    // happens on this side.
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,"
                 "KemraEngine.Color[],System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t))(this, x, y, blockWidth, blockHeight, colors, miplevel);
}

void Texture2D::SetPixelsLevel(Array* colors, int32_t miplevel)
{
    // Uses Width and Height rather than the plain getters so that an overridden size counts. For a
    // 256 by 64 texture, level 7 gives a block of 2 by 1 starting at the origin.
    const int32_t width = LevelSize(Width(), miplevel);
    const int32_t height = LevelSize(Height(), miplevel);
    // Only LevelSize masks the level; the engine receives the caller's number unchanged.
    SetPixels(0, 0, width, height, colors, miplevel);
}

Array* Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,"
                        "System.Int32)",
        ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t))(this, x, y, blockWidth, blockHeight, miplevel);
}

Array* Texture2D::GetPixelsLevel(int32_t miplevel)
{
    // Derives the block just as SetPixelsLevel does, so reading a level and writing it back cover
    // the same pixels. Keep the two in step.
    const int32_t width = LevelSize(Width(), miplevel);
    const int32_t height = LevelSize(Height(), miplevel);
    return GetPixels(0, 0, width, height, miplevel);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::Apply(System.Boolean,System.Boolean)",
        void(ScriptingObjectPtr, bool, bool))(this, updateMipmaps, makeNoLongerReadable);
}

void Texture2D::INTERNAL_CALL_ReadPixels(Texture2D* self, Rect* source, int32_t destX, int32_t destY,
    bool recalculateMipMaps)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::INTERNAL_CALL_ReadPixels(KemraEngine.Texture2D,KemraEngine.Rect&,System.Int32,"
                 "System.Int32,System.Boolean)",
        void(ScriptingObjectPtr, Rectf*, int32_t, int32_t, bool))(self, reinterpret_cast<Rectf*>(source), destX, destY, recalculateMipMaps);
}

void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
{
    // Scripts get no say over the mipmap flag in this form: it is fixed to true. The rectangle is
    // passed as the address of the local copy.
    INTERNAL_CALL_ReadPixels(this, &source, destX, destY, true);
}

Array* Texture2D::EncodeToPNG()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::EncodeToPNG()", ScriptingArrayPtr(ScriptingObjectPtr))(this);
}

// ---- RenderTexture ----

void RenderTexture::Internal_CreateRenderTexture(RenderTexture* self)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_CreateRenderTexture(KemraEngine.RenderTexture)",
        void(ScriptingObjectPtr))(self);
}

void RenderTexture::Construct(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
{
    // Must come first: the setters that follow act on the engine object this call creates for the
    // script object.
    Internal_CreateRenderTexture(this);
    Internal_SetWidth(this, width);
    Internal_SetHeight(this, height);
    set_depth(depth);
    set_format(format);
    // The flag is decided from the colour space active at this moment: true for Linear, false for
    // any other. The caller has no parameter for it.
    Internal_SetSRGBReadWrite(this, QualitySettings::get_activeColorSpace() == ColorSpace::Linear);
}

void RenderTexture::ConstructDefaultFormat(int32_t width, int32_t height, int32_t depth)
{
    Construct(width, height, depth, RenderTextureFormat::Default);
}

RenderTexture* RenderTexture::New(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
{
    RenderTexture* texture = NewOf<RenderTexture>();
    texture->Construct(width, height, depth, format);
    return texture;
}

int32_t RenderTexture::Internal_GetWidth(RenderTexture* self)
{
    // A different engine function from the one Texture uses, despite the shared short name; the
    // class in the signature string tells them apart.
    return KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_GetWidth(KemraEngine.RenderTexture)",
        int32_t(ScriptingObjectPtr))(self);
}

void RenderTexture::Internal_SetWidth(RenderTexture* self, int32_t width)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_SetWidth(KemraEngine.RenderTexture,System.Int32)",
        void(ScriptingObjectPtr, int32_t))(self, width);
}

int32_t RenderTexture::Internal_GetHeight(RenderTexture* self)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_GetHeight(KemraEngine.RenderTexture)",
        int32_t(ScriptingObjectPtr))(self);
}

void RenderTexture::Internal_SetHeight(RenderTexture* self, int32_t height)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_SetHeight(KemraEngine.RenderTexture,System.Int32)",
        void(ScriptingObjectPtr, int32_t))(self, height);
}

// Registered as virtual in the table below, so a size query made through Texture::Width finds this
// getter instead of the base one.
int32_t RenderTexture::get_width()
{
    return Internal_GetWidth(this);
}

void RenderTexture::set_width(int32_t value)
{
    Internal_SetWidth(this, value);
}

int32_t RenderTexture::get_height()
{
    return Internal_GetHeight(this);
}

void RenderTexture::set_height(int32_t value)
{
    Internal_SetHeight(this, value);
}

void RenderTexture::set_depth(int32_t bits)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::set_depth(System.Int32)",
        void(ScriptingObjectPtr, int32_t))(this, bits);
}

RenderTextureFormat RenderTexture::get_format()
{
    return static_cast<RenderTextureFormat>(KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::get_format()",
        int32_t(ScriptingObjectPtr))(this));
}

void RenderTexture::set_format(RenderTextureFormat value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::set_format(KemraEngine.RenderTextureFormat)",
        void(ScriptingObjectPtr, int32_t))(
        this, static_cast<int32_t>(value));
}

void RenderTexture::Internal_SetSRGBReadWrite(RenderTexture* self, bool sRGB)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_SetSRGBReadWrite(KemraEngine.RenderTexture,System.Boolean)",
        void(ScriptingObjectPtr, bool))(
        self, sRGB);
}

RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format,
    RenderTextureReadWrite readWrite, int32_t antiAliasing)
{
    // A static call, so no object is passed: the six arguments are all integers, and their order
    // is the only thing keeping them apart. The engine returns a general script object, which is
    // cast to the declared type without a check.
    return static_cast<RenderTexture*>(
        KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::GetTemporary(System.Int32,System.Int32,System.Int32,"
                     "KemraEngine.RenderTextureFormat,KemraEngine.RenderTextureReadWrite,System.Int32)",
            ScriptingObjectPtr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t))(width, height,
            depthBuffer, static_cast<int32_t>(format), static_cast<int32_t>(readWrite), antiAliasing));
}

RenderTexture* RenderTexture::GetTemporaryFormat(int32_t width, int32_t height, int32_t depthBuffer,
    RenderTextureFormat format)
{
    // An antiAliasing of 1 and the default read/write mode are what each shorter overload
    // supplies.
    return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite::Default, 1);
}

RenderTexture* RenderTexture::GetTemporaryDepth(int32_t width, int32_t height, int32_t depthBuffer)
{
    return GetTemporary(width, height, depthBuffer, RenderTextureFormat::Default, RenderTextureReadWrite::Default, 1);
}

RenderTexture* RenderTexture::GetTemporarySized(int32_t width, int32_t height)
{
    // Also asks for no depth buffer, so a 256 by 128 request becomes GetTemporary(256, 128, 0,
    // Default, Default, 1).
    return GetTemporary(width, height, 0, RenderTextureFormat::Default, RenderTextureReadWrite::Default, 1);
}

void RenderTexture::ReleaseTemporary(RenderTexture* temporary)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::ReleaseTemporary(KemraEngine.RenderTexture)",
        void(ScriptingObjectPtr))(temporary);
}

RenderTexture* RenderTexture::get_active()
{
    return static_cast<RenderTexture*>(KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::get_active()",
        ScriptingObjectPtr())());
}

void RenderTexture::set_active(RenderTexture* value)
{
    // The value is forwarded without a check, so a null reaches the engine as null.
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::set_active(KemraEngine.RenderTexture)",
        void(ScriptingObjectPtr))(value);
}

void RenderTexture::Internal_GetTexelOffset(RenderTexture* self, Vector2* output)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderTexture::Internal_GetTexelOffset(KemraEngine.RenderTexture,KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(
        self, reinterpret_cast<Vector2f*>(output));
}

Vector2 RenderTexture::GetTexelOffset()
{
    Vector2 value{};
    Internal_GetTexelOffset(this, &value);
    return value;
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
// The size properties need the virtual flag in both Texture and RenderTexture, since SizeGetter
// relies on virtual lookup to tell an override from the base getter.
constexpr uint32_t kOverridable = kMethodPublic | kMethodVirtual;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// Used for the static wrappers around engine calls, which scripts reach through the public
// members. INTERNAL_get_texelSize is an instance method and so takes the private flag alone.
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// These enums appear in the signatures of the methods registered below, and their full names must
// agree with those written in the internal-call strings.
KEMRA_ENGINE_ENUM(TextureFormatEnum, "KemraEngine", "TextureFormat")
KEMRA_ENGINE_ENUM(FilterModeEnum, "KemraEngine", "FilterMode")
KEMRA_ENGINE_ENUM(TextureWrapModeEnum, "KemraEngine", "TextureWrapMode")
KEMRA_ENGINE_ENUM(RenderTextureReadWriteEnum, "KemraEngine", "RenderTextureReadWrite")

constexpr MethodDef kTextureMethods[] = {
    COVANE_METHOD(Texture, get_width, kOverridable),
    COVANE_METHOD(Texture, set_width, kOverridable),
    COVANE_METHOD(Texture, get_height, kOverridable),
    COVANE_METHOD(Texture, set_height, kOverridable),
    COVANE_METHOD(Texture, Internal_GetWidth, kPrivateStatic),
    COVANE_METHOD(Texture, Internal_GetHeight, kPrivateStatic),
    COVANE_METHOD(Texture, set_filterMode, kPublic),
    COVANE_METHOD(Texture, set_anisoLevel, kPublic),
    COVANE_METHOD(Texture, set_wrapMode, kPublic),
    COVANE_METHOD(Texture, get_texelSize, kPublic),
    COVANE_METHOD(Texture, INTERNAL_get_texelSize, kMethodPrivate),
};
// Namespace and name together must give the text in Texture::kScriptTypeName, which the size
// lookups search for. The class is left unsealed because the two below derive from it, and sizeof
// ties the declared instance size to the C++ struct.
KEMRA_ENGINE_CLASS(Texture, WithMethods(DeclareEngineClass("KemraEngine", "Texture", "KemraEngine.Object", kTypePublic,
    sizeof(Texture)), kTextureMethods))

constexpr MethodDef kTexture2DMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Texture2D::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &Texture2D::ConstructWithFormat, kPublic),
    COVANE_METHOD_NAMED(".ctor", &Texture2D::ConstructWithFormatLinear, kPublic),
    COVANE_METHOD(Texture2D, Internal_Create, kPrivateStatic),
    COVANE_METHOD(Texture2D, get_format, kPublic),
    COVANE_METHOD(Texture2D, SetPixel, kPublic),
    COVANE_METHOD(Texture2D, INTERNAL_CALL_SetPixel, kPrivateStatic),
    COVANE_METHOD(Texture2D, GetPixelBilinear, kPublic),
    COVANE_METHOD(Texture2D, INTERNAL_CALL_GetPixelBilinear, kPrivateStatic),
    COVANE_METHOD(Texture2D, SetPixels, kPublic),
    COVANE_METHOD_NAMED("SetPixels", &Texture2D::SetPixelsLevel, kPublic),
    COVANE_METHOD_NAMED("SetPixels", &Texture2D::SetPixelsAll, kPublic),
    COVANE_METHOD(Texture2D, GetPixels, kPublic),
    COVANE_METHOD_NAMED("GetPixels", &Texture2D::GetPixelsLevel, kPublic),
    COVANE_METHOD_NAMED("GetPixels", &Texture2D::GetPixelsAll, kPublic),
    COVANE_METHOD(Texture2D, Apply, kPublic),
    COVANE_METHOD_NAMED("Apply", &Texture2D::ApplyAll, kPublic),
    COVANE_METHOD(Texture2D, ReadPixels, kPublic),
    COVANE_METHOD(Texture2D, INTERNAL_CALL_ReadPixels, kPrivateStatic),
    COVANE_METHOD(Texture2D, EncodeToPNG, kPublic),
};
// Several C++ functions share one script name here, such as the three constructors, so entries
// with the same name must differ in their parameters. The table has no size property: a Texture2D
// inherits Texture's getters and Width takes the direct path for it.
KEMRA_ENGINE_CLASS(Texture2D, WithMethods(DeclareEngineClass("KemraEngine", "Texture2D", "KemraEngine.Texture",
    kTypePublic | kTypeSealed, sizeof(Texture2D)), kTexture2DMethods))

constexpr MethodDef kRenderTextureMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RenderTexture::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &RenderTexture::ConstructDefaultFormat, kPublic),
    COVANE_METHOD(RenderTexture, Internal_CreateRenderTexture, kPrivateStatic),
    COVANE_METHOD(RenderTexture, get_width, kOverridable),
    COVANE_METHOD(RenderTexture, set_width, kOverridable),
    COVANE_METHOD(RenderTexture, get_height, kOverridable),
    COVANE_METHOD(RenderTexture, set_height, kOverridable),
    COVANE_METHOD(RenderTexture, Internal_GetWidth, kPrivateStatic),
    COVANE_METHOD(RenderTexture, Internal_SetWidth, kPrivateStatic),
    COVANE_METHOD(RenderTexture, Internal_GetHeight, kPrivateStatic),
    COVANE_METHOD(RenderTexture, Internal_SetHeight, kPrivateStatic),
    COVANE_METHOD(RenderTexture, set_depth, kPublic),
    COVANE_METHOD(RenderTexture, get_format, kPublic),
    COVANE_METHOD(RenderTexture, set_format, kPublic),
    COVANE_METHOD(RenderTexture, Internal_SetSRGBReadWrite, kPrivateStatic),
    COVANE_METHOD(RenderTexture, GetTemporary, kStatic),
    COVANE_METHOD_NAMED("GetTemporary", &RenderTexture::GetTemporaryFormat, kStatic),
    COVANE_METHOD_NAMED("GetTemporary", &RenderTexture::GetTemporaryDepth, kStatic),
    COVANE_METHOD_NAMED("GetTemporary", &RenderTexture::GetTemporarySized, kStatic),
    COVANE_METHOD(RenderTexture, ReleaseTemporary, kStatic),
    COVANE_METHOD(RenderTexture, get_active, kStatic),
    COVANE_METHOD(RenderTexture, set_active, kStatic),
    COVANE_METHOD(RenderTexture, GetTexelOffset, kPublic),
    COVANE_METHOD(RenderTexture, Internal_GetTexelOffset, kPrivateStatic),
};
// The four GetTemporary entries are told apart by taking six, four, three and two parameters.
// Dropping the size entries from this table would make size queries on a render texture fall back
// to Texture's getters and its refusing setters.
KEMRA_ENGINE_CLASS(RenderTexture, WithMethods(DeclareEngineClass("KemraEngine", "RenderTexture", "KemraEngine.Texture",
    kTypePublic | kTypeSealed, sizeof(RenderTexture)), kRenderTextureMethods))
}
}
