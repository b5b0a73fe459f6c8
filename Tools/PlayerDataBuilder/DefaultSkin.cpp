/*
 * Builds the GUI skin for the built-in resource file: a texture for each picture, a script asset
 * for the skin class, and a script behaviour filled from a JSON description. Objects are created
 * under fixed local IDs, so the description's references can be turned into instance IDs by
 * position in the picture table. Each created object goes into `made` for the caller to delete,
 * also on failure, and into `objects` once it is ready to be written. Scripting must run before
 * the behaviour gets its instance, and the instance must have its styles before the fields are
 * read.
 */
#include "Tools/PlayerDataBuilder/DefaultSkin.h"

#include <fstream>
#include <iterator>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"
#include "Tools/PlayerDataBuilder/TextureImporter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int64_t kSkinPathID = 11000;
// Picture `i` of the table below has the ID 11001 + i, from "box.png" at 11001 to "textfield
// hover.png" at 11026. Moving or inserting a name shifts the IDs of those after it.
constexpr int64_t kFirstPicturePathID = 11001;
constexpr int64_t kSkinScriptPathID = 12001;
const char* const kSkinName = "GameSkin/GameSkin.guiskin";
const char* const kFontName = "Arial.ttf";
// The pictures in the order of their local IDs.
const char* const kPictures[] = {"box.png", "button active.png", "button hover.png", "button on hover.png",
    "button on.png", "button.png", "horizontal scrollbar thumb.png", "horizontal scrollbar.png",
    "horizontalslider.png", "slider thumb active.png", "slider thumb.png", "slidert humb hover.png",
    "toggle active.png", "toggle hover.png", "toggle on hover.png", "toggle on.png", "toggle on active.png",
    "toggle.png", "vertical scrollbar thumb.png", "vertical scrollbar.png", "verticalslider.png", "window on.png",
    "window.png", "textfield.png", "textfield on.png", "textfield hover.png"};
// Stretched middles are sampled up to their borders: clamping keeps the far
// edge from wrapping round to the near one.
constexpr int kClampWrapMode = 1;

// Binary mode keeps the picture bytes as they are on disk. `bytes` is left untouched when the file
// cannot be opened.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string SkinFolder()
{
    return std::string(KEMRA_BUILTIN_RESOURCES_DIR) + "/GameSkin";
}

// The skin's pictures as textures of the built-in file, named as the table
// names them; appended to `made` as they are made.
bool AddPictures(std::vector<SerializedFileWriterObject>& objects, std::vector<Object*>& made, std::string& error)
{
    int64_t pathID = kFirstPicturePathID;
    for (const char* file : kPictures)
    {
        // The image importer is used as for content files, with a source that holds just what is
        // set here: the path, the bytes and a `create` that places the object in the built-in
        // file.
        AssetImportSource source;
        source.path = std::string("GameSkin/") + file;
        if (!ReadWhole(SkinFolder() + "/" + file, source.bytes))
        {
            error = "cannot read \"" + SkinFolder() + "/" + file + "\"";
            return false;
        }
        Object* created = nullptr;
        // `created` is captured by reference so the loop can see what the importer made; `pathID`
        // is captured by value, as it stands for this picture.
        source.create = [&created, pathID](int classID) {
            created = CreateObjectForFile(kDefaultResourcesFile, classID, pathID);
            return created;
        };
        const bool imported = ImportImageTexture(source, error);
        // Recorded before the result is looked at: a texture whose import failed halfway still has
        // to reach the caller for deletion.
        if (created != nullptr)
            made.push_back(created);
        if (!imported)
        {
            error = source.path + ": " + error;
            return false;
        }
        Texture2D& texture = static_cast<Texture2D&>(*created);
        // Replaces any name the importer gave with the full table name, folder and extension
        // included, such as "GameSkin/box.png".
        texture.SetName(source.path.c_str());
        texture.SetWrapMode(kClampWrapMode);
        objects.push_back(SerializedFileWriterObject{created, pathID, 0, -1});
        ++pathID;
    }
    return true;
}

