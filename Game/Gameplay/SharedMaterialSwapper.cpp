/*
 * Swaps the materials on a target's renderers for copies made once at start. Awake fills copies in
 * parallel with sourceMaterials, so one index means the same kind in both arrays. Later lookups
 * match a material's name against the sources and read the copy at the index found, so they need
 * Awake to have run first.
 */
#include "Game/Gameplay/SharedMaterialSwapper.h"

#include "Game/ScriptCalls.h"

SharedMaterialSwapper* SharedMaterialSwapper::Instance = nullptr;

namespace
{
constexpr const char* kMaterialClass = "KemraEngine.Material";

// An index past the end gives null, so callers need no length check of their own.
KemraEngine::Material* MaterialAt(covane::Array* array, size_t index)
{
    return index < covane::ArrayLength(array) ? static_cast<KemraEngine::Material*>(covane::ArrayGetObject(array, index))
                                              : nullptr;
}

// A new array of `length` keeping the first entries of `from`.
covane::Array* Resized(covane::Array* from, size_t length)
{
    static covane::Class* materialClass = covane::ClassFromFullName(kMaterialClass);
    covane::Array* grown = covane::ArrayNew(materialClass, length);
    // Both lengths bound the loop: growing 3 entries to 5 copies slots 0 to 2, while shrinking 5
    // to 3 drops the last two.
    for (size_t i = 0; i < length && i < covane::ArrayLength(from); ++i)
        covane::ArraySetObject(grown, i, covane::ArrayGetObject(from, i));
    return grown;
}

bool SameText(covane::String* a, covane::String* b)
{
    return covane::StringToUTF8(a) == covane::StringToUTF8(b);
}
}

void SharedMaterialSwapper::Awake()
{
    Instance = this;
    // Both arrays get the same fixed length, so an index found in one is valid in the other.
    sourceMaterials = Resized(sourceMaterials, kMaterialKindCount);
    copies = Resized(copies, kMaterialKindCount);
    for (size_t i = 0; i < kMaterialKindCount; ++i)
    {
        // A kind the scene gives no material has no copy: the lookups skip it.
        KemraEngine::Material* source = MaterialAt(sourceMaterials, i);
        KemraEngine::Material* copy = nullptr;
        if (Game::IsLive(source))
        {
            copy = KemraEngine::Material::NewCopy(source);
            // Lookups go by name, so a copy already on a renderer is matched again only if some
            // source bears the suffixed name.
            copy->set_name(covane::StringNew((covane::StringToUTF8(source->get_name()) + kCopySuffix).c_str()));
        }
        covane::ArraySetObject(copies, i, copy);
    }
}

KemraEngine::Material* SharedMaterialSwapper::GetSource(int32_t index)
{
    return index >= 0 ? MaterialAt(sourceMaterials, static_cast<size_t>(index)) : nullptr;
}

// Entries without a live source or copy are passed over, so an index returned here has a copy to
// use. If sources 1 and 4 share a name, 1 is returned; no match gives -1.
int32_t SharedMaterialSwapper::SourceIndexNamed(covane::String* name)
{
    for (size_t i = 0; i < covane::ArrayLength(sourceMaterials); ++i)
    {
        KemraEngine::Material* source = MaterialAt(sourceMaterials, i);
        if (Game::IsLive(source) && Game::IsLive(MaterialAt(copies, i)) && SameText(source->get_name(), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A material that is not live raises a null reference, while one with no matching source gives
// null.
KemraEngine::Material* SharedMaterialSwapper::GetCopy(KemraEngine::Material* material)
{
    if (!Game::IsLive(material))
        Game::RaiseNullReference();
    const int32_t index = SourceIndexNamed(material->get_name());
    return index >= 0 ? MaterialAt(copies, static_cast<size_t>(index)) : nullptr;
}

void SharedMaterialSwapper::ReplaceOn(KemraEngine::GameObject* target)
{
    if (!Game::IsLive(target))
        Game::RaiseNullReference();
    covane::Array* renderers = target->GetComponentsInChildren<KemraEngine::Renderer>(true);
    for (size_t r = 0; r < covane::ArrayLength(renderers); ++r)
    {
        auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, r));
        covane::Array* shared = renderer->get_sharedMaterials();
        for (size_t m = 0; m < covane::ArrayLength(shared); ++m)
        {
            KemraEngine::Material* material = MaterialAt(shared, m);
            if (!Game::IsLive(material))
                continue;
            const int32_t index = SourceIndexNamed(material->get_name());
            // Without a match the slot keeps its material: {A, null, B} with only B known becomes
            // {A, null, copy of B}.
            if (index >= 0)
                covane::ArraySetObject(shared, m, MaterialAt(copies, static_cast<size_t>(index)));
        }
        // The edited array is handed back whole, once per renderer, after its slots are done.
        renderer->set_sharedMaterials(shared);
    }
}

namespace
{
using namespace covane;

// copies is left out of serialization because Awake rebuilds each slot from sourceMaterials.
constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(SharedMaterialSwapper, sourceMaterials, "KemraEngine.Material[]", kFieldPublic),
    COVANE_FIELD_TYPED(SharedMaterialSwapper, copies, "KemraEngine.Material[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(SharedMaterialSwapper, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(SharedMaterialSwapper, Awake, kMethodPrivate),
    COVANE_METHOD(SharedMaterialSwapper, GetCopy, kMethodPublic),
    COVANE_METHOD(SharedMaterialSwapper, ReplaceOn, kMethodPublic),
    COVANE_METHOD(SharedMaterialSwapper, GetSource, kMethodPublic),
};
KEMRA_GAME_CLASS(SharedMaterialSwapperClass, With(Game::DeclareGameClass("SharedMaterialSwapper",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(SharedMaterialSwapper)), kFields, kMethods))
}
