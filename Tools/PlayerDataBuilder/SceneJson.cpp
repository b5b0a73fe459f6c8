#include "Tools/PlayerDataBuilder/SceneJson.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;

// Where a problem lies, built up as the reader descends: the file, then the
// game object's path, the component and the key.
struct Place
{
    std::string file;
    std::string path;
    std::string component;

    std::string Describe(const std::string& key) const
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
};

// What the reader carries from game object to game object.
struct Reading
{
    std::vector<std::string> paths;
};


// The keys of `object` outside `known` are mistakes (a misspelt key would
// otherwise be dropped and the scene silently be another one).
bool CheckKeys(const Json& object, std::initializer_list<const char*> known, const Place& place, std::string& error)
{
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

// The component's keys besides `own` are its stored fields, as JSON text;
// the build checks them against the class's transfer.
std::string NativeFields(const Json& component, std::initializer_list<const char*> own)
{
    Json fields = Json::object();
    for (auto it = component.begin(); it != component.end(); ++it)
    {
        bool isOwn = false;
        for (const char* name : own)
            isOwn = isOwn || it.key() == name;
        if (!isOwn)
            fields[it.key()] = it.value();
    }
    return fields.empty() ? std::string() : fields.dump();
}

bool ReadScriptComponent(const Json& component, Place& place, SceneGameObjectDescription& gameObject,
    std::string& error)
{
    if (!component.contains("script") || !component["script"].is_string() ||
        component["script"].get<std::string>().empty())
    {
        error = place.Describe("script") + "a script component needs its script class as text";
        return false;
    }
    const std::string script = component["script"].get<std::string>();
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
            fields.push_back(SceneFieldValue{it.key(), it.value().dump()});
    }
    SceneComponentDescription description;
    description.className = "MonoBehaviour";
    description.fields = NativeFields(component, {"class", "script", "fields"});
    description.scriptEntry = (int)gameObject.scripts.size();
    description.label = place.component;
    gameObject.components.push_back(std::move(description));
    gameObject.scripts.push_back(script);
    gameObject.fields.push_back(std::move(fields));
    return true;
}

bool ReadComponent(const Json& component, Place& place, SceneGameObjectDescription& gameObject, bool& hasTransform,
    std::string& error)
{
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
        hasTransform = true;
        gameObject.transformFields = NativeFields(component, {"class"});
        return true;
    }
    // The class registry judges the class when the build creates it.
    SceneComponentDescription description;
    description.className = className;
    description.fields = NativeFields(component, {"class"});
    description.label = className;
    gameObject.components.push_back(std::move(description));
    return true;
}

bool ReadGameObject(const Json& object, int parent, Place& place, Reading& reading,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    const std::string parentPath = parent < 0 ? std::string() : reading.paths[(size_t)parent];
    place.path = parentPath;
    place.component.clear();
    if (!object.is_object() || !object.contains("name") || !object["name"].is_string() ||
        object["name"].get<std::string>().empty())
    {
        error = place.Describe("gameObjects") + "a game object is an object with a non-empty \"name\"";
        return false;
    }
    SceneGameObjectDescription gameObject;
    gameObject.name = object["name"].get<std::string>();
    gameObject.parent = parent;
    place.path = parentPath.empty() ? gameObject.name : parentPath + "/" + gameObject.name;
    if (!CheckKeys(object, {"name", "tag", "layer", "active", "components", "children"}, place, error))
        return false;
    if (object.contains("tag"))
    {
        if (!object["tag"].is_string() || object["tag"].get<std::string>().empty())
        {
            error = place.Describe("tag") + "a tag is a non-empty name";
            return false;
        }
        gameObject.tag = object["tag"].get<std::string>();
    }
    if (object.contains("layer"))
    {
        const Json& layer = object["layer"];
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
        place.component.clear();
    }
    if (object.contains("children") && !object["children"].is_array())
    {
        error = place.Describe("children") + "the children are an array of game objects";
        return false;
    }
    // The game object goes in before its children, so that every father
    // precedes its children in the scene.
    const int index = (int)scene.size();
    gameObject.source = place.file + ": " + place.path;
    gameObject.path = place.path;
    reading.paths.push_back(place.path);
    scene.push_back(std::move(gameObject));
    if (object.contains("children"))
        for (const Json& child : object["children"])
            if (!ReadGameObject(child, index, place, reading, scene, error))
                return false;
    return true;
}

}

namespace
{
// "levelManagers": [{"class": "RenderSettings", "m_Fog": true}, ...]; the
// build judges classes and fields.
bool ReadLevelManagers(const Json& list, const Place& place, std::vector<SceneComponentDescription>& out,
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
        description.fields = NativeFields(manager, {"class"});
        description.label = place.file + ": " + description.className;
        out.push_back(std::move(description));
    }
    return true;
}
}

bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error,
    std::vector<SceneComponentDescription>* levelManagers)
{
    Place place;
    place.file = fileName;
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
    {
        error = place.Describe("") + DescribeJsonSyntaxError(text);
        return false;
    }
    if (!root.is_object())
    {
        error = place.Describe("") + "a scene is an object with its \"gameObjects\"";
        return false;
    }
    if (!CheckKeys(root, levelManagers != nullptr ? std::initializer_list<const char*>{"gameObjects", "levelManagers"}
                                                  : std::initializer_list<const char*>{"gameObjects"},
            place, error))
        return false;
    std::vector<SceneComponentDescription> managers;
    if (root.contains("levelManagers") && !ReadLevelManagers(root["levelManagers"], place, managers, error))
        return false;
    std::vector<SceneGameObjectDescription> parsed;
    if (root.contains("gameObjects"))
    {
        const Json& objects = root["gameObjects"];
        if (!objects.is_array())
        {
            error = place.Describe("gameObjects") + "the game objects are an array";
            return false;
        }
        Reading reading;
        for (const Json& object : objects)
            if (!ReadGameObject(object, -1, place, reading, parsed, error))
                return false;
    }
    scene = std::move(parsed);
    if (levelManagers != nullptr)
        *levelManagers = std::move(managers);
    return true;
}
