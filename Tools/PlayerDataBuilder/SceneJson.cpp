#include "Tools/PlayerDataBuilder/SceneJson.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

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

const char* KindName(const Json& value)
{
    return value.type_name();
}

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

// A field value in the text the script-field setter parses after the
// field's type: it judges range and kind, since only it knows the type.
bool FieldValueText(const Json& value, const Place& place, const std::string& key, std::string& text,
    std::string& error)
{
    if (value.is_boolean())
        text = value.get<bool>() ? "true" : "false";
    else if (value.is_number_integer() || value.is_number_unsigned())
        text = value.dump();
    else if (value.is_number_float())
        text = value.dump();
    else if (value.is_string())
        text = value.get<std::string>();
    else if (value.is_object() && value.size() == 1 && value.contains("ref") && value["ref"].is_string())
    {
        text = value["ref"].get<std::string>();
        if (text.empty())
        {
            error = place.Describe(key) + "a reference names no game object";
            return false;
        }
    }
    else
    {
        error = place.Describe(key) + "a " + KindName(value) +
            " is not a field value (a number, true/false, text or {\"ref\": \"Name\"})";
        return false;
    }
    return true;
}

bool ReadScriptComponent(const Json& component, Place& place, SceneGameObjectDescription& gameObject,
    std::string& error)
{
    if (!CheckKeys(component, {"class", "script", "fields"}, place, error))
        return false;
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
        for (auto it = values.begin(); it != values.end(); ++it)
        {
            SceneFieldValue field;
            field.name = it.key();
            if (!FieldValueText(it.value(), place, it.key(), field.value, error))
                return false;
            fields.push_back(std::move(field));
        }
    }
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
        // Every game object has its transform; its stored fields are
        // written with their start values.
        if (!CheckKeys(component, {"class"}, place, error))
            return false;
        if (hasTransform)
        {
            error = place.Describe("") + "a game object has one transform";
            return false;
        }
        hasTransform = true;
        return true;
    }
    error = place.Describe("class") + "unknown or unsupported component class \"" + className + "\"";
    return false;
}

bool ReadGameObject(const Json& object, Place& place, std::set<std::string>& names,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    place.path.clear();
    place.component.clear();
    if (!object.is_object() || !object.contains("name") || !object["name"].is_string() ||
        object["name"].get<std::string>().empty())
    {
        error = place.Describe("gameObjects") + "a game object is an object with a non-empty \"name\"";
        return false;
    }
    SceneGameObjectDescription gameObject;
    gameObject.name = object["name"].get<std::string>();
    place.path = gameObject.name;
    if (!CheckKeys(object, {"name", "layer", "active", "components"}, place, error))
        return false;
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
    // References name game objects by their names: two of one name would
    // make a reference to either mean both.
    if (!names.insert(gameObject.name).second)
    {
        error = place.Describe("name") + "two game objects have this name";
        return false;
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
    }
    gameObject.source = place.file + ": " + gameObject.name;
    scene.push_back(std::move(gameObject));
    return true;
}
}

bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    Place place;
    place.file = fileName;
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
    {
        error = place.Describe("") + "not valid JSON";
        return false;
    }
    if (!root.is_object())
    {
        error = place.Describe("") + "a scene is an object with its \"gameObjects\"";
        return false;
    }
    if (!CheckKeys(root, {"gameObjects"}, place, error))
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
        std::set<std::string> names;
        for (const Json& object : objects)
            if (!ReadGameObject(object, place, names, parsed, error))
                return false;
    }
    scene = std::move(parsed);
    return true;
}
