/*
 * Gives widget code its shared static helpers: one-shot sounds, colour codes in text, camera
 * lookup by layer, child and widget creation, and operations over object hierarchies. The
 * listener, the sound volume and the camera array are kept in static fields, filled on first need
 * and used by later calls. The text helpers copy a managed string into native UTF-16, edit that
 * and build a new managed string, with ParseSymbol deciding what counts as a colour code. Engine
 * objects can be destroyed while a field still refers to them, so the cached ones are tested with
 * IsLive before use. The tables at the end register the methods and fields under their script
 * names.
 */
#include "Game/UIKit/UiTools.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiMath.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Color;
using KemraEngine::GameObject;
using KemraEngine::Transform;
using KemraEngine::Vector3;

// Kept between sounds to save a scene search. PlaySound tests it on each call that gets as far as
// playing, since the object may have been destroyed since.
KemraEngine::AudioListener* UiTools::listener = nullptr;
bool UiTools::volumeLoaded = false;
float UiTools::soundVolume = 1.0f;
covane::Array* UiTools::cameras = nullptr;

namespace
{
// One 255th: a byte of 255 becomes 1.0 and a byte of 128 about 0.502.
constexpr float kByteToUnit = 0.003921569f;
// StripSymbols turns this text into the replacement before it drops the codes.
constexpr const char16_t* kStripFrom = u"\\n";
// A single line feed, so each replacement shortens the text by one character.
constexpr const char16_t* kStripTo = u"\n";

Transform* TransformOf(GameObject* object)
{
    return static_cast<Transform*>(object->get_transform());
}

// Copies by explicit length rather than up to a terminator, so a zero character inside the text
// does not cut it short.
std::u16string Units(covane::String* text)
{
    return std::u16string(covane::StringChars(text), static_cast<size_t>(covane::StringLength(text)));
}

covane::String* Text(const std::u16string& units)
{
    return covane::StringNewUTF16(units.data(), units.size());
}
}

// The first call reads the preference and later calls answer from the field, so a change made to
// the preference elsewhere is not noticed after that. With nothing stored the volume is 1.
float UiTools::GetSoundVolume()
{
    if (!volumeLoaded)
    {
        volumeLoaded = true;
        soundVolume = KemraEngine::PlayerPrefs::GetFloat(covane::StringNew(kSoundVolumeKey), 1.0f);
    }
    return soundVolume;
}

void UiTools::SetSoundVolume(float value)
{
    if (soundVolume == value)
        return;
    // Marks the value as loaded, or the next GetSoundVolume would read the preference over the
    // value just set.
    volumeLoaded = true;
    soundVolume = value;
    KemraEngine::PlayerPrefs::SetFloat(covane::StringNew(kSoundVolumeKey), value);
}

KemraEngine::AudioSource* UiTools::PlaySound(KemraEngine::AudioClip* clip, float volume, float pitch)
{
    if (!Game::IsLive(clip))
        return nullptr;
    // Both volumes multiply before the threshold: a clip at 0.1 under a global volume of 0.05
    // comes to 0.005 and is not played.
    volume *= GetSoundVolume();
    if (volume <= 0.01f)
        return nullptr;
    if (!Game::IsLive(listener))
    {
        listener = KemraEngine::Object::FindObjectOfType<KemraEngine::AudioListener>();
        if (!Game::IsLive(listener))
        {
            // The scene has no listener, so one is added to the main camera, or failing that to
            // whichever camera the search finds. A scene without cameras plays nothing.
            KemraEngine::Camera* camera = KemraEngine::Camera::get_main();
            if (!Game::IsLive(camera))
                camera = KemraEngine::Object::FindObjectOfType<KemraEngine::Camera>();
            if (Game::IsLive(camera))
                listener = camera->get_gameObject()->AddComponent<KemraEngine::AudioListener>();
        }
    }
    if (!Game::IsLive(listener))
        return nullptr;
    // The source sits on the listener's own object and is used again by later sounds, so at most
    // one is added per listener.
    KemraEngine::AudioSource* source = listener->GetComponent<KemraEngine::AudioSource>();
    if (!Game::IsLive(source))
        source = listener->get_gameObject()->AddComponent<KemraEngine::AudioSource>();
    // The source is shared, so this pitch stays on it after the call. Every call therefore has to
    // set its own.
    source->set_pitch(pitch);
    source->PlayOneShot(clip, volume);
    return source;
}

