#include "Tools/PlayerDataBuilder/DefaultResources.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Text/Font.h"
#include "Tools/PlayerDataBuilder/DefaultSkin.h"
#include "Tools/PlayerDataBuilder/DynamicFontImporter.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

const char* const kDefaultResourcesFile = "kemra default resources";

namespace
{
// A shader as the player data stores it. The shader's own writer leaves the
// compiled sub-programs out, so the stored form is written here field by
// field, in the order and with the names the reader expects.
class PackedShaderObject : public Shader
{
public:
    PackedShaderObject(const PackedShader& packed) : Shader(kMemBaseObject), m_Packed(packed) {}

    void VirtualRedirectTransfer(StreamedWriter& transfer) override
    {
        TextAsset::VirtualRedirectTransfer(transfer);
        uint32_t decompressedSize = m_Packed.decompressedSize;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(m_Packed.subProgramBlob.data(), m_Packed.subProgramBlob.data() + m_Packed.subProgramBlob.size());
        transfer.Transfer(decompressedSize, "decompressedSize");
        transfer.Transfer(blob, "m_SubProgramBlob");
        transfer.Align();
        transfer.Transfer(GetDependencies(), "m_Dependencies");
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }

private:
    PackedShader m_Packed;
};

// The default font "Arial.ttf": its material, shader, font and glyph texture.
constexpr int64_t kFontMaterialPathID = 10100;
constexpr int64_t kFontShaderPathID = 10101;
constexpr int64_t kFontPathID = 10102;
constexpr int64_t kFontTexturePathID = 10103;
const char* const kDefaultFontName = "Arial.ttf";

struct BuiltinShaderSource
{
    const char* file;
    int64_t pathID;
};
// The local IDs the built-in resource table names them by.
const BuiltinShaderSource kBuiltinShaders[] = {
    {"Internal-ErrorShader.shader", 17},
    {"Internal-BlitCopy.shader", 66},
    {"Internal-PrePassCollectShadows.shader", 64},
    {"Camera-DepthNormalTexture.shader", 62},
    {"Internal-Clear.shader", 68},
    {"Internal-DeferredShading.shader", 63},
    {"Internal-PrePassLighting.shader", 67},
    {"Internal-DeferredReflections.shader", 12103},
    {"Internal-CombineDepthNormals.shader", 65},
    {"Internal-Colored.shader", 69},
    {"Internal-Halo.shader", 105},
    {"Internal-Flare.shader", 102},
    {"Internal-CubeBlend.shader", 12100},
    {"Internal-CubeBlur.shader", 12101},
    {"Internal-CubeCopy.shader", 12102},
    {"Internal-GUITextureClip.shader", 9000},
    {"Internal-GUITextureClipText.shader", 9001},
    {"Internal-GUITexture.shader", 9002},
    {"Internal-GUITextureBlit.shader", 9003},
    {"Font.shader", kFontShaderPathID},
};

// The built-in meshes the deferred paths draw their volumes and probe boxes
// with, generated from the shapes the render loop knows.
struct BuiltinVolumeMesh
{
    const char* name;
    int64_t pathID;
    LightVolumeShape shape;
};
const BuiltinVolumeMesh kBuiltinVolumeMeshes[] = {
    {"Cube.fbx", 10202, kLightVolumeBox},
    {"icosphere.fbx", 10211, kLightVolumeIcosphere},
    {"icosahedron.fbx", 10212, kLightVolumeIcosahedron},
    {"pyramid.fbx", 10213, kLightVolumePyramid},
};

// One triangle list as a mesh of one subset, a vertex per corner.
bool AddVolumeMeshes(std::vector<SerializedFileWriterObject>& objects, std::vector<Object*>& made)
{
    for (const BuiltinVolumeMesh& volume : kBuiltinVolumeMeshes)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectForFile(kDefaultResourcesFile, Mesh::kClassID, volume.pathID));
        if (mesh == nullptr)
        {
            LogError(FormatString("player-data-builder: the built-in mesh %s could not be made", volume.name));
            return false;
        }
        made.push_back(mesh);
        const dynamic_array<Vector3f>& corners = GetLightVolumeTriangles(volume.shape);
        std::vector<int32_t> indices(corners.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = int32_t(i);
        mesh->SetVertices(corners.data(), uint32_t(corners.size()));
        mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0);
        mesh->RecalculateBounds();
        mesh->SetName(volume.name);
        objects.push_back(SerializedFileWriterObject{mesh, volume.pathID, 0, -1});
    }
    return true;
}

// The default spot-light cookie: a 64 x 64 soft disc (the halo falloff rule),
// alpha only, clamped.
constexpr int64_t kSoftCookiePathID = 10001;
constexpr int kSoftCookieSize = 64;
// The texture wrap mode that clamps at the edges.
constexpr int kClampWrapMode = 1;

