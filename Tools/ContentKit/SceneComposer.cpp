/*
 * Turns a composition, a JSON list of parts and links, into the text of one scene. ComposeAt reads
 * the parts in order; PlacePart resolves the references inside a part against that part alone,
 * rewrites them to full scene paths and moves the part's objects into the growing tree. Links are
 * applied once the whole tree stands, then the references are checked again by full path and the
 * tree is formatted. A part may itself be a composition, which calls ComposeAt again one level
 * deeper. The first failure stops the work and leaves its message in `error`.
 */
#include "Tools/ContentKit/SceneComposer.h"

#include <map>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

// Measured in bytes of UTF-8, so accented text fills a line sooner than its visible width
// suggests.
constexpr size_t kLineWidth = 120;
// Compositions that include compositions: deeper than this is a circle.
constexpr int kMaxCompositionDepth = 8;
constexpr int kLastLayer = 31;

// An empty parent adds no slash, so a root object's path is just its name: "" and "Menu" give
// "Menu", "Menu" and "Ok" give "Menu/Ok".
std::string JoinPath(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

bool HasName(const Json& object)
{
    return object.is_object() && object.contains("name") && object["name"].is_string() &&
        !object["name"].get_ref<const std::string&>().empty();
}

// A game object of a part or of the composed scene, with its path there.
struct PlacedObject
{
    // Points into the JSON tree that was walked, which has to outlive it; adding to or moving the
    // arrays of that tree makes it dangle.
    Json* object;
    std::string path;
};

// Walks depth first, listing a parent before its children, and checks on the way that each object
// has a usable name. ObjectIndex, FindPlace and PutOnLayer read "name" without testing it and
// depend on this walk having passed.
bool CollectObjects(Json& objects, const std::string& parentPath, const std::string& source,
    std::vector<PlacedObject>& placed, std::string& error)
{
    if (!objects.is_array())
    {
        error = source + ": " + (parentPath.empty() ? std::string("the game objects") : parentPath + ": \"children\"") +
            " are an array of game objects";
        return false;
    }
    for (Json& object : objects)
    {
        if (!HasName(object))
        {
            error = source + ": " + (parentPath.empty() ? std::string() : parentPath + ": ") +
                "a game object is an object with a non-empty \"name\"";
            return false;
        }
        const std::string path = JoinPath(parentPath, object["name"].get<std::string>());
        placed.push_back({&object, path});
        if (object.contains("children") && !CollectObjects(object["children"], path, source, placed, error))
            return false;
    }
    return true;
}

// Resolves a reference as the player-data builder does: by a path from the
// root, else by a name no other game object has.
class ObjectIndex
{
public:
    // Keeps a reference to the list, not a copy, so the list has to outlive the index and stay
    // unchanged while it is in use.
    explicit ObjectIndex(const std::vector<PlacedObject>& objects) : m_Objects(objects)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            m_Paths[objects[i].path].push_back(i);
            m_Names[(*objects[i].object)["name"].get<std::string>()].push_back(i);
        }
    }

    // The index of the game object `reference` names, or -1 with `problem`.
    int Find(const std::string& reference, std::string& problem) const
    {
        const auto byPath = m_Paths.find(reference);
        const auto byName = m_Names.find(reference);
        const size_t pathed = byPath == m_Paths.end() ? 0 : byPath->second.size();
        const size_t named = byName == m_Names.end() ? 0 : byName->second.size();
        // A single path match wins even when the name is shared: with "Menu" at the root and
        // another at "Panel/Menu", the reference "Menu" means the root one.
        if (pathed == 1)
            return (int)byPath->second.front();
        // Names count only when no path matched. Two siblings of one name share a path, and such a
        // reference is refused instead of taking the first.
        if (pathed > 1 || (pathed == 0 && named > 1))
        {
            problem = "names two game objects";
            return -1;
        }
        if (named == 1)
            return (int)byName->second.front();
        problem = "names no game object";
        return -1;
    }

    const PlacedObject& operator[](int index) const { return m_Objects[(size_t)index]; }

private:
    const std::vector<PlacedObject>& m_Objects;
    std::map<std::string, std::vector<size_t>> m_Paths;
    std::map<std::string, std::vector<size_t>> m_Names;
};