covane::Object* UiTools::OpenURL(covane::String* url)
{
    // Class and constructor are looked up by name once and kept for later calls. The 1 selects the
    // constructor with a single parameter.
    static covane::Class* requestClass = covane::ClassFromFullName("KemraEngine.WWW");
    static const covane::Method* constructor = covane::ClassGetMethod(requestClass, ".ctor", 1);
    // Allocation and construction are separate steps here: the object is not usable as a request
    // until the constructor has been invoked on it.
    covane::Object* request = covane::NewObject(requestClass);
    covane::Object* thrown = nullptr;
    void* args[] = {url};
    // An exception from the constructor lands in `thrown` instead of unwinding through this native
    // code, and the half-built request is then dropped.
    covane::RuntimeInvoke(constructor, request, args, 1, nullptr, &thrown);
    if (thrown == nullptr)
        return request;
    KemraEngine::Debug::LogErrorMessage(
        covane::StringNew(covane::ExceptionGetMessage(static_cast<covane::Exception*>(thrown)).c_str()));
    return nullptr;
}

// Both ends are included. The engine's integer range leaves out its upper end, hence the added 1:
// RandomRange(1, 3) asks for Range(1, 4) and gives 1, 2 or 3. `max` must stay below the largest
// int32_t, or the addition overflows.
int32_t UiTools::RandomRange(int32_t min, int32_t max)
{
    // Equal ends need no draw, so the random sequence does not advance.
    if (min == max)
        return min;
    return KemraEngine::Random::Range(min, max + 1);
}

// Starts with the object's own name and puts each ancestor's in front while climbing, until a
// transform has no live parent. The object itself must be live, as it is used without a test.
covane::String* UiTools::GetHierarchy(GameObject* object)
{
    std::string path = covane::StringToUTF8(object->get_name());
    for (Transform* t = TransformOf(object)->get_parent(); Game::IsLive(t); t = t->get_parent())
        path = covane::StringToUTF8(t->get_name()) + "/" + path;
    return covane::StringNew(("\"" + path + "\"").c_str());
}

// Reads six hex digits starting at `offset` and checks no bounds, so the caller must make sure
// they exist. "FF8000" gives 15 x 16 + 15 = 255 for red, 128 for green and 0 for blue, or about
// (1, 0.502, 0). Alpha is set to 1.
Color UiTools::ParseColor(covane::String* text, int32_t offset)
{
    const char16_t* chars = covane::StringChars(text);
    auto pair = [&](int32_t at) {
        return static_cast<float>(UiMath::HexToDecimal(chars[at]) * 16 + UiMath::HexToDecimal(chars[at + 1])) *
               kByteToUnit;
    };
    return Color{pair(offset), pair(offset + 2), pair(offset + 4), 1.0f};
}

// The inverse of ParseColor, with alpha dropped by the shift. Opaque (1, 0.502, 0) packs to
// 0xFF8000FF; shifted it is 0xFFFF8000 with the sign carried in, and the mask leaves 0xFF8000,
// written "FF8000".
covane::String* UiTools::EncodeColor(Color color)
{
    // The 24 colour bits only: the arithmetic shift of a colour with red at
    // 0x80 or more would carry the sign into the text, which ParseColor
    // would then misread.
    const uint32_t rgb = static_cast<uint32_t>(UiMath::ColorToInt(color) >> 8) & 0xFFFFFFu;
    // Six digits and the terminator fit because the mask limits the value to 24 bits.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return covane::StringNew(text);
}

