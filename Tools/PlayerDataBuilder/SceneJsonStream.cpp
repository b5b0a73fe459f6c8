#include "Tools/PlayerDataBuilder/SceneJsonStream.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "Tools/PlayerDataBuilder/DescriptionJson.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;

// The events of the parser, turned into game objects as each one closes.
// A game object's own keys are gathered as a small tree; its "children"
// are read as game objects of their own once its name is known (it gives
// them their path), and otherwise kept in its tree and read with it.
class SceneStreamReader
{
public:
    SceneStreamReader(const ScenePlace& place, bool withLevelManagers)
        : m_Place(place), m_WithLevelManagers(withLevelManagers)
    {
    }

    // The parser's interface.
    bool null() { return Scalar(Json(nullptr)); }
    bool boolean(bool value) { return Scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Scalar(Json(value)); }
    bool string(Json::string_t& value) { return Scalar(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return Scalar(Json::binary(std::move(value))); }
    bool start_object(std::size_t)
    {
        m_Keys.ObjectStart();
        return Start(Json::value_t::object);
    }
    bool key(Json::string_t& key);
    bool end_object()
    {
        m_Keys.ObjectEnd();
        return End();
    }
    bool start_array(std::size_t) { return Start(Json::value_t::array); }
    bool end_array() { return End(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // What the text held, once it parsed: false with `error` for the first fault.
    bool Take(std::vector<SceneGameObjectDescription>& scene, std::vector<SceneComponentDescription>& managers,
        std::string& error);

private:
    enum class Kind
    {
        Root,
        // "gameObjects" or a game object's "children": `index`, `path` and
        // `name` are the father's (-1 and empty for the roots), `depth` the
        // depth of the list's game objects.
        GameObjectList,
        // A game object: `index` is its place in the scene, `own` its keys but streamed children.
        GameObject,
    };
    struct Frame
    {
        explicit Frame(Kind kind_, int index_ = -1, size_t depth_ = 0, std::string path_ = {}, std::string name_ = {})
            : kind(kind_), index(index_), depth(depth_), path(std::move(path_)), name(std::move(name_))
        {
        }
        Kind kind;
        int index;
        size_t depth;
        std::string path;
        std::string name;
        Json own;
    };

    bool Building() const { return m_Error.empty() && m_Keys.problem.empty(); }
    void Fail(const std::string& error)
    {
        if (m_Error.empty())
            m_Error = error;
    }
    // The place of a problem with the scene's own keys.
    ScenePlace RootPlace() const
    {
        ScenePlace place;
        place.file = m_Place.file;
        return place;
    }
    ScenePlace ListPlace(const Frame& list) const
    {
        ScenePlace place = RootPlace();
        place.path = list.path;
        return place;
    }

    bool Scalar(Json value);
    bool Start(Json::value_t type);
    bool End();
    // `value` into the open container of the tree being built; the place it took.
    Json& Insert(Json value);
    void StartGameObject(Frame& list, Json::value_t type);
    void StartGameObjectValue(Frame& gameObject, Json::value_t type);
    void CloseGameObject();
    void ReadLevelManagersValue();

    ScenePlace m_Place;
    bool m_WithLevelManagers;
    DescriptionKeyCheck m_Keys;
    std::string m_Error;
    // The key the next value belongs to.
    std::string m_Key;
    std::vector<Frame> m_Frames;
    // The open containers of the tree being built, innermost last.
    std::vector<Json*> m_Tree;
    Json m_LevelManagersValue;
    std::vector<SceneGameObjectDescription> m_Scene;
    std::vector<SceneComponentDescription> m_Managers;
};

bool SceneStreamReader::key(Json::string_t& key)
{
    m_Keys.Key(key);
    if (!Building())
        return true;
    m_Key = key;
    const bool known = key == "gameObjects" || (m_WithLevelManagers && key == "levelManagers");
    if (m_Tree.empty() && m_Frames.back().kind == Kind::Root && !known)
        Fail(RootPlace().Describe(key) + "unknown key");
    return true;
}

Json& SceneStreamReader::Insert(Json value)
{
    Json& container = *m_Tree.back();
    if (container.is_object())
        return container[m_Key] = std::move(value);
    container.push_back(std::move(value));
    return container.back();
}

bool SceneStreamReader::Scalar(Json value)
{
    if (!Building())
        return true;
    if (!m_Tree.empty())
    {
        Insert(std::move(value));
        return true;
    }
    if (m_Frames.empty())
    {
        Fail(RootPlace().Describe("") + "a scene is an object with its \"gameObjects\"");
        return true;
    }
    Frame& frame = m_Frames.back();
    if (frame.kind == Kind::GameObject)
        frame.own[m_Key] = std::move(value);
    else if (frame.kind == Kind::GameObjectList)
        StartGameObject(frame, value.type());
    else if (m_Key == "gameObjects")
        Fail(RootPlace().Describe("gameObjects") + "the game objects are an array");
    else
    {
        m_LevelManagersValue = std::move(value);
        ReadLevelManagersValue();
    }
    return true;
}

bool SceneStreamReader::Start(Json::value_t type)
{
    if (!Building())
        return true;
    if (!m_Tree.empty())
    {
        m_Tree.push_back(&Insert(Json(type)));
        return true;
    }
    if (m_Frames.empty())
    {
        if (type == Json::value_t::object)
            m_Frames.emplace_back(Kind::Root);
        else
            Fail(RootPlace().Describe("") + "a scene is an object with its \"gameObjects\"");
        return true;
    }
    Frame& frame = m_Frames.back();
    if (frame.kind == Kind::GameObjectList)
        StartGameObject(frame, type);
    else if (frame.kind == Kind::GameObject)
        StartGameObjectValue(frame, type);
    else if (m_Key == "gameObjects")
    {
        if (type == Json::value_t::array)
            m_Frames.emplace_back(Kind::GameObjectList, -1, 1);
        else
            Fail(RootPlace().Describe("gameObjects") + "the game objects are an array");
    }
    else
    {
        m_LevelManagersValue = Json(type);
        m_Tree.push_back(&m_LevelManagersValue);
    }
    return true;
}

void SceneStreamReader::StartGameObject(Frame& list, Json::value_t type)
{
    if (list.depth > kMaxHierarchyDepth)
    {
        Fail(DescribeTooDeepHierarchy(RootPlace(), list.name));
        return;
    }
    if (type != Json::value_t::object)
    {
        Fail(DescribeNotAGameObject(ListPlace(list)));
        return;
    }
    Frame gameObject(Kind::GameObject, (int)m_Scene.size(), list.depth);
    gameObject.own = Json::object();
    // Its place in the scene is taken now: every father comes before its children.
    m_Scene.emplace_back();
    m_Frames.push_back(std::move(gameObject));
}

void SceneStreamReader::StartGameObjectValue(Frame& gameObject, Json::value_t type)
{
    if (m_Key == "children" && type == Json::value_t::array && HasUsableName(gameObject.own))
    {
        const Frame& father = m_Frames[m_Frames.size() - 2];
        gameObject.name = gameObject.own["name"].get<std::string>();
        gameObject.path = father.path.empty() ? gameObject.name : father.path + "/" + gameObject.name;
        m_Frames.emplace_back(Kind::GameObjectList, gameObject.index, gameObject.depth + 1, gameObject.path, gameObject.name);
        return;
    }
    Json& value = gameObject.own[m_Key] = Json(type);
    m_Tree.push_back(&value);
}

bool SceneStreamReader::End()
{
    if (!Building())
        return true;
    if (!m_Tree.empty())
    {
        m_Tree.pop_back();
        if (m_Tree.empty() && m_Frames.back().kind == Kind::Root)
            ReadLevelManagersValue();
        return true;
    }
    if (m_Frames.back().kind == Kind::GameObject)
        CloseGameObject();
    m_Frames.pop_back();
    return true;
}

void SceneStreamReader::CloseGameObject()
{
    Frame& gameObject = m_Frames.back();
    const Frame& list = m_Frames[m_Frames.size() - 2];
    ScenePlace place = RootPlace();
    std::string error;
    if (gameObject.own.contains("children"))
    {
        // Children it gave before its name, or not as an array: read with it,
        // from the place it took.
        m_Scene.pop_back();
        GameObjectsFather father;
        father.index = list.index;
        father.path = list.path;
        father.depth = list.depth;
        if (!ReadGameObjects({&gameObject.own}, father, place, m_Scene, error))
            Fail(error);
        return;
    }
    SceneGameObjectDescription description;
    if (!ReadOneGameObject(gameObject.own, list.path, list.index, place, description, error))
    {
        Fail(error);
        return;
    }
    m_Scene[(size_t)gameObject.index] = std::move(description);
}

void SceneStreamReader::ReadLevelManagersValue()
{
    std::string error;
    if (!ReadLevelManagers(m_LevelManagersValue, RootPlace(), m_Managers, error))
        Fail(error);
    m_LevelManagersValue = Json();
}

bool SceneStreamReader::Take(std::vector<SceneGameObjectDescription>& scene,
    std::vector<SceneComponentDescription>& managers, std::string& error)
{
    if (!m_Keys.problem.empty())
    {
        error = RootPlace().Describe("") + m_Keys.problem;
        return false;
    }
    if (!m_Error.empty())
    {
        error = m_Error;
        return false;
    }
    // Grown by doubling while read: the spare half would be held through the whole build.
    m_Scene.shrink_to_fit();
    scene = std::move(m_Scene);
    managers = std::move(m_Managers);
    return true;
}
}

bool StreamSceneJson(const std::string& text, const ScenePlace& place, std::vector<SceneGameObjectDescription>& scene,
    std::string& error, std::vector<SceneComponentDescription>* levelManagers)
{
    SceneStreamReader reader(place, levelManagers != nullptr);
    if (!Json::sax_parse(text, &reader))
    {
        error = place.file + ": " + DescribeJsonSyntaxError(text);
        return false;
    }
    std::vector<SceneGameObjectDescription> parsed;
    std::vector<SceneComponentDescription> managers;
    if (!reader.Take(parsed, managers, error))
        return false;
    scene = std::move(parsed);
    if (levelManagers != nullptr)
        *levelManagers = std::move(managers);
    return true;
}