// Used for messages only, so a component without a usable class gets "?" instead of failing here;
// one with a script reads like "Class(Script)".
std::string ComponentLabel(const Json& component)
{
    const std::string className =
        component.contains("class") && component["class"].is_string() ? component["class"].get<std::string>() : "?";
    if (component.contains("script") && component["script"].is_string())
        return className + "(" + component["script"].get<std::string>() + ")";
    return className;
}

// Where a reference was met, for the one line that reports it.
struct ReferenceSite
{
    std::string source; // the part's file, or the composition
    std::string what;   // "the prefab", "the scene", ...
    std::string object; // the game object's path in its part
    std::string component;
};

// Rewrites every {"ref": ...} below `value` to the full path of the game
// object it names in `index`, under `prefix`.
bool RewriteReferences(Json& value, const std::string& key, const ObjectIndex& index, const std::string& prefix,
    const ReferenceSite& site, std::string& error)
{
    // An object with a text "ref" is a leaf: it is rewritten and its other members are not
    // visited. A "ref" of another type is walked like ordinary data.
    if (value.is_object() && value.contains("ref") && value["ref"].is_string())
    {
        const std::string reference = value["ref"].get<std::string>();
        std::string problem;
        const int found = index.Find(reference, problem);
        if (found < 0)
        {
            error = site.source + ": " + site.object + ": " + site.component + ": \"" + key + "\": the reference \"" +
                reference + "\" " + problem + " of " + site.what;
            return false;
        }
        // The index knows paths inside the part, while the scene needs them from its root: under
        // the prefix "Canvas/Shop", a reference to "Ok" that stands at "Panel/Ok" becomes
        // "Canvas/Shop/Panel/Ok".
        value["ref"] = JoinPath(prefix, index[found].path);
        return true;
    }
    if (value.is_object())
    {
        // `key` grows into a trail for the message, such as "fields.targets[2]"; it has no part in
        // resolving the reference.
        for (auto entry = value.begin(); entry != value.end(); ++entry)
            if (!RewriteReferences(entry.value(), key.empty() ? entry.key() : key + "." + entry.key(), index, prefix,
                    site, error))
                return false;
    }
    else if (value.is_array())
    {
        for (size_t i = 0; i < value.size(); ++i)
            if (!RewriteReferences(value[i], key + "[" + std::to_string(i) + "]", index, prefix, site, error))
                return false;
    }
    return true;
}

// Works through the flat list, which already holds the children, so it needs no recursion over
// objects. References are looked for under "components" only.
bool RewriteObjectReferences(const std::vector<PlacedObject>& objects, const ObjectIndex& index,
    const std::string& prefix, const std::string& source, const std::string& what, std::string& error)
{
    for (const PlacedObject& placed : objects)
    {
        Json& object = *placed.object;
        if (!object.contains("components"))
            continue;
        if (!object["components"].is_array())
        {
            error = source + ": " + placed.path + ": \"components\" are an array";
            return false;
        }
        for (Json& component : object["components"])
        {
            const ReferenceSite site{source, what, placed.path, ComponentLabel(component)};
            if (!RewriteReferences(component, "", index, prefix, site, error))
                return false;
        }
    }
    return true;
}

// A part read: its root game objects, where its file is, and what it is.
struct Part
{
    // An array for every kind of part, a prefab's single object included. PlacePart moves the
    // elements out, so a part can be placed once.
    Json roots;
    std::string source;
    std::string what;
    // The full path in the composed scene of the object that takes the roots as children; empty
    // puts them at the scene's root.
    std::string parent;
    // The layer every object of the part is put on (-1: as written), so a
    // screen's prefab lands on the UI layer its camera draws and picks.
    int layer = -1;
};

bool ParseJson(const std::string& bytes, const std::string& source, Json& value, std::string& error)
{
    // With exceptions switched off, the parser hands back a discarded value on bad input, which
    // the next test turns into a message.
    value = Json::parse(bytes, nullptr, false);
    if (value.is_discarded())
    {
        error = source + ": not valid JSON";
        return false;
    }
    return true;
}