Texture2D* MakeSoftCookie()
{
    Texture2D* texture = new Texture2D(kMemBaseObject);
    texture->Reset();
    texture->InitTexture(kSoftCookieSize, kSoftCookieSize, kTexFormatAlpha8, 0, 1, -1, nullptr);
    texture->SetWrapMode(kClampWrapMode);
    texture->SetIsReadable(false);
    texture->SetName("Soft.psd");
    uint8_t* bytes = texture->GetRawImageData();
    for (int y = 0; y < kSoftCookieSize; ++y)
        for (int x = 0; x < kSoftCookieSize; ++x)
            bytes[size_t(y) * kSoftCookieSize + size_t(x)] = BuiltinHaloTexel(x, y, kSoftCookieSize, kSoftCookieSize);
    return texture;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        LogError(FormatString("player-data-builder: cannot read \"%s\"", path.c_str()));
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool ReadSource(const char* file, std::string& text)
{
    return ReadFile(std::string(KEMRA_SHADER_SOURCE_DIR) + "/" + file, text);
}

// "Arial.ttf", made from DejaVu Sans, with its texture and its material on
// the built-in font shader; appended to `objects`, which then own them.
bool AddDefaultFont(Shader* fontShader, std::vector<SerializedFileWriterObject>& objects, std::vector<Object*>& made)
{
    DynamicFontSettings settings;
    if (!ReadFile(KEMRA_DEFAULT_FONT_SOURCE, settings.fileBytes))
        return false;
    settings.fontNames = {"Arial"};
    Font* font = static_cast<Font*>(CreateObjectForFile(kDefaultResourcesFile, Font::kClassID, kFontPathID));
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectForFile(kDefaultResourcesFile, Texture2D::kClassID, kFontTexturePathID));
    Material* material =
        static_cast<Material*>(CreateObjectForFile(kDefaultResourcesFile, Material::kClassID, kFontMaterialPathID));
    for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(texture), static_cast<Object*>(material)})
        if (object != nullptr)
            made.push_back(object);
    std::string error;
    if (made.size() != 3 || !MakeDynamicFont(settings, kDefaultFontName, fontShader, *font, *texture, *material, error))
    {
        LogError(FormatString("player-data-builder: %s: %s", kDefaultFontName, error.c_str()));
        return false;
    }
    objects.push_back(SerializedFileWriterObject{material, kFontMaterialPathID, 0, -1});
    objects.push_back(SerializedFileWriterObject{font, kFontPathID, 0, -1});
    objects.push_back(SerializedFileWriterObject{texture, kFontTexturePathID, 0, -1});
    return true;
}
}

bool WriteDefaultResources(const EngineString& dataFolder, bool bigEndian)
{
    std::vector<SerializedFileWriterObject> objects;
    bool ok = true;
    for (const BuiltinShaderSource& source : kBuiltinShaders)
    {
        std::string text;
        if (!ReadSource(source.file, text))
        {
            ok = false;
            break;
        }
        PackedShader packed;
        std::string error;
        if (!PackShaderSource(text, packed, error))
        {
            LogError(FormatString("player-data-builder: %s: %s", source.file, error.c_str()));
            ok = false;
            break;
        }
        PackedShaderObject* object = new PackedShaderObject(packed);
        // Other objects of the file (the font's material) refer to it by this ID.
        object->SetInstanceID(
            GetPersistentManager().GetInstanceIDFromPathAndFileID(kDefaultResourcesFile, source.pathID));
        object->SetName(source.file);
        object->SetScriptText(EngineString(packed.script.c_str(), packed.script.size()));
        objects.push_back(SerializedFileWriterObject{object, source.pathID, 0, -1});
    }
    // The shaders lead the list; what follows is deleted by its own kind.
    const size_t shaderCount = objects.size();
    Texture2D* cookie = ok ? MakeSoftCookie() : nullptr;
    if (cookie != nullptr)
        objects.push_back(SerializedFileWriterObject{cookie, kSoftCookiePathID, 0, -1});
    std::vector<Object*> fontObjects;
    Shader* fontShader = nullptr;
    for (const SerializedFileWriterObject& item : objects)
        if (item.pathID == kFontShaderPathID)
            fontShader = static_cast<Shader*>(item.object);
    if (ok)
        ok = AddDefaultFont(fontShader, objects, fontObjects);
    std::vector<Object*> meshObjects;
    if (ok)
        ok = AddVolumeMeshes(objects, meshObjects);
    // The skin's script instance needs scripting, which ends after the skin,
    // and its styles are stored as styles only while the GUI module answers
    // which script class is the style.
    std::optional<SceneScriptingScope> scripting;
    const bool startsGUI = GetIIMGUI() == nullptr;
    if (startsGUI)
        CreateIMGUIModule();
    std::vector<Object*> skinObjects;
    std::string skinError;
    if (ok && !AddDefaultSkin(fontObjects.front(), objects, skinObjects, scripting, skinError))
    {
        LogError("player-data-builder: the built-in GUI skin: " + skinError);
        ok = false;
    }
    if (ok)
    {
        const EngineString diskPath = AppendPathName(dataFolder, kDefaultResourcesFile);
        SerializedFileWriterOptions writerOptions;
        writerOptions.bigEndian = bigEndian;
        ok = WriteSerializedFile(kDefaultResourcesFile, objects, writerOptions, diskPath.c_str());
    }
    for (size_t i = 0; i < shaderCount; ++i)
        delete static_cast<PackedShaderObject*>(objects[i].object);
    delete cookie;
    for (Object* object : skinObjects)
        DeleteObject(object);
    for (Object* object : fontObjects)
        DeleteObject(object);
    for (Object* object : meshObjects)
        DeleteObject(object);
    if (startsGUI)
        DestroyIMGUIModule();
    return ok;
}