// The caller has already found the '[' at `index`; it is not tested again here. The result is the
// number of characters to skip, with 0 meaning ordinary text.
int32_t UiTools::ParseSymbol(covane::String* text, int32_t index, covane::ListObject* colors)
{
    const int32_t length = covane::StringLength(text);
    const char16_t* chars = covane::StringChars(text);
    // Even the shortest code needs two more characters after the bracket.
    if (index + 2 >= length)
        return 0;
    if (chars[index + 1] == u'-')
    {
        if (chars[index + 2] != u']')
            return 0;
        // The bottom entry is never popped, so surplus "[-]" codes leave the base colour in place.
        if (colors != nullptr && colors->_size > 1)
            covane::ListRemoveAt(colors, colors->_size - 1);
        return 3;
    }
    // The closing bracket's position and the absence of line breaks decide; the six characters
    // between are not tested for being hex digits.
    if (index + 7 < length && chars[index + 7] == u']')
    {
        // A code lies on one line: a line break inserted by wrapping must not
        // turn the characters around it into a code.
        for (int32_t i = index + 1; i < index + 7; ++i)
            if (chars[i] == u'\n')
                return 0;
        if (colors != nullptr)
        {
            Color color = ParseColor(text, index + 1);
            // The code carries no alpha, so the new colour takes that of the current top. Text
            // faded through the base colour stays faded across colour changes.
            if (colors->_size > 0)
                color.a = static_cast<Color*>(covane::ListElementAddress(colors, colors->_size - 1))->a;
            covane::ListAdd(colors, &color);
        }
        return 8;
    }
    return 0;
}

covane::String* UiTools::UnescapeLineBreaks(covane::String* text)
{
    if (text == nullptr)
        return nullptr;
    const std::u16string source = Units(text);
    const std::u16string from(kStripFrom);
    // Text without the escape is returned as the same object, sparing a new string.
    if (source.find(from) == std::u16string::npos)
        return text;
    std::u16string units;
    units.reserve(source.size());
    for (size_t i = 0; i < source.size();)
    {
        if (source.compare(i, from.size(), from) == 0)
        {
            units += kStripTo;
            i += from.size();
        }
        else
            units += source[i++];
    }
    return Text(units);
}

// Works in two passes, and the order matters. In "[AB\nCD]" with the escape written out, the
// closing bracket is seven places after the opening one and would pass for a colour code. Turned
// into a real line break first, the text is one shorter and stays as it is.
covane::String* UiTools::StripSymbols(covane::String* text)
{
    if (text == nullptr)
        return nullptr;
    const std::u16string source = Units(text);
    const std::u16string from(kStripFrom);
    std::u16string units;
    units.reserve(source.size());
    for (size_t i = 0; i < source.size();)
    {
        if (source.compare(i, from.size(), from) == 0)
        {
            units += kStripTo;
            i += from.size();
        }
        else
            units += source[i++];
    }
    for (size_t i = 0; i < units.size();)
    {
        if (units[i] == u'[')
        {
            // ParseSymbol reads a managed string, so the current state is converted again at each
            // '['. A null stack makes it measure the code without touching colours.
            const int32_t code = ParseSymbol(Text(units), static_cast<int32_t>(i), nullptr);
            if (code > 0)
            {
                // The position stays put after a removal, because the next character has moved
                // into it. That way adjacent codes as in "[FF0000][-]x" both go, leaving "x".
                units.erase(i, static_cast<size_t>(code));
                continue;
            }
        }
        ++i;
    }
    return Text(units);
}

covane::Array* UiTools::GetCameras(bool refresh)
{
    // An empty result is not treated as cached, so each call searches the scene again until a
    // camera turns up.
    if (refresh || covane::ArrayLength(cameras) == 0)
        cameras = KemraEngine::Object::FindSceneObjectsOfType(KemraEngine::TypeOf<KemraEngine::Camera>());
    return cameras;
}

KemraEngine::Camera* UiTools::CachedCameraForLayer(int32_t layer)
{
    // The mask keeps the shift within 32 bits, so layer 33 is treated as layer 1 and gives the bit
    // value 2. Shifting an unsigned 1 keeps layer 31 well defined.
    const int32_t bit = static_cast<int32_t>(1u << (layer & 31));
    for (size_t i = 0; i < covane::ArrayLength(cameras); ++i)
    {
        auto* camera = static_cast<KemraEngine::Camera*>(covane::ArrayGetObject(cameras, i));
        // Cameras destroyed since the array was filled are passed over. Where several draw the
        // layer, the first in array order wins.
        if (Game::IsLive(camera) && (camera->get_cullingMask() & bit) != 0)
            return camera;
    }
    return nullptr;
}