bool ReadPartFile(const std::string& path, const ContentReader& read, Json& value, std::string& error)
{
    std::string bytes;
    // The tests run left to right, so the reader is not called for an empty path, one starting
    // with a slash, or one with ".." anywhere in it, even inside a file name.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos || !read(path, bytes))
    {
        error = path + ": cannot be read from the content folder";
        return false;
    }
    return ParseJson(bytes, path, value, error);
}

bool ComposeAt(const std::string& compositionText, const ContentReader& read, int depth, ComposedScene& composed,
    std::string& error);

// A part that is another composition's scene, composed here: a check scene
// is the game's scene and a probe, without a step that writes the first.
bool ReadComposedPart(const Json& named, const std::string& where, const ContentReader& read, int depth, Part& part,
    std::string& error)
{
    std::string bytes;
    // The outermost composition has depth 0, so depths 0 to 7 may include another and depth 8 may
    // not. Compositions that include each other thus end in this message instead of endless
    // recursion.
    if (!named.is_string() || depth >= kMaxCompositionDepth)
    {
        error = where + ": \"composition\" names a composition file, at most " +
            std::to_string(kMaxCompositionDepth) + " deep";
        return false;
    }
    part.source = named.get<std::string>();
    part.what = "the composed scene";
    if (part.source.find("..") != std::string::npos || !read(part.source, bytes))
    {
        error = part.source + ": cannot be read from the content folder";
        return false;
    }
    ComposedScene composed;
    if (!ComposeAt(bytes, read, depth + 1, composed, error))
    {
        error = part.source + ": " + error;
        return false;
    }
    // Takes the included scene back from its text; its own output path is ignored and nothing is
    // written there. Its references are full paths by now, so PlacePart finds them by path and
    // puts this part's parent in front.
    part.roots = Json::parse(composed.text)["gameObjects"];
    return true;
}

bool ReadPart(const Json& entry, size_t number, const ContentReader& read, int depth, Part& part, std::string& error)
{
    const std::string where = "\"parts\"[" + std::to_string(number) + "]";
    size_t kinds = 0;
    // The test for an object sits in the loop condition: for any other value the loop does not
    // run, `kinds` stays 0 and the check below reports it.
    for (auto key = entry.begin(); entry.is_object() && key != entry.end(); ++key)
    {
        if (key.key() == "objects" || key.key() == "scene" || key.key() == "prefab" || key.key() == "composition")
            ++kinds;
        else if (key.key() != "parent" && key.key() != "layer")
        {
            error = where + ": unknown key \"" + key.key() + "\"";
            return false;
        }
    }
    if (kinds != 1)
    {
        error = where + ": a part is one of \"objects\", \"scene\", \"prefab\" or \"composition\", with an optional \"parent\"" +
            " and \"layer\"";
        return false;
    }
    if (entry.contains("layer"))
    {
        // The range is tested on the 64-bit value, so a huge number is refused before it is
        // narrowed to int.
        const Json& layer = entry["layer"];
        if (!layer.is_number_integer() || layer.get<int64_t>() < 0 || layer.get<int64_t>() > kLastLayer)
        {
            error = where + ": \"layer\" is a layer number from 0 to " + std::to_string(kLastLayer);
            return false;
        }
        part.layer = layer.get<int>();
    }
    if (entry.contains("parent"))
    {
        if (!entry["parent"].is_string() || entry["parent"].get<std::string>().empty())
        {
            error = where + ": \"parent\" is the path of a game object of the scene";
            return false;
        }
        part.parent = entry["parent"].get<std::string>();
    }
    if (entry.contains("objects"))
    {
        // Taken over unchecked; CollectObjects later reports it if it is not an array of named
        // objects.
        part.roots = entry["objects"];
        part.source = "the composition's " + where;
        part.what = "its objects";
        return true;
    }
    if (entry.contains("composition"))
        return ReadComposedPart(entry["composition"], where, read, depth, part, error);
    const bool prefab = entry.contains("prefab");
    const Json& named = prefab ? entry["prefab"] : entry["scene"];
    if (!named.is_string())
    {
        error = where + ": a part's file is a path of the content folder";
        return false;
    }
    part.source = named.get<std::string>();
    Json file;
    if (!ReadPartFile(part.source, read, file, error))
        return false;
    const char* key = prefab ? "gameObject" : "gameObjects";
    // The size test refuses extra top-level keys, which would otherwise be dropped from the scene
    // without a word.
    if (!file.is_object() || file.size() != 1 || !file.contains(key))
    {
        error = part.source + (prefab ? ": a prefab is a JSON object with its one \"gameObject\""
                                      : ": a scene part is a JSON object with its one \"gameObjects\" array");
        return false;
    }
    // The prefab's object is wrapped in an array so that the later steps treat both kinds of file
    // alike.
    part.roots = prefab ? Json::array({file[key]}) : file[key];
    part.what = prefab ? "the prefab" : "the scene";
    return true;
}

