/*
 * Turns JSON objects into descriptions of game objects, components and level managers, checking
 * their shape and leaving classes and field values to the build. Scene text goes to the streaming
 * reader, while a parsed prefab is walked here: ReadGameObjects takes one object at a time,
 * ReadOneGameObject reads its own keys, and ReadComponent sorts its components into transform,
 * script or other. One ScenePlace travels through these calls and is updated on the way down, so a
 * message can name the spot. The first problem sets the error and stops the read.
 */
#include "Tools/PlayerDataBuilder/SceneJson.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "Tools/PlayerDataBuilder/DescriptionJson.h"
#include "Tools/PlayerDataBuilder/RequiredComponents.h"
#include "Tools/PlayerDataBuilder/SceneJsonRead.h"
#include "Tools/PlayerDataBuilder/SceneJsonStream.h"

namespace
{
using Json = nlohmann::json;

// The keys of `object` outside `known` are mistakes (a misspelt key would
// otherwise be dropped and the scene silently be another one).
bool CheckKeys(const Json& object, std::initializer_list<const char*> known, const ScenePlace& place, std::string& error)
{
    // nlohmann::json keeps an object's keys sorted, so of several unknown keys the first in that
    // order is reported, not the first in the text.
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool found = false;
        for (const char* name : known)
            found = found || it.key() == name;
        if (!found)
        {
            error = place.Describe(it.key()) + "unknown key";
            return false;
        }
    }
    return true;
}

// The component's keys besides `own` are its stored fields, as JSON text in
// `fields`; the build checks them against the class's transfer. False for a
// value nested too deeply to be copied and written safely.
bool NativeFields(const Json& component, std::initializer_list<const char*> own, const ScenePlace& place,
    std::string& fields, std::string& error)
{
    // With "class" as the own key, {"class": "Light", "m_Range": 5} leaves {"m_Range":5} in
    // `fields`.
    Json kept = Json::object();
    for (auto it = component.begin(); it != component.end(); ++it)
    {
        bool isOwn = false;
        for (const char* name : own)
            isOwn = isOwn || it.key() == name;
        if (isOwn)
            continue;
        // Must precede the copy below, since copying and dumping a JSON value recurse once per
        // level.
        if (JsonNestsDeeperThan(it.value(), kMaxFieldValueDepth))
        {
            error = place.Describe(it.key()) + "a value nests deeper than " + std::to_string(kMaxFieldValueDepth) +
                " levels";
            return false;
        }
        kept[it.key()] = it.value();
    }
    // Without stored fields the text is empty rather than "{}".
    fields = kept.empty() ? std::string() : kept.dump();
    return true;
}

// Splits the entry in two: the values under "fields" belong to the script and go to the game
// object's `fields` list, while the remaining keys are stored fields of the component itself. The
// game object is changed only after the last check has passed.
bool ReadScriptComponent(const Json& component, ScenePlace& place, SceneGameObjectDescription& gameObject,
    std::string& error)
{
    if (!component.contains("script") || !component["script"].is_string() ||
        component["script"].get<std::string>().empty())
    {
        error = place.Describe("script") + "a script component needs its script class as text";
        return false;
    }
    const std::string script = component["script"].get<std::string>();
    // From here on messages name the script as well, and the same text becomes the component's
    // label.
    place.component = "MonoBehaviour(" + script + ")";
    std::vector<SceneFieldValue> fields;
    if (component.contains("fields"))
    {
        const Json& values = component["fields"];
        if (!values.is_object())
        {
            error = place.Describe("fields") + "the fields are an object of name and value";
            return false;
        }
        // The script's class metadata judges each value when the build sets it.
        for (auto it = values.begin(); it != values.end(); ++it)
        {
            if (JsonNestsDeeperThan(it.value(), kMaxFieldValueDepth))
            {
                error = place.Describe(it.key()) + "a value nests deeper than " +
                    std::to_string(kMaxFieldValueDepth) + " levels";
                return false;
            }
            // Each value is kept as JSON text, so a string keeps its quotes: 3 becomes 3, but abc
            // becomes "abc".
            fields.push_back(SceneFieldValue{it.key(), it.value().dump()});
        }
    }
    SceneComponentDescription description;
    description.className = "MonoBehaviour";
    if (!NativeFields(component, {"class", "script", "fields"}, place, description.fields, error))
        return false;
    // Must run before the index below is taken: it is handed the game object, and a script it
    // appended later would shift the numbering.
    AddRequiredComponents(script, gameObject);
    // The index this script gets from the push below: 0 for the first, 1 for the next. `scripts`
    // and `fields` grow together, so one index finds both the class and its values; pushing to
    // only one of them would break the pairing.
    description.scriptEntry = (int)gameObject.scripts.size();
    description.label = place.component;
    gameObject.components.push_back(std::move(description));
    gameObject.scripts.push_back(script);
    gameObject.fields.push_back(std::move(fields));
    return true;
}