// References of the description: "GameSkin/<file>" a picture, "Arial.ttf" the font.
JsonReferenceResolver SkinReferences(Object* font)
{
    // A reference is an object with an "asset" name; anything else gives an empty name, which
    // matches nothing and ends in the error. The lambda keeps the bare `font` pointer, so the font
    // must outlive it.
    return [font](const nlohmann::json& reference, const std::string&, int32_t& instanceID, std::string& error) {
        const std::string name = reference.is_object() ? reference.value("asset", std::string()) : std::string();
        if (name == kFontName && font != nullptr)
        {
            instanceID = font->GetInstanceID();
            return true;
        }
        for (size_t i = 0; i < std::size(kPictures); ++i)
            if (name == std::string("GameSkin/") + kPictures[i])
            {
                // The ID comes from file and local ID, the same pair the picture was created with,
                // so no pointer to the texture is needed. "GameSkin/button.png" is at index 5 and
                // gives 11006.
                instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(
                    kDefaultResourcesFile, kFirstPicturePathID + (int64_t)i);
                return true;
            }
        error = reference.dump() + " names neither a skin picture (\"GameSkin/<file>\") nor \"" + kFontName + "\"";
        return false;
    };
}
} // namespace

bool AddDefaultSkin(Object* font, std::vector<SerializedFileWriterObject>& objects, std::vector<Object*>& made,
    std::optional<SceneScriptingScope>& scripting, std::string& error)
{
    // A builder without the engine's script classes cannot make a skin; its
    // player draws with the script side's plain one.
    covane::EnsureMetadata();
    // Without the class this returns true with nothing added, so the caller goes on to write the
    // file without a skin.
    covane::Class* skinClass = covane::ClassFromFullName("KemraEngine.GUISkin");
    if (skinClass == nullptr)
        return true;
    std::string text;
    const std::string descriptionPath = SkinFolder() + "/GameSkin.guiskin.json";
    // An unreadable file gives a null value and malformed text a discarded one; neither is an
    // object, so the one test below covers both.
    const nlohmann::json description =
        ReadWhole(descriptionPath, text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!description.is_object())
    {
        error = "\"" + descriptionPath + "\" is no JSON object of the skin's fields";
        return false;
    }
    if (!AddPictures(objects, made, error))
        return false;
    // A scope is started only when no scripting runs yet. It lives in the caller's optional
    // because the skin's script instance is still needed while the file is written, after this
    // function has returned.
    if (!IsScriptingInitialized())
        scripting.emplace(BuilderScriptAssemblies());
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectForFile(kDefaultResourcesFile, MonoScript::kClassID, kSkinScriptPathID));
    MonoBehaviour* skin =
        static_cast<MonoBehaviour*>(CreateObjectForFile(kDefaultResourcesFile, MonoBehaviour::kClassID, kSkinPathID));
    // Whichever of the two was made is recorded before the null test, so that a failure of the
    // other does not leak it.
    for (Object* object : {static_cast<Object*>(script), static_cast<Object*>(skin)})
        if (object != nullptr)
            made.push_back(object);
    if (script == nullptr || skin == nullptr)
    {
        error = "no GUISkin script asset or skin object could be made";
        return false;
    }
    // The script asset must be tied to the class before its cache is built, and both must be done
    // before the skin refers to it and makes its instance.
    script->Init(skinClass);
    script->SetName("GUISkin");
    // The skin's fields are stored through the script's cache of the class.
    script->RebuildCache();
    skin->SetScriptReference(PPtr<MonoScript>::FromInstanceID(script->GetInstanceID()));
    skin->RebuildInstance(skinClass);
    skin->SetName(kSkinName);
    // Applying the skin makes its twenty styles, whose stored fields the
    // description then sets; a null style would store none.
    skin->CallMethodByName("Apply");
    JsonFieldError fieldError;
    // Without an instance there are no script fields to set, so that case is refused before the
    // description is applied.
    if (skin->GetInstance() == nullptr ||
        !ReadObjectFieldsFromJson(*skin, description, SkinReferences(font), fieldError))
    {
        error = descriptionPath + ": \"" + fieldError.key + "\": " + fieldError.message;
        return false;
    }
    // Script and skin join the list to be written only now, with every field set; the pictures
    // joined it as they were imported.
    objects.push_back(SerializedFileWriterObject{script, kSkinScriptPathID, 0, -1});
    objects.push_back(SerializedFileWriterObject{skin, kSkinPathID, 0, -1});
    return true;
}