// The array the part's roots go into: the scene's root objects, or the
// children of the game object `parent` names by its full path.
bool FindPlace(Json& scene, const std::string& parent, Json*& place, std::string& error)
{
    // Follows the parent path one name at a time from the roots. For "Canvas/Shop" the first round
    // takes "Canvas", the second starts at 7 and takes "Shop". A trailing slash leaves an empty
    // last name, which matches nothing because placed objects have non-empty names.
    place = &scene["gameObjects"];
    if (parent.empty())
        return true;
    Json* level = place;
    Json* found = nullptr;
    size_t start = 0;
    while (start <= parent.size())
    {
        const size_t slash = parent.find('/', start);
        const std::string name = parent.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        found = nullptr;
        for (Json& object : *level)
        {
            if (object["name"] != name)
                continue;
            // The search goes on after a match to catch a second sibling of the same name, since
            // the path would then not say which one is meant.
            if (found != nullptr)
            {
                error = "the parent \"" + parent + "\" names two game objects of the scene";
                return false;
            }
            found = &object;
        }
        if (found == nullptr)
        {
            error = "the parent \"" + parent + "\" names no game object placed before it";
            return false;
        }
        // Gives the found object an array to descend into or to add to. The result points into the
        // scene, so it has to be used before anything else there grows.
        if (!found->contains("children"))
            (*found)["children"] = Json::array();
        level = &(*found)["children"];
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    place = level;
    return true;
}

// Declared ahead because this function and PutOnLayer call each other down the tree.
void PutChildrenOnLayer(Json& object, int layer);

// The layer is written after the name, where a description written by hand
// has it. An object that states its own layer keeps it: a list drawn only by
// its own camera sits on a layer of its own inside a screen on the UI layer.
void PutOnLayer(Json& object, int layer)
{
    // The stated layer covers this object alone: its children still receive the part's layer
    // unless they state their own.
    if (object.contains("layer"))
    {
        PutChildrenOnLayer(object, layer);
        return;
    }
    // The JSON type keeps keys in insertion order, and a key added to the existing object would
    // land last. Rebuilding it puts "layer" right behind "name" and keeps the order of the rest.
    Json placed = Json::object();
    for (auto key = object.begin(); key != object.end(); ++key)
    {
        placed[key.key()] = std::move(key.value());
        if (key.key() == "name")
            placed["layer"] = layer;
    }
    object = std::move(placed);
    PutChildrenOnLayer(object, layer);
}

void PutChildrenOnLayer(Json& object, int layer)
{
    if (object.contains("children"))
        for (Json& child : object["children"])
            PutOnLayer(child, layer);
}

// The order of the steps matters. References are resolved while the part stands alone, so names
// used elsewhere in the scene cannot make them ambiguous, and two copies of one prefab each refer
// to their own objects once their parents differ.
bool PlacePart(Json& scene, Part& part, std::string& error)
{
    std::vector<PlacedObject> objects;
    if (!CollectObjects(part.roots, "", part.source, objects, error))
        return false;
    const ObjectIndex index(objects);
    if (!RewriteObjectReferences(objects, index, part.parent, part.source, part.what, error))
        return false;
    Json* place = nullptr;
    if (!FindPlace(scene, part.parent, place, error))
    {
        error = part.source + ": " + error;
        return false;
    }
    // From here on `objects` and `index` are stale, as the roots are rebuilt and moved away. Roots
    // are appended, so siblings stand in the order of the parts.
    for (Json& root : part.roots)
    {
        if (part.layer >= 0)
            PutOnLayer(root, part.layer);
        place->push_back(std::move(root));
    }
    return true;
}

// Sets one field of one component after all parts are placed, which lets a value refer to an
// object of another part; inside a part such a reference would not resolve.
bool ApplyLink(Json& scene, const Json& link, size_t number, std::string& error)
{
    const std::string where = "\"links\"[" + std::to_string(number) + "]";
    const bool script = link.is_object() && link.contains("script");
    // Four keys exactly: a link with both "script" and "class" has five and is refused, as is one
    // with a misspelt key.
    if (!link.is_object() || link.size() != 4 || !link.contains("at") || !link["at"].is_string() ||
        !link.contains(script ? "script" : "class") || !link[script ? "script" : "class"].is_string() ||
        !link.contains("field") || !link["field"].is_string() || !link.contains("value"))
    {
        error = where + ": a link is {\"at\": PATH, \"script\" or \"class\": NAME, \"field\": NAME, \"value\": VALUE}";
        return false;
    }
    std::vector<PlacedObject> objects;
    if (!CollectObjects(scene["gameObjects"], "", "the composed scene", objects, error))
        return false;
    const ObjectIndex index(objects);
    std::string problem;
    const int at = index.Find(link["at"].get<std::string>(), problem);
    if (at < 0)
    {
        error = where + ": \"at\": \"" + link["at"].get<std::string>() + "\" " + problem + " of the scene";
        return false;
    }
    const std::string kind = script ? "script" : "class";
    const std::string wanted = link[kind].get<std::string>();
    Json* target = nullptr;
    Json& object = *index[at].object;
    if (!object.contains("components") || !object["components"].is_array())
    {
        error = where + ": " + index[at].path + " has no components";
        return false;
    }
    for (Json& component : object["components"])
    {
        // A link by class passes over components that have a script, so these can be reached by
        // script name only.
        const bool fits = component.contains(kind) && component[kind] == wanted && (script || !component.contains("script"));
        if (fits && target != nullptr)
        {
            error = where + ": " + index[at].path + " has two components " + wanted + "; a link sets one";
            return false;
        }
        if (fits)
            target = &component;
    }
    if (target == nullptr)
    {
        error = where + ": " + index[at].path + " has no component " + wanted;
        return false;
    }
    // A copy, since the link is read-only and references in the value are rewritten. The prefix is
    // empty because this index already holds paths from the scene's root.
    Json value = link["value"];
    const ReferenceSite site{"the composition's " + where, "the scene", index[at].path, ComponentLabel(*target)};
    if (!RewriteReferences(value, link["field"].get<std::string>(), index, "", site, error))
        return false;
    // A script's values sit under "fields", which is created here if absent; other components hold
    // theirs directly. The field name is one key, not a dotted path, and an existing value is
    // replaced whole.
    Json& fields = script ? (*target)["fields"] : *target;
    fields[link["field"].get<std::string>()] = std::move(value);
    return true;
}

// Treats an object with a text "ref" as a leaf, just as RewriteReferences does, so both see the
// same references.
void CollectReferences(const Json& value, std::vector<std::string>& references)
{
    if (value.is_object() && value.contains("ref") && value["ref"].is_string())
        references.push_back(value["ref"].get<std::string>());
    else if (value.is_structured())
        for (const Json& entry : value)
            CollectReferences(entry, references);
}

// Every reference of the composed scene must name one game object by its
// full path: two copies placed side by side under one name would not.
bool CheckReferencesAreWhole(Json& scene, const std::string& output, std::string& error)
{
    std::vector<PlacedObject> objects;
    if (!CollectObjects(scene["gameObjects"], "", output, objects, error))
        return false;
    std::map<std::string, int> paths;
    std::vector<std::string> references;
    for (const PlacedObject& placed : objects)
    {
        ++paths[placed.path];
        if (placed.object->contains("components"))
            CollectReferences((*placed.object)["components"], references);
    }
    for (const std::string& reference : references)
    {
        // Objects that share a path are allowed as long as nothing refers to them. Placing a
        // prefab with an inner reference to its root "Door" twice without parents gives two
        // objects at "Door", and the reference fails here although it resolved within each copy.
        if (paths[reference] != 1)
        {
            error = output + ": the reference \"" + reference + "\" names " +
                (paths[reference] == 0 ? "no game object" : "two game objects") +
                " by its path; give the copies parents of their own";
            return false;
        }
    }
    return true;
}

// Writes a value on one line with a space after commas and colons, which the library's compact
// dump leaves out.
void AppendFlat(const Json& value, std::string& out)
{
    if (value.is_object())
    {
        out += "{";
        for (auto entry = value.begin(); entry != value.end(); ++entry)
        {
            out += entry == value.begin() ? "" : ", ";
            // Dumping the key as a JSON string adds the quotes and escapes special characters.
            out += Json(entry.key()).dump() + ": ";
            AppendFlat(entry.value(), out);
        }
        out += "}";
    }
    else if (value.is_array())
    {
        out += "[";
        for (size_t i = 0; i < value.size(); ++i)
        {
            out += i == 0 ? "" : ", ";
            AppendFlat(value[i], out);
        }
        out += "]";
    }
    else
        out += value.dump();
}

// `indent` is the column of the closing bracket, `used` the number of characters already taken on
// the current line. A value that fits in the rest stays flat; otherwise its entries get a line
// each and are judged in turn.
void AppendFormatted(const Json& value, size_t indent, size_t used, std::string& out)
{
    std::string flat;
    AppendFlat(value, flat);
    // Scalars and empty containers cannot be broken up, so they stay flat even beyond the line
    // width.
    if (!value.is_structured() || value.empty() || used + flat.size() <= kLineWidth)
    {
        out += flat;
        return;
    }
    const std::string inner(indent + 4, ' ');
    out += value.is_object() ? "{\n" : "[\n";
    size_t i = 0;
    for (auto entry = value.begin(); entry != value.end(); ++entry, ++i)
    {
        out += inner;
        std::string head = value.is_object() ? Json(entry.key()).dump() + ": " : std::string();
        out += head;
        // The 1 leaves room for the comma. For "gameObjects" in the root object that makes 4 + 15
        // + 1 = 20 used, so its array stays on the line up to 100 characters.
        AppendFormatted(entry.value(), indent + 4, inner.size() + head.size() + 1, out);
        out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}
} // namespace

// The check command compares scene files byte for byte, so a change to spacing, line width or the
// final newline makes committed scenes differ until they are composed again.
std::string FormatDescriptionJson(const nlohmann::ordered_json& value)
{
    std::string out;
    AppendFormatted(value, 0, 0, out);
    return out + "\n";
}

bool ComposeScene(const std::string& compositionText, const ContentReader& read, ComposedScene& composed,
    std::string& error)
{
    return ComposeAt(compositionText, read, 0, composed, error);
}

namespace
{
bool ComposeAt(const std::string& compositionText, const ContentReader& read, int depth, ComposedScene& composed,
    std::string& error)
{
    Json composition;
    if (!ParseJson(compositionText, "the composition", composition, error))
        return false;
    for (auto key = composition.begin(); composition.is_object() && key != composition.end(); ++key)
    {
        if (key.key() != "output" && key.key() != "parts" && key.key() != "links")
        {
            error = "the composition: unknown key \"" + key.key() + "\"";
            return false;
        }
    }
    if (!composition.is_object() || !composition.contains("output") || !composition["output"].is_string() ||
        !composition.contains("parts") || !composition["parts"].is_array() ||
        (composition.contains("links") && !composition["links"].is_array()))
    {
        error = "the composition is an object with its \"output\" path, its \"parts\" array and optional \"links\"";
        return false;
    }
    composed.path = composition["output"].get<std::string>();
    Json scene = {{"gameObjects", Json::array()}};
    // Parts are read and placed one by one, so a part's parent has to come from an earlier part
    // or, for a nested path, from objects already below it.
    for (size_t i = 0; i < composition["parts"].size(); ++i)
    {
        Part part;
        if (!ReadPart(composition["parts"][i], i, read, depth, part, error) || !PlacePart(scene, part, error))
            return false;
    }
    const Json links = composition.value("links", Json::array());
    for (size_t i = 0; i < links.size(); ++i)
        if (!ApplyLink(scene, links[i], i, error))
            return false;
    // Comes after the links because they can bring in references or replace them.
    if (!CheckReferencesAreWhole(scene, composed.path, error))
        return false;
    // Set on success only; after a failure `composed` may hold the path without any text.
    composed.text = FormatDescriptionJson(scene);
    return true;
}
} // namespace