KemraEngine::Camera* UiTools::CameraForLayer(int32_t layer)
{
    GetCameras(false);
    KemraEngine::Camera* camera = CachedCameraForLayer(layer);
    // A miss may only mean that the cache is old, so the scene is searched once more. A layer that
    // no camera draws costs that search on every call.
    if (camera == nullptr)
    {
        GetCameras(true);
        camera = CachedCameraForLayer(layer);
    }
    return camera;
}

KemraEngine::BoxCollider* UiTools::FitWidgetCollider(GameObject* object)
{
    if (!Game::IsLive(object))
        return nullptr;
    KemraEngine::Collider* collider = object->GetComponent<KemraEngine::Collider>();
    static covane::Class* boxClass = covane::ClassFromFullName(KemraEngine::BoxCollider::kScriptTypeName);
    // The collider may be of another kind, so its class is tested before the cast.
    auto* box = covane::ObjectIsInstanceOf(collider, boxClass) ? static_cast<KemraEngine::BoxCollider*>(collider) : nullptr;
    if (!Game::IsLive(box))
    {
        // A collider of another kind is replaced by a box. While playing, its removal waits for
        // the end of the frame, so both are on the object until then.
        if (Game::IsLive(collider))
        {
            if (KemraEngine::Application::get_isPlaying())
                KemraEngine::Object::DestroyNow(collider);
            else
                KemraEngine::Object::DestroyImmediateNow(collider);
        }
        box = object->AddComponent<KemraEngine::BoxCollider>();
    }
    const int32_t depth = CalculateNextDepth(object);
    const KemraEngine::Bounds bounds = UiMath::RelativeWidgetBoundsOf(TransformOf(object));
    box->set_isTrigger(true);
    // The centre moves a quarter unit along negative z per depth step: with the topmost widget at
    // depth 3 the next depth is 4 and the shift is 1.0. Objects with deeper stacks thus get boxes
    // further forward.
    box->set_center(bounds.get_center() + Vector3(0.0f, 0.0f, -1.0f) * (static_cast<float>(depth) * 0.25f));
    const Vector3 size = bounds.get_size();
    box->set_size(Vector3(size.x, size.y, 0.0f));
    return box;
}

// Starting from -1 makes an object without widgets answer 0. Depths 0, 3 and 1 give 4, while a
// lone widget at -5 still gives 0.
int32_t UiTools::CalculateNextDepth(GameObject* object)
{
    int32_t depth = -1;
    covane::Array* found = object->GetComponentsInChildren<UIWidget>(false);
    for (size_t i = 0; i < covane::ArrayLength(found); ++i)
    {
        const int32_t d = static_cast<UIWidget*>(covane::ArrayGetObject(found, i))->GetDepth();
        if (d > depth)
            depth = d;
    }
    return depth + 1;
}

namespace
{
// A new child sits at its parent's origin, unrotated and unscaled, on the
// parent's layer.
void AttachAtParentOrigin(GameObject* child, GameObject* parent)
{
    Transform* t = TransformOf(child);
    // The parent comes first because the local values set below are relative to it.
    t->set_parent(TransformOf(parent));
    t->set_localPosition(Vector3::get_zero());
    t->set_localRotation(KemraEngine::Quaternion::get_identity());
    t->set_localScale(Vector3::get_one());
    child->set_layer(parent->get_layer());
}
} // namespace

GameObject* UiTools::AddChild(GameObject* parent)
{
    GameObject* child = GameObject::New(nullptr);
    // Without a live parent the new object is returned unattached, with its transform and layer
    // untouched.
    if (Game::IsLive(parent))
        AttachAtParentOrigin(child, parent);
    return child;
}

