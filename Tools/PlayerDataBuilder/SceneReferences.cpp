/*
 * Finds the object that a JSON reference in a field value means. ResolveSceneReference sends
 * {"asset": ...} to the asset lookup; otherwise it finds the game object by path or name, then
 * picks that game object or one of its components. The caller's `fits` test decides which objects
 * the field can hold, and an ambiguous match is refused instead of guessed. SceneGameObjectNames
 * offers the same paths and names in compact form, so the search can work without the full
 * descriptions.
 */
#include "Tools/PlayerDataBuilder/SceneReferences.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"

int FindClassIDByName(const std::string& name)
{
    // Walks the class IDs in rising order and returns the first match. IDs without type
    // information are skipped.
    for (int id = 0; id < kMaxClassCount; ++id)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(id);
        if (rtti != nullptr && rtti->className != nullptr && name == rtti->className)
            return id;
    }
    return -1;
}

// Packs all paths into one string, and a name is stored only as the length of its path's tail.
// Paths "A" and "A/Bc" with names "A" and "Bc" give the text "AA/Bc", starts 0, 1, 5 and name
// sizes 1, 2.
SceneGameObjectNames::SceneGameObjectNames(const std::vector<SceneGameObjectDescription>& scene)
{
    // The total is summed first so that the text is allocated once at its final length.
    size_t size = 0;
    for (const SceneGameObjectDescription& gameObject : scene)
        size += gameObject.path.size();
    m_Text.reserve(size);
    m_PathStarts.reserve(scene.size() + 1);
    m_NameSizes.reserve(scene.size());
    for (const SceneGameObjectDescription& gameObject : scene)
    {
        m_PathStarts.push_back(m_Text.size());
        m_Text += gameObject.path;
        // The default scene's and code-made game objects may give a path
        // that does not end in their name: found by their path only.
        const bool endsInName = StringEndsWith(gameObject.path, gameObject.name);
        m_NameSizes.push_back(endsInName ? (uint32_t)gameObject.name.size() : 0);
    }
    // One extra start closes the last path, so path i runs from start i to start i + 1 without a
    // special case.
    m_PathStarts.push_back(m_Text.size());
}

namespace
{
// The game object a reference's path names: by path, else by a name no
// other game object has. -1 with `error` otherwise.
int FindReferencedGameObject(const SceneObjects& objects, const std::string& path, std::string& error)
{
    const std::vector<SceneGameObjectDescription>& scene = *objects.scene;
    const SceneGameObjectNames* names = objects.names;
    int byPath = -1;
    int byName = -1;
    int named = 0;
    int pathed = 0;
    // When the compact names are given, both the count and the comparisons come from them, and the
    // descriptions are not read.
    const size_t count = names != nullptr ? names->size() : scene.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (names != nullptr ? names->Path(i) == path : scene[i].path == path)
        {
            byPath = (int)i;
            ++pathed;
        }
        if (names != nullptr ? names->Name(i) == path : scene[i].name == path)
        {
            byName = (int)i;
            ++named;
        }
    }
    // A unique path wins over names. With game objects "Door" and "House/Door", both named "Door",
    // the reference "Door" matches one path and two names and means the first.
    if (pathed == 1)
        return byPath;
    // Names count only when no path matched. Two equal paths are ambiguous in themselves, whatever
    // the names say.
    if (pathed > 1 || (pathed == 0 && named > 1))
    {
        error = "the reference \"" + path + "\" names two game objects";
        return -1;
    }
    if (named == 1)
        return byName;
    error = "the reference \"" + path + "\" names no game object of the scene";
    return -1;
}

// Whether `object` is of the class a reference's "class" names: a class of
// the registry (or one derived from it), or a script component's class.
bool IsOfNamedClass(Object& object, const std::string& className)
{
    // The registry is asked first, so a registered class hides a script class of the same name.
    const int classID = FindClassIDByName(className);
    if (classID >= 0)
        return IsDerivedFrom(object.GetClassID(), classID);
    if (object.GetClassID() != MonoBehaviour::kClassID)
        return false;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    ScriptingClassPtr named = EngineClass(className.c_str());
    // A script component is judged by the class of its instance, so one without an instance does
    // not match. Classes derived from the named one do.
    return named != nullptr && behaviour.HasInstance() &&
        ScriptingClassIsSubclassOf(ScriptingObjectGetClass(behaviour.GetInstance()), named);
}

// The game object's one component that fits, or null (none, or several).
Object* OneFittingComponent(GameObject& gameObject, const std::function<bool(Object&)>& fits)
{
    Object* one = nullptr;
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
    {
        Component& component = gameObject.GetComponentAtIndex(c);
        if (!fits(component))
            continue;
        // A second fit ends the search with null, which the caller reports in the same way as no
        // fit at all.
        if (one != nullptr)
            return nullptr;
        one = &component;
    }
    return one;
}


