/*
 * Advances a running texture offset each frame and writes it to one material of the object's
 * renderer, and looks up shared materials in a two-level table of sets and kinds. The scroller and
 * the table do not call each other. The table is reached through its static Instance, which stays
 * null until its Awake has run. The definitions at the end register the classes, their fields and
 * their methods by name with the script runtime.
 */
#include "Game/Gameplay/TextureScroller.h"

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

MaterialPropertySet* MaterialPropertySet::Instance = nullptr;

void TextureScroller::Construct()
{
    // One offset unit per second along x: a frame of 0.02 s moves the offset from (0, 0) to (0.02,
    // 0).
    speed = KemraEngine::Vector2(1.0f, 0.0f);
    propertyName = covane::StringNew(kDefaultProperty);
}

void TextureScroller::Update()
{
    const float delta = FrameTime::Delta(true);
    // The sum is taken before the renderer is checked, so scrolling goes on while the renderer is
    // off and shows no lag when it comes back.
    offset = KemraEngine::Vector2(offset.x + speed.x * delta, offset.y + speed.y * delta);
    auto* renderer = GetComponent<KemraEngine::Renderer>();
    if (!Game::IsLive(renderer) || !renderer->get_enabled())
        return;
    covane::Array* own = renderer->get_materials();
    // A missing or disabled renderer ends the frame quietly, but a wrong index is an error. With
    // two materials, 0 and 1 pass, while -1 and 2 raise.
    if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= covane::ArrayLength(own))
        covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(own, static_cast<size_t>(materialIndex)));
    if (!Game::IsLive(material))
        Game::RaiseNullReference();
    material->SetTextureOffset(propertyName, offset);
}

void MaterialPropertySet::Entry::Construct()
{
    static covane::Class* materialClass = covane::ClassFromFullName("KemraEngine.Material");
    // Both arrays get one slot per kind. Get compares with the actual array length, not with this
    // constant, so an array of another length is still read within its bounds.
    materials = covane::ArrayNew(materialClass, kMaterialKindCount);
    alternates = covane::ArrayNew(materialClass, kMaterialKindCount);
}

KemraEngine::Material* MaterialPropertySet::Get(int32_t set, int32_t item)
{
    if (set < 0 || static_cast<size_t>(set) >= covane::ArrayLength(sets))
        return nullptr;
    // An index past either end gives null, but an empty slot inside the range raises: with two
    // sets, set 2 returns null, while set 1 holding no entry is a null-reference error.
    auto* entry = static_cast<Entry*>(covane::ArrayGetObject(sets, static_cast<size_t>(set)));
    if (entry == nullptr)
        Game::RaiseNullReference();
    if (entry->materials == nullptr || item < 0 || static_cast<size_t>(item) >= covane::ArrayLength(entry->materials))
        return nullptr;
    return static_cast<KemraEngine::Material*>(covane::ArrayGetObject(entry->materials, static_cast<size_t>(item)));
}

namespace
{
using namespace covane;

constexpr FieldDef kScrollerFields[] = {
    COVANE_FIELD(TextureScroller, materialIndex, kFieldPublic),
    COVANE_FIELD(TextureScroller, speed, kFieldPublic),
    COVANE_FIELD(TextureScroller, propertyName, kFieldPublic),
    COVANE_FIELD(TextureScroller, offset, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kScrollerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TextureScroller::Construct, kMethodPublic),
    COVANE_METHOD(TextureScroller, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TextureScrollerClass, With(Game::DeclareGameClass("TextureScroller", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TextureScroller)), kScrollerFields, kScrollerMethods))

constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD_TYPED(MaterialPropertySet::Entry, materials, "KemraEngine.Material[]", kFieldPublic),
    COVANE_FIELD_TYPED(MaterialPropertySet::Entry, alternates, "KemraEngine.Material[]", kFieldPublic),
};
constexpr MethodDef kEntryMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MaterialPropertySet::Entry::Construct, kMethodPublic),
};
KEMRA_GAME_CLASS(MaterialPropertySetEntryClass, With(Game::DeclareGameClass("MaterialPropertySet/Entry", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(MaterialPropertySet::Entry)), kEntryFields, kEntryMethods))

constexpr FieldDef kSetFields[] = {
    COVANE_FIELD_TYPED(MaterialPropertySet, sets, "MaterialPropertySet/Entry[]", kFieldPublic),
    COVANE_STATIC_FIELD(MaterialPropertySet, Instance, kFieldPublic),
};
constexpr MethodDef kSetMethods[] = {
    COVANE_METHOD(MaterialPropertySet, Awake, kMethodPrivate),
    COVANE_METHOD(MaterialPropertySet, Get, kMethodPublic),
};
KEMRA_GAME_CLASS(MaterialPropertySetClass, With(Game::DeclareGameClass("MaterialPropertySet", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MaterialPropertySet)), kSetFields, kSetMethods))
}
