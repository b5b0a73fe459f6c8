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

// A field value that refers to a game object, checked once every game
// object of the scene is known.
struct PendingReference
{
    size_t gameObject;
    size_t entry;
    size_t field;
    std::string where;
};

// What the reader carries from game object to game object.
struct Reading
{
    std::set<std::string> names;
    std::vector<std::string> paths;
    std::vector<PendingReference> references;
    // Null where the caller takes no animation components.
    bool takesAnimations = false;
    std::vector<SceneAnimationDescription> animations;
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
bool FieldValueText(const Json& value, const Place& place, const std::string& key, std::string& text, bool& reference,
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
        reference = true;
        if (text.empty())
        {
            error = place.Describe(key) + "a reference names no game object";
            return false;
        }
    }
    else
    {
        error = place.Describe(key) + "a JSON " + KindName(value) +
            " is not a field value (a number, true/false, text or {\"ref\": \"Name\"})";
        return false;
    }
    return true;
}

bool ReadScriptComponent(const Json& component, Place& place, SceneGameObjectDescription& gameObject,
    size_t index, Reading& reading, std::string& error)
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
            bool reference = false;
            if (!FieldValueText(it.value(), place, it.key(), field.value, reference, error))
                return false;
            if (reference)
                reading.references.push_back(
                    PendingReference{index, gameObject.scripts.size(), fields.size(), place.Describe(it.key())});
            fields.push_back(std::move(field));
        }
    }
    gameObject.scripts.push_back(script);
    gameObject.fields.push_back(std::move(fields));
    return true;
}

bool ReadAnimationComponent(const Json& component, Place& place, size_t index, Reading& reading, std::string& error)
{
    if (!CheckKeys(component, {"class", "clips", "playAutomatically", "wrapMode"}, place, error))
        return false;
    for (const SceneAnimationDescription& earlier : reading.animations)
        if (earlier.gameObject == (int)index)
        {
            error = place.Describe("") + "a game object has one animation component";
            return false;
        }
    SceneAnimationDescription animation;
    animation.gameObject = (int)index;
    if (!component.contains("clips") || !component["clips"].is_array() || component["clips"].empty())
    {
        error = place.Describe("clips") + "an animation component lists its clip description files";
        return false;
    }
    for (const Json& clip : component["clips"])
    {
        if (!clip.is_string() || clip.get<std::string>().empty())
        {
            error = place.Describe("clips") + "a clip is named by its description file";
            return false;
        }
        animation.clipFiles.push_back(clip.get<std::string>());
    }
    if (component.contains("playAutomatically"))
    {
        if (!component["playAutomatically"].is_boolean())
        {
            error = place.Describe("playAutomatically") + "the flag is true or false";
            return false;
        }
        animation.playAutomatically = component["playAutomatically"].get<bool>();
    }
    if (component.contains("wrapMode"))
    {
        const Json& mode = component["wrapMode"];
        const int value = mode.is_number_integer() ? mode.get<int>() : -1;
        if (value != 0 && value != 1 && value != 2 && value != 4 && value != 8)
        {
            error = place.Describe("wrapMode") + "a wrap mode is 0, 1, 2, 4 or 8";
            return false;
        }
        animation.wrapMode = value;
    }
    reading.animations.push_back(std::move(animation));
    return true;
}

bool ReadComponent(const Json& component, Place& place, SceneGameObjectDescription& gameObject, size_t index,
    Reading& reading, bool& hasTransform, std::string& error)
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
        return ReadScriptComponent(component, place, gameObject, index, reading, error);
    if (className == "Animation" && reading.takesAnimations)
        return ReadAnimationComponent(component, place, index, reading, error);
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
    if (!CheckKeys(object, {"name", "layer", "active", "components", "children"}, place, error))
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
    if (!reading.names.insert(gameObject.name).second)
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
            if (!ReadComponent(component, place, gameObject, scene.size(), reading, hasTransform, error))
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
    reading.paths.push_back(place.path);
    scene.push_back(std::move(gameObject));
    if (object.contains("children"))
        for (const Json& child : object["children"])
            if (!ReadGameObject(child, index, place, reading, scene, error))
                return false;
    return true;
}

// A reference names a game object by its hierarchy path ("Root/Child") or,
// names being unique in a scene, by its name alone; the script-field setter
// looks game objects up by name.
bool ResolveReferences(const Reading& reading, std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    for (const PendingReference& reference : reading.references)
    {
        std::string& value = scene[reference.gameObject].fields[reference.entry][reference.field].value;
        bool found = false;
        for (size_t i = 0; i < scene.size() && !found; ++i)
        {
            if (reading.paths[i] == value || scene[i].name == value)
            {
                value = scene[i].name;
                found = true;
            }
        }
        if (!found)
        {
            error = reference.where + "the reference \"" + value + "\" names no game object of the scene";
            return false;
        }
    }
    return true;
}
}

bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    return ParseSceneJson(text, fileName, scene, nullptr, error);
}

bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::vector<SceneAnimationDescription>* animations,
    std::string& error)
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
    Reading reading;
    reading.takesAnimations = animations != nullptr;
    if (root.contains("gameObjects"))
    {
        const Json& objects = root["gameObjects"];
        if (!objects.is_array())
        {
            error = place.Describe("gameObjects") + "the game objects are an array";
            return false;
        }
        for (const Json& object : objects)
            if (!ReadGameObject(object, -1, place, reading, parsed, error))
                return false;
        if (!ResolveReferences(reading, parsed, error))
            return false;
    }
    scene = std::move(parsed);
    if (animations != nullptr)
        *animations = std::move(reading.animations);
    return true;
}