GameObject* UiTools::AddChildOf(GameObject* parent, GameObject* prefab)
{
    auto* child = KemraEngine::Object::Instantiate<GameObject>(prefab);
    // Attaching overwrites the position, rotation and scale of the clone's root. Only the root
    // takes the parent's layer; objects below it keep the prefab's.
    if (Game::IsLive(child) && Game::IsLive(parent))
        AttachAtParentOrigin(child, parent);
    return child;
}

void UiTools::Destroy(KemraEngine::Object* object)
{
    // The player is never the editor: at the end of the frame.
    if (Game::IsLive(object))
        KemraEngine::Object::DestroyNow(object);
}

// The parent must be live, since AddWidget reads its widgets' depths and its layer. An inner
// rectangle that differs from the outer one means a border and selects the sliced widget.
UISprite* UiTools::AddSprite(GameObject* parent, UIAtlas* atlas, covane::String* spriteName)
{
    UIAtlas::SpriteEntry* record = nullptr;
    if (Game::IsLive(atlas) && spriteName != nullptr && covane::StringLength(spriteName) > 0)
        record = atlas->GetSprite(spriteName);
    UISprite* sprite = record != nullptr && KemraEngine::Rect::op_Inequality(record->inner, record->outer)
        ? AddWidget<UISlicedSprite>(parent)
        : AddWidget<UISprite>(parent);
    sprite->SetAtlas(atlas);
    sprite->SetSpriteName(spriteName);
    return sprite;
}

// Unlike Destroy, this asks whether the application is playing and removes the object at once when
// it is not.
void UiTools::DestroyObject(KemraEngine::Object* object)
{
    if (!Game::IsLive(object))
        return;
    if (KemraEngine::Application::get_isPlaying())
        KemraEngine::Object::DestroyNow(object);
    else
        KemraEngine::Object::DestroyImmediateNow(object);
}

void UiTools::Broadcast(covane::String* message)
{
    BroadcastWith(message, nullptr);
}

void UiTools::BroadcastWith(covane::String* message, covane::Object* argument)
{
    covane::Array* all = KemraEngine::Object::FindObjectsOfType<GameObject>();
    for (size_t i = 0; i < covane::ArrayLength(all); ++i)
    {
        auto* object = static_cast<GameObject*>(covane::ArrayGetObject(all, i));
        // A receiver may destroy objects that come later in the array, so each is tested just
        // before its turn. Objects that have no method for the message are passed over.
        if (Game::IsLive(object))
            object->SendMessage(message, argument, KemraEngine::SendMessageOptions::ReceiverOptional);
    }
}

// Climbs from the child towards the root, starting at the child itself, so a transform counts as
// its own child.
bool UiTools::IsChild(Transform* parent, Transform* child)
{
    if (!Game::IsLive(parent) || !Game::IsLive(child))
        return false;
    for (Transform* t = child; Game::IsLive(t); t = t->get_parent())
        if (KemraEngine::Object::op_Equality(t, parent))
            return true;
    return false;
}

void UiTools::SetActive(GameObject* target, bool state)
{
    if (!Game::IsLive(target))
        Game::RaiseNullReference();
    target->SetActiveRecursively(state);
}

// Recurses through the whole hierarchy, setting each object before its children.
void UiTools::SetLayer(GameObject* object, int32_t layer)
{
    object->set_layer(layer);
    Transform* t = TransformOf(object);
    const int32_t count = t->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        SetLayer(t->GetChild(i)->get_gameObject(), layer);
}

Vector3 UiTools::RoundVector(Vector3 value)
{
    return Vector3(std::nearbyint(value.x), std::nearbyint(value.y), std::nearbyint(value.z));
}