bool ReadComponent(const Json& component, ScenePlace& place, SceneGameObjectDescription& gameObject, bool& hasTransform,
    std::string& error)
{
    // Drops the previous component's name, so a malformed entry is not reported under it.
    place.component.clear();
    if (!component.is_object() || !component.contains("class") || !component["class"].is_string())
    {
        error = place.Describe("components") + "a component is an object with its \"class\"";
        return false;
    }
    const std::string className = component["class"].get<std::string>();
    place.component = className;
    if (className == "MonoBehaviour")
        return ReadScriptComponent(component, place, gameObject, error);
    if (className == "Transform")
    {
        // Every game object has its transform, written first whatever its
        // place in the list.
        if (hasTransform)
        {
            error = place.Describe("") + "a game object has one transform";
            return false;
        }
        // The flag belongs to the caller and lasts for one component list. A transform adds no
        // entry to `components`; its stored fields go to `transformFields`.
        hasTransform = true;
        return NativeFields(component, {"class"}, place, gameObject.transformFields, error);
    }
    // The class registry judges the class when the build creates it.
    SceneComponentDescription description;
    description.className = className;
    if (!NativeFields(component, {"class"}, place, description.fields, error))
        return false;
    description.label = className;
    gameObject.components.push_back(std::move(description));
    return true;
}

}

std::string ScenePlace::Describe(const std::string& key) const
{
    std::string text = file;
    if (!path.empty())
        text += ": " + path;
    if (!component.empty())
        text += ": " + component;
    if (!key.empty())
        text += ": \"" + key + "\"";
    return text + ": ";
}

// Gives the bare name instead of the path, which at this depth would string together a thousand
// names.
std::string DescribeTooDeepHierarchy(const ScenePlace& place, const std::string& name)
{
    return place.file + ": " + name + ": \"children\": a hierarchy is at most " + std::to_string(kMaxHierarchyDepth) +
        " game objects deep";
}

std::string DescribeNotAGameObject(const ScenePlace& place)
{
    return place.Describe("gameObjects") + "a game object is an object with a non-empty \"name\"";
}

// Makes the same name checks as ReadOneGameObject, but as a plain yes or no without a message.
bool HasUsableName(const Json& object)
{
    if (!object.is_object() || !object.contains("name") || !object["name"].is_string())
        return false;
    const std::string& name = object["name"].get_ref<const std::string&>();
    return !name.empty() && name.find('\0') == std::string::npos;
}

bool ReadOneGameObject(const Json& object, const std::string& parentPath, int parent, ScenePlace& place,
    SceneGameObjectDescription& gameObject, std::string& error)
{
    // Until the name is known the place is the father's, so an entry without a usable name is
    // reported under its father.
    place.path = parentPath;
    place.component.clear();
    if (!object.is_object() || !object.contains("name") || !object["name"].is_string() ||
        object["name"].get<std::string>().empty())
    {
        error = DescribeNotAGameObject(place);
        return false;
    }
    gameObject.name = object["name"].get<std::string>();
    if (gameObject.name.find('\0') != std::string::npos)
    {
        error = place.Describe("name") + "a name holds no NUL character";
        return false;
    }
    // "Child" under "Root" becomes "Root/Child"; a root's path is its name alone.
    place.path = parentPath.empty() ? gameObject.name : parentPath + "/" + gameObject.name;
    if (!CheckKeys(object, {"name", "tag", "layer", "active", "components", "children"}, place, error))
        return false;
    if (object.contains("tag"))
    {
        if (!object["tag"].is_string() || object["tag"].get<std::string>().empty() ||
            object["tag"].get<std::string>().find('\0') != std::string::npos)
        {
            error = place.Describe("tag") + "a tag is a non-empty name without NUL characters";
            return false;
        }
        gameObject.tag = object["tag"].get<std::string>();
    }
    if (object.contains("layer"))
    {
        const Json& layer = object["layer"];
        // A fraction such as 3.0 is no integer and is refused. An unsigned number too large for
        // int64_t turns negative in the conversion, so the lower bound catches it.
        if (!layer.is_number_integer() || layer.get<int64_t>() < 0 || layer.get<int64_t>() > 31)
        {
            error = place.Describe("layer") + "a layer is a whole number from 0 to 31";
            return false;
        }
        gameObject.layer = (uint32_t)layer.get<int64_t>();
    }
    if (object.contains("active"))
    {
        if (!object["active"].is_boolean())
        {
            error = place.Describe("active") + "the active flag is true or false";
            return false;
        }
        gameObject.active = object["active"].get<bool>();
    }
    if (object.contains("components"))
    {
        const Json& components = object["components"];
        if (!components.is_array())
        {
            error = place.Describe("components") + "the components are an array";
            return false;
        }
        bool hasTransform = false;
        for (const Json& component : components)
            if (!ReadComponent(component, place, gameObject, hasTransform, error))
                return false;
        // Otherwise a message about "children" would name the last component read.
        place.component.clear();
    }
    if (object.contains("children") && !object["children"].is_array())
    {
        error = place.Describe("children") + "the children are an array of game objects";
        return false;
    }
    gameObject.parent = parent;
    gameObject.source = place.file + ": " + place.path;
    gameObject.path = place.path;
    return true;
}