// {"asset": "Path"}: the imported asset, or its root's one fitting component.
bool ResolveAssetReference(const SceneObjects& objects, const nlohmann::json& reference,
    const std::function<bool(Object&)>& fits, Object*& found, std::string& error)
{
    // The caller has already found the "asset" key, so a size of 1 means that it stands alone.
    if (reference.size() != 1 || !reference["asset"].is_string())
    {
        error = "an asset reference is {\"asset\": \"Path/under/Data\"} alone";
        return false;
    }
    const std::string path = reference["asset"].get<std::string>();
    if (!objects.findAsset)
    {
        error = "no content folder is given, so no asset can be named";
        return false;
    }
    if (!objects.findAsset(path, found, error))
        return false;
    // A prefab named where a component fits: its root's one component
    // of the field's class (an atlas, a font).
    if (!fits(*found) && found->GetClassID() == GameObject::kClassID)
        found = OneFittingComponent(static_cast<GameObject&>(*found), fits);
    // `found` may have become null in the step above, so it is tested before `fits` is called on
    // it.
    if (found == nullptr || !fits(*found))
    {
        error = "the asset \"" + path + "\" does not fit this field";
        found = nullptr;
        return false;
    }
    return true;
}

// The one component of `gameObject` of the named class (any, when empty)
// that fits; false with `error` for none or two.
bool FindNamedComponent(GameObject& gameObject, const std::string& path, const std::string& className,
    const std::function<bool(Object&)>& fits, Object*& found, std::string& error)
{
    // `found` must be null on entry, because it also marks that one component has already matched.
    // ResolveSceneReference clears it first.
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
    {
        Component* entry = gameObject.GetComponentPtrAtIndex(c);
        if (entry == nullptr)
            continue;
        Component& component = *entry;
        // The named class narrows the choice but does not replace `fits`: a component of the right
        // class that the field cannot hold is passed over.
        if ((!className.empty() && !IsOfNamedClass(component, className)) || !fits(component))
            continue;
        if (found != nullptr)
        {
            error = "the reference \"" + path + "\" names two components that fit; name one by its \"class\"";
            return false;
        }
        found = &component;
    }
    if (found != nullptr)
        return true;
    error = className.empty() ? "\"" + path + "\" has no component that fits this field"
                              : "\"" + path + "\" has no component of class \"" + className + "\" that fits this field";
    return false;
}
}

bool ResolveSceneReference(const SceneObjects& objects, const nlohmann::json& reference,
    const std::function<bool(Object&)>& fits, Object*& found, std::string& error)
{
    found = nullptr;
    if (reference.contains("asset"))
        return ResolveAssetReference(objects, reference, fits, found, error);
    // Checks each key and value given, so a misspelled key is reported by name and a "class" that
    // is present is known to be a non-empty string when it is read below.
    for (auto it = reference.begin(); it != reference.end(); ++it)
    {
        if (it.key() != "ref" && it.key() != "class")
        {
            error = "a reference has \"ref\" and optionally \"class\", not \"" + it.key() + "\"";
            return false;
        }
        if (!it.value().is_string() || it.value().get<std::string>().empty())
        {
            error = "a reference's \"" + it.key() + "\" is a non-empty name";
            return false;
        }
    }
    const std::string path = reference["ref"].get<std::string>();
    const int index = FindReferencedGameObject(objects, path, error);
    if (index < 0)
        return false;
    // The list is indexed like the scene descriptions, with null for a game object that was not
    // made.
    GameObject* gameObject = objects.gameObjects[(size_t)index];
    if (gameObject == nullptr)
    {
        error = "the reference \"" + path + "\" names a game object that is not built";
        return false;
    }
    const std::string className = reference.contains("class") ? reference["class"].get<std::string>() : std::string();
    // Without a class the game object itself is tried first and then its components, so {"ref":
    // "Door"} can fill either a game object field or a component field. The class "GameObject"
    // asks for the game object alone and does not fall through to the components.
    if (className.empty() || className == "GameObject")
    {
        if (fits(*gameObject))
        {
            found = gameObject;
            return true;
        }
        if (className == "GameObject")
        {
            error = "the game object \"" + path + "\" does not fit this field";
            return false;
        }
    }
    return FindNamedComponent(*gameObject, path, className, fits, found, error);
}

ScriptingClassPtr EngineClass(const char* fullName)
{
    return covane::ClassFromFullName(fullName);
}