void UiTools::MakePixelPerfect(Transform* transform)
{
    UIWidget* widget = transform->GetComponent<UIWidget>();
    if (Game::IsLive(widget))
    {
        // A widget snaps itself by its own rules, and the walk ends there: transforms below it are
        // not visited from here.
        widget->CallMakePixelPerfect();
        return;
    }
    transform->set_localPosition(RoundVector(transform->get_localPosition()));
    transform->set_localScale(RoundVector(transform->get_localScale()));
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        MakePixelPerfect(transform->GetChild(i));
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// Static fields are registered by address, so scripts and this code share one storage. `cameras`
// is written out by hand because its C++ type does not tell the element type.
constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UiTools, listener, kFieldPrivate),
    COVANE_STATIC_FIELD(UiTools, volumeLoaded, kFieldPrivate),
    COVANE_STATIC_FIELD(UiTools, soundVolume, kFieldPrivate),
    FieldDef{"cameras", "KemraEngine.Camera[]", 0, kFieldPrivate | kFieldStatic, &UiTools::cameras, nullptr},
};
// Overloads share one script name and differ in their parameters: "PlaySound" stands for three
// functions taking three, two and one. A renamed C++ function must keep its script name here.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED("get_soundVolume", &UiTools::GetSoundVolume, kStatic),
    COVANE_METHOD_NAMED("set_soundVolume", &UiTools::SetSoundVolume, kStatic),
    COVANE_METHOD(UiTools, PlaySound, kStatic),
    COVANE_METHOD_NAMED("PlaySound", &UiTools::PlaySoundAtVolume, kStatic),
    COVANE_METHOD_NAMED("PlaySound", &UiTools::PlaySoundOnce, kStatic),
    COVANE_METHOD(UiTools, OpenURL, kStatic),
    COVANE_METHOD(UiTools, RandomRange, kStatic),
    COVANE_METHOD(UiTools, GetHierarchy, kStatic),
    COVANE_METHOD(UiTools, ParseColor, kStatic),
    COVANE_METHOD(UiTools, EncodeColor, kStatic),
    COVANE_METHOD(UiTools, StripSymbols, kStatic),
    COVANE_METHOD(UiTools, UnescapeLineBreaks, kStatic),
    COVANE_METHOD(UiTools, GetCameras, kStatic),
    COVANE_METHOD(UiTools, CachedCameraForLayer, kStatic),
    COVANE_METHOD(UiTools, CameraForLayer, kStatic),
    COVANE_METHOD(UiTools, AddSprite, kStatic),
    COVANE_METHOD(UiTools, FitWidgetCollider, kStatic),
    COVANE_METHOD(UiTools, CalculateNextDepth, kStatic),
    COVANE_METHOD(UiTools, AddChild, kStatic),
    COVANE_METHOD_NAMED("AddChild", &UiTools::AddChildOf, kStatic),
    COVANE_METHOD(UiTools, Destroy, kStatic),
    COVANE_METHOD(UiTools, DestroyObject, kStatic),
    COVANE_METHOD(UiTools, Broadcast, kStatic),
    COVANE_METHOD_NAMED("Broadcast", &UiTools::BroadcastWith, kStatic),
    COVANE_METHOD(UiTools, IsChild, kStatic),
    COVANE_METHOD(UiTools, SetActive, kStatic),
    COVANE_METHOD(UiTools, SetLayer, kStatic),
    COVANE_METHOD(UiTools, RoundVector, kStatic),
    COVANE_METHOD(UiTools, MakePixelPerfect, kStatic),
};
KEMRA_GAME_CLASS(UiToolsClass, With(Game::DeclareGameClass("UiTools", "System.Object", kTypePublic | kTypeSealed,
    sizeof(UiTools)), kFields, kMethods))

constexpr FieldDef kSegmentFields[] = {
    COVANE_FIELD(Segment2D, start, kFieldPublic),
    COVANE_FIELD(Segment2D, end, kFieldPublic),
};
constexpr MethodDef kSegmentMethods[] = {COVANE_METHOD(Segment2D, Make, kStatic)};
// As a value type its registered size counts the object header in front of the 16 bytes of
// coordinates.
KEMRA_GAME_CLASS(Segment2DClass, With(Game::DeclareGameClass("Segment2D", "System.ValueType",
    kTypePublic | kTypeSealed | kTypeSerializable, covane::kObjectHeaderSize + sizeof(Segment2D)), kSegmentFields,
    kSegmentMethods))
}