// Walks depth first with an explicit stack. Lists are pushed in reverse so that the first entry is
// popped first: for roots A (children B and C) and D the stack yields A, B, C, D. Objects are
// appended as they are read, so on failure those read before the bad one remain in `scene`.
bool ReadGameObjects(const std::vector<const Json*>& roots, const GameObjectsFather& father, ScenePlace& place,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    struct Pending
    {
        // Points into the caller's parsed tree, which must stay unchanged and alive during the
        // walk.
        const Json* object;
        int parent;
        size_t depth;
    };
    std::vector<Pending> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        pending.push_back(Pending{*it, father.index, father.depth});
    while (!pending.empty())
    {
        const Pending next = pending.back();
        // The comparison also covers roots, whose father index of -1 must never be used to index
        // `scene`.
        pending.pop_back();
        // The outer father may still be on its way into the scene.
        const std::string parentPath = next.parent == father.index ? father.path : scene[(size_t)next.parent].path;
        SceneGameObjectDescription gameObject;
        if (!ReadOneGameObject(*next.object, parentPath, next.parent, place, gameObject, error))
            return false;
        // The test for the key has to come first, as operator[] on a const JSON object requires
        // the key to exist. ReadOneGameObject has already made sure the value is an array.
        const bool hasChildren = next.object->contains("children") && !(*next.object)["children"].empty();
        // Roots have depth 1, so an object at depth 1000 is accepted without children and refused
        // with them.
        if (hasChildren && next.depth >= kMaxHierarchyDepth)
        {
            error = DescribeTooDeepHierarchy(place, gameObject.name);
            return false;
        }
        // Taken before the push, this is the position the object is about to get, and its children
        // carry it as their parent. A father's index is therefore always lower than its
        // children's.
        const int index = (int)scene.size();
        scene.push_back(std::move(gameObject));
        if (!hasChildren)
            continue;
        const Json& children = (*next.object)["children"];
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(Pending{&*it, index, next.depth + 1});
    }
    return true;
}

// Entries are appended one by one, so those before a faulty one stay in `out` when this returns
// false.
bool ReadLevelManagers(const Json& list, const ScenePlace& place, std::vector<SceneComponentDescription>& out,
    std::string& error)
{
    if (!list.is_array())
    {
        error = place.Describe("levelManagers") + "the level managers are an array";
        return false;
    }
    for (const Json& manager : list)
    {
        if (!manager.is_object() || !manager.contains("class") || !manager["class"].is_string())
        {
            error = place.Describe("levelManagers") + "a level manager is an object with its \"class\"";
            return false;
        }
        SceneComponentDescription description;
        description.className = manager["class"].get<std::string>();
        if (!NativeFields(manager, {"class"}, place, description.fields, error))
            return false;
        // Level managers have no game object path, so the label is file and class, as in
        // "level.json: RenderSettings".
        description.label = place.file + ": " + description.className;
        out.push_back(std::move(description));
    }
    return true;
}

bool ParseSceneJson(std::string text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error,
    std::vector<SceneComponentDescription>* levelManagers)
{
    ScenePlace place;
    place.file = fileName;
    // Read while parsing: a large scene's parsed tree would take several
    // times its text's memory beside the descriptions built from it.
    return StreamSceneJson(text, place, scene, error, levelManagers);
}

bool ReadPrefabGameObject(const nlohmann::json& gameObject, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    ScenePlace place;
    place.file = fileName;
    // Read into a local list, so a failure leaves `scene` untouched and a success replaces its
    // contents instead of adding to them.
    std::vector<SceneGameObjectDescription> parsed;
    // The default father has index -1, an empty path and depth 1, which makes the prefab's object
    // a root.
    if (!ReadGameObjects({&gameObject}, GameObjectsFather(), place, parsed, error))
        return false;
    scene = std::move(parsed);
    return true;
}
