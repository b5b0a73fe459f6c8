#include "Tools/PlayerDataBuilder/AssetImporters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "Platform/FMOD/SoundDecoder.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"
#include "Tools/PlayerDataBuilder/AnimatorControllerJson.h"
#include "Tools/PlayerDataBuilder/AvatarJson.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/PlayerDataBuilder/AnimationClipJson.h"
#include "Tools/PlayerDataBuilder/AudioMixerJson.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/MeshJson.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"
#include "Tools/PlayerDataBuilder/CubeVolumeImporters.h"
#include "Tools/PlayerDataBuilder/DynamicFontImporter.h"
#include "Tools/PlayerDataBuilder/FontImporter.h"
#include "Tools/PlayerDataBuilder/ProceduralImporter.h"
#include "Tools/PlayerDataBuilder/TextureImporter.h"

namespace
{
// A file of that suffix with a name before it (".png" alone is no image).
bool HasSuffixAfterName(const std::string& fileName, const char* suffix)
{
    return fileName.size() > std::strlen(suffix) && StringEndsWith(fileName, suffix);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".txt", ".bytes": a text asset holding the file's bytes as they are.
bool ImportTextAsset(const AssetImportSource& source, std::string& error)
{
    TextAsset* asset = static_cast<TextAsset*>(source.create(TextAsset::kClassID));
    if (asset == nullptr)
    {
        error = "no text asset could be made";
        return false;
    }
    asset->SetScriptText(EngineString(source.bytes.data(), source.bytes.size()));
    asset->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// References of an asset's stored fields: other assets ({"asset": PATH}),
// which fit the field's class; an asset has no scene whose objects it could name.
JsonReferenceResolver AssetReferenceResolver(const AssetImportSource& source)
{
    return [&source](const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
               std::string& error) {
        if (!reference.contains("asset"))
        {
            error = "an asset description names other assets only ({\"asset\": \"Path/under/Data\"})";
            return false;
        }
        static const std::vector<SceneGameObjectDescription> kNoGameObjects;
        const int classID = className.empty() ? -1 : FindClassIDByName(className);
        auto fits = [classID](Object& candidate) { return classID < 0 || IsDerivedFrom(candidate.GetClassID(), classID); };
        Object* found = nullptr;
        if (!ResolveSceneReference(SceneObjects{&kNoGameObjects, {}, source.findAsset}, reference, fits, found, error))
            return false;
        instanceID = found->GetInstanceID();
        return true;
    };
}

// ".asset.json": one engine object by "class" and its stored fields, in the
// form of a component's description; it may name other assets.
bool ImportAssetDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.contains("class") ||
        !description["class"].is_string())
    {
        error = "an asset description is a JSON object with its \"class\"";
        return false;
    }
    const std::string className = description["class"].get<std::string>();
    const int classID = FindClassIDByName(className);
    if (classID < 0)
    {
        error = "\"class\": unknown class \"" + className + "\"";
        return false;
    }
    Object* object = source.create(classID);
    if (object == nullptr)
    {
        error = "\"class\": no \"" + className + "\" can be made";
        return false;
    }
    nlohmann::json fields = description;
    fields.erase("class");
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*object, fields, AssetReferenceResolver(source), problem))
    {
        error = className + ": " + (problem.key.empty() ? std::string() : "\"" + problem.key + "\": ") + problem.message;
        return false;
    }
    if (!fields.contains("m_Name"))
        object->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// ".flare.json": a lens flare, its stored fields as an asset description
// gives them without the "class" ("m_FlareTexture", "m_TextureLayout",
// "m_UseFog", "m_Elements": [{"m_ImageIndex", "m_Position", "m_Size",
// "m_Color", "m_UseLightColor", "m_Rotate", "m_Zoom", "m_Fade"}]).
bool ImportFlareDescription(const AssetImportSource& source, std::string& error)
{
    nlohmann::json fields = nlohmann::json::parse(source.bytes, nullptr, false);
    if (fields.is_discarded() || !fields.is_object())
    {
        error = "a flare description is a JSON object of the flare's fields";
        return false;
    }
    Object* flare = source.create(Flare::kClassID);
    if (flare == nullptr)
    {
        error = "no flare could be made";
        return false;
    }
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*flare, fields, AssetReferenceResolver(source), problem))
    {
        error = std::string("Flare: ") + (problem.key.empty() ? std::string() : "\"" + problem.key + "\": ") +
            problem.message;
        return false;
    }
    flare->CheckConsistency();
    flare->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// One probe's harmonics: 27 coefficients, or the 3 constant terms alone.
bool ReadProbeHarmonics(const nlohmann::json& value, SphericalHarmonicsL2& sh)
{
    sh.SetZero();
    if (!value.is_array() || (value.size() != 27 && value.size() != 3) ||
        !std::all_of(value.begin(), value.end(), [](const nlohmann::json& c) { return c.is_number(); }))
        return false;
    if (value.size() == 3)
    {
        for (int channel = 0; channel < 3; ++channel)
            sh.sh[channel * SphericalHarmonicsL2::kCoeffCount] = value[size_t(channel)].get<float>();
        return true;
    }
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = value[size_t(i)].get<float>();
    return true;
}

// ".lightprobes.json": {"positions": [[x, y, z], ...], "sh": [[27 or 3
// numbers], ...], "tetrahedra": [[a, b, c, d], ...]}: the probes and their
// inner tetrahedra; neighbours, the hull's outer cells and directions and
// every cell's coefficients are worked out here.
bool ImportLightProbesDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    auto isArray = [&](const char* key) { return description.contains(key) && description[key].is_array(); };
    if (description.is_discarded() || !description.is_object() || !isArray("positions") || !isArray("sh") ||
        !isArray("tetrahedra"))
    {
        error = "a light-probe description has \"positions\", \"sh\" and \"tetrahedra\" arrays";
        return false;
    }
    const nlohmann::json& positionList = description["positions"];
    const nlohmann::json& shList = description["sh"];
    if (positionList.size() != shList.size())
    {
        error = "\"positions\" and \"sh\" differ in length";
        return false;
    }
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> harmonics(shList.size());
    for (size_t i = 0; i < positionList.size(); ++i)
    {
        const nlohmann::json& p = positionList[i];
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
        {
            error = "\"positions\"[" + std::to_string(i) + "] is no [x, y, z]";
            return false;
        }
        positions.push_back(Vector3f(p[0].get<float>(), p[1].get<float>(), p[2].get<float>()));
        if (!ReadProbeHarmonics(shList[i], harmonics[i]))
        {
            error = "\"sh\"[" + std::to_string(i) + "] is neither 27 nor 3 numbers";
            return false;
        }
    }
    std::vector<std::array<int32_t, 4>> tetrahedra;
    for (size_t t = 0; t < description["tetrahedra"].size(); ++t)
    {
        const nlohmann::json& quad = description["tetrahedra"][t];
        if (!quad.is_array() || quad.size() != 4 ||
            !std::all_of(quad.begin(), quad.end(), [](const nlohmann::json& c) { return c.is_number_integer(); }))
        {
            error = "\"tetrahedra\"[" + std::to_string(t) + "] is no four probe indices";
            return false;
        }
        tetrahedra.push_back({quad[0].get<int32_t>(), quad[1].get<int32_t>(), quad[2].get<int32_t>(), quad[3].get<int32_t>()});
    }
    LightProbes* probes = static_cast<LightProbes*>(source.create(LightProbes::kClassID));
    if (probes == nullptr)
    {
        error = "no light probes could be made";
        return false;
    }
    static_assert(sizeof(std::array<int32_t, 4>) == sizeof(int32_t[4]), "quadruples are four plain indices");
    if (!probes->SetBakedData(positions.data(), harmonics.data(), int(positions.size()),
            reinterpret_cast<const int32_t(*)[4]>(tetrahedra.data()), int(tetrahedra.size())))
    {
        error = "the tetrahedra name probes that do not exist or make no cell (see the log)";
        return false;
    }
    probes->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// The Shader statement's name of each imported shader, by instance ID.
std::map<int, std::string> s_ImportedShaderNames;

// ".shader": a Tesslar source, packed as the built-in shaders are: the text
// with "GpuProgramIndex n" in place of each packed sub-program, and the
// sub-programs in the stored blob. A source that does not parse fails.
bool ImportShaderSource(const AssetImportSource& source, std::string& error)
{
    PackedShader packed;
    std::string problem;
    if (!PackShaderSource(source.bytes, packed, problem))
    {
        error = "the shader does not parse: " + problem;
        return false;
    }
    Shader* shader = static_cast<Shader*>(source.create(Shader::kClassID));
    if (shader == nullptr)
    {
        error = "no shader could be made";
        return false;
    }
    shader->SetScriptText(EngineString(packed.script.c_str(), packed.script.size()));
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(packed.subProgramBlob.data(), packed.subProgramBlob.data() + packed.subProgramBlob.size());
    shader->SetStoredSubProgramBlob(packed.decompressedSize, blob);
    shader->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    s_ImportedShaderNames[shader->GetInstanceID()] = packed.name;
    return true;
}

// "textures": {"_MainTex": {"asset": "Textures/x.png"}}: each property's
// texture, an asset of the content folder (scale 1, offset 0).
bool ReadMaterialTextures(const AssetImportSource& source, const nlohmann::json& textures, KemraPropertySheet& saved,
    std::string& error)
{
    if (!textures.is_object())
    {
        error = "\"textures\": an object of {\"asset\": PATH} by property name";
        return false;
    }
    const JsonReferenceResolver resolver = AssetReferenceResolver(source);
    for (auto it = textures.begin(); it != textures.end(); ++it)
    {
        int32_t instanceID = 0;
        std::string problem;
        if (!it.value().is_object() || !resolver(it.value(), "Texture", instanceID, problem))
        {
            error = "\"textures\": \"" + it.key() + "\": " + (problem.empty() ? "is {\"asset\": PATH}" : problem);
            return false;
        }
        KemraTexEnv texEnv;
        texEnv.m_Texture = PPtr<Texture>::FromInstanceID(instanceID);
        saved.m_TexEnvs[FastPropertyName(FastPropertyName::IDFromName(it.key().c_str()))] = texEnv;
    }
    return true;
}

// ".mat.json": a material: {"shader": PATH, "colors": {"_Color": [r, g, b, a]},
// "floats": {"_Glossiness": 0.5}, "textures": {...}, "renderQueue": 3000}. The shader is an
// asset by its path under the content folder; the colours and numbers are
// the material's saved properties; a render queue left out is the shader's.
bool ImportMaterialDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.contains("shader") ||
        !description["shader"].is_string())
    {
        error = "a material description is a JSON object with its \"shader\" (a path under Data)";
        return false;
    }
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (it.key() != "shader" && it.key() != "colors" && it.key() != "floats" && it.key() != "renderQueue" &&
            it.key() != "textures")
        {
            error = "\"" + it.key() + "\": unknown key";
            return false;
        }
    }
    Material* material = static_cast<Material*>(source.create(Material::kClassID));
    if (material == nullptr)
    {
        error = "no material could be made";
        return false;
    }
    nlohmann::json fields = nlohmann::json::object();
    fields["m_Shader"] = {{"asset", description["shader"]}};
    fields["m_CustomRenderQueue"] = description.value("renderQueue", -1);
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*material, fields, AssetReferenceResolver(source), problem))
    {
        error = (problem.key == "m_Shader" ? std::string("\"shader\": ") : std::string()) + problem.message;
        return false;
    }
    KemraPropertySheet& saved = material->GetSavedProperties();
    if (description.contains("colors"))
    {
        const nlohmann::json& colors = description["colors"];
        if (!colors.is_object())
        {
            error = "\"colors\": an object of [r, g, b, a] by property name";
            return false;
        }
        for (auto it = colors.begin(); it != colors.end(); ++it)
        {
            const nlohmann::json& value = it.value();
            if (!value.is_array() || value.size() != 4 || !std::all_of(value.begin(), value.end(),
                    [](const nlohmann::json& c) { return c.is_number(); }))
            {
                error = "\"colors\": \"" + it.key() + "\" is [r, g, b, a]";
                return false;
            }
            saved.m_Colors[FastPropertyName(FastPropertyName::IDFromName(it.key().c_str()))] =
                ColorRGBAf(value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), value[3].get<float>());
        }
    }
    if (description.contains("floats"))
    {
        const nlohmann::json& floats = description["floats"];
        if (!floats.is_object())
        {
            error = "\"floats\": an object of numbers by property name";
            return false;
        }
        for (auto it = floats.begin(); it != floats.end(); ++it)
        {
            if (!it.value().is_number())
            {
                error = "\"floats\": \"" + it.key() + "\" is a number";
                return false;
            }
            saved.m_Floats[FastPropertyName(FastPropertyName::IDFromName(it.key().c_str()))] = it.value().get<float>();
        }
    }
    if (description.contains("textures") && !ReadMaterialTextures(source, description["textures"], saved, error))
        return false;
    material->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// ".primitive.json": a generated mesh, {"primitive": "Quad"} (1 x 1 in the
// xy plane, facing -z) or {"primitive": "Cube"} (1 x 1 x 1, each face its own
// four vertices), built as the mesh description of its vertices would be;
// "compression" goes to that description.
bool ImportPrimitiveDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    const size_t keys = description.is_object() ? description.size() - (description.contains("compression") ? 1 : 0) : 0;
    if (description.is_discarded() || !description.is_object() || keys != 1 || !description.contains("primitive") ||
        !description["primitive"].is_string())
    {
        error = "a primitive description is {\"primitive\": \"Quad\"} or {\"primitive\": \"Cube\"}, with an "
                "optional \"compression\"";
        return false;
    }
    const std::string primitive = description["primitive"].get<std::string>();
    nlohmann::json mesh = nlohmann::json::object();
    nlohmann::json vertices = nlohmann::json::array(), normals = nlohmann::json::array(), uv = nlohmann::json::array(),
                   triangles = nlohmann::json::array();
    // One face: centre c, right r and up u (half extents), normal n; its two
    // triangles are counter-clockwise seen from where n points.
    auto face = [&](const float c[3], const float r[3], const float u[3], const float n[3]) {
        const int base = int(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& k : corners)
        {
            vertices.push_back({c[0] + k[0] * r[0] + k[1] * u[0], c[1] + k[0] * r[1] + k[1] * u[1],
                c[2] + k[0] * r[2] + k[1] * u[2]});
            normals.push_back({n[0], n[1], n[2]});
            uv.push_back({(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f});
        }
        for (int index : {0, 3, 1, 3, 0, 2})
            triangles.push_back(base + index);
    };
    if (primitive == "Quad")
    {
        const float c[3] = {0, 0, 0}, r[3] = {0.5f, 0, 0}, u[3] = {0, 0.5f, 0}, n[3] = {0, 0, -1};
        face(c, r, u, n);
    }
    else if (primitive == "Cube")
    {
        // Each row: centre, right, up, normal; right x up points inward, so
        // the winding above faces outward.
        const float faces[6][4][3] = {
            {{0, 0, -0.5f}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1}},
            {{0, 0, 0.5f}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}},
            {{0.5f, 0, 0}, {0, 0, 0.5f}, {0, 0.5f, 0}, {1, 0, 0}},
            {{-0.5f, 0, 0}, {0, 0, -0.5f}, {0, 0.5f, 0}, {-1, 0, 0}},
            {{0, 0.5f, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, {0, 1, 0}},
            {{0, -0.5f, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}, {0, -1, 0}},
        };
        for (const auto& f : faces)
            face(f[0], f[1], f[2], f[3]);
    }
    else
    {
        error = "\"primitive\": \"" + primitive + "\" is neither \"Quad\" nor \"Cube\"";
        return false;
    }
    mesh["vertices"] = vertices;
    mesh["normals"] = normals;
    mesh["uv"] = uv;
    mesh["triangles"] = triangles;
    if (description.contains("compression"))
        mesh["compression"] = description["compression"];
    AssetImportSource generated = source;
    generated.bytes = mesh.dump();
    if (!ImportMeshDescription(generated, error))
        return false;
    return true;
}

// ".anim.json": a legacy animation clip (AnimationClipJson.h gives the form).
bool ImportAnimationClipDescription(const AssetImportSource& source, std::string& error)
{
    AnimationClipDescription description;
    if (!ParseAnimationClipJson(source.bytes, std::string(), description, error))
        return false;
    AnimationClip* clip = static_cast<AnimationClip*>(source.create(AnimationClip::kClassID));
    if (clip == nullptr)
    {
        error = "no animation clip could be made";
        return false;
    }
    ImportAnimationClip(description, *clip);
    return true;
}

// ".avatar.json": an avatar's skeleton and default pose (AvatarJson.h gives
// the form), compiled into the avatar's own arena.
bool ImportAvatarDescription(const AssetImportSource& source, std::string& error)
{
    AvatarDescription description;
    if (!ParseAvatarJson(source.bytes, description, error))
        return false;
    auto* avatar = static_cast<Avatar*>(source.create(Avatar::kClassID));
    if (avatar == nullptr)
    {
        error = "no avatar could be made";
        return false;
    }
    return BuildAvatar(description, *avatar, error);
}

namespace
{
// One behaviour object per script class named on a state, in the controller's
// file, with the range that gives it that state's messages.
bool MakeControllerBehaviours(const AssetImportSource& source, const AnimatorControllerDescription& description,
    RuntimeAnimatorController& controller, std::string& error)
{
    for (const AnimatorControllerDescription::Behaviour& entry : description.behaviours)
    {
        const int script = FindScriptClass(entry.script);
        if (script < 0)
        {
            error = "\"" + entry.script + "\" is not a registered script class";
            return false;
        }
        auto* behaviour = static_cast<MonoBehaviour*>(source.create(MonoBehaviour::kClassID));
        if (behaviour == nullptr)
        {
            error = "no behaviour could be made";
            return false;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>::FromInstanceID(ScriptInstanceID((size_t)script)));
        behaviour->SetName(entry.script.c_str());
        dynamic_array<uint32_t> index(kMemTempAlloc);
        index.push_back((uint32_t)controller.GetBehaviourReferences().size());
        controller.GetBehaviourReferences().push_back(PPtr<Object>(behaviour));
        const std::string& machine = description.controller.stateMachines[description.controller.layers[entry.layer].stateMachine].name;
        controller.AddBehaviourRange(kinetra::StatePathID(machine, entry.state), (int32_t)entry.layer, index);
    }
    return true;
}
}

// ".controller.json": an animator controller (AnimatorControllerJson.h gives
// the form). Its clips are named beside it; the constant is compiled into
// the controller's own arena.
bool ImportAnimatorControllerDescription(const AssetImportSource& source, std::string& error)
{
    AnimatorControllerDescription description;
    if (!ParseAnimatorControllerJson(source.bytes, std::string(), description, error))
        return false;
    auto* controller = static_cast<RuntimeAnimatorController*>(source.create(RuntimeAnimatorController::kClassID));
    if (controller == nullptr)
    {
        error = "no animator controller could be made";
        return false;
    }
    controller->SetName(description.name.c_str());
    const char* fault = nullptr;
    kinetra::ControllerConstant* constant =
        kinetra::ControllerConstantBuilder::Build(description.controller, controller->GetConstantAllocator(), &fault);
    if (constant == nullptr)
    {
        error = std::string("the controller is not valid: ") + (fault != nullptr ? fault : "unknown fault");
        return false;
    }
    controller->AdoptControllerConstant(constant);
    const size_t slash = source.path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.path.substr(0, slash + 1);
    for (const std::string& name : description.clips)
    {
        Object* found = nullptr;
        if (!source.findAsset || !source.findAsset(folder + name, found, error))
            return false;
        AnimationClip* clip = dynamic_cast<AnimationClip*>(found);
        if (clip == nullptr)
        {
            error = "\"" + name + "\" is not an animation clip";
            return false;
        }
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
    }
    return MakeControllerBehaviours(source, description, *controller, error);
}

// ".wav", ".ogg", ".aac": an audio clip whose bytes, the whole file, lie in
// the scene's resource file. The format comes from decoding the file once,
// which also refuses damaged sounds at build time.
bool ImportAudioClip(const AssetImportSource& source, std::string& error, FMOD_SOUND_TYPE type, int compression)
{
    if (!source.appendResource)
    {
        error = "an audio clip needs a resource file";
        return false;
    }
    DecodedSound decoded;
    if (DecodeSound(reinterpret_cast<const uint8_t*>(source.bytes.data()), source.bytes.size(), type, nullptr,
            decoded) != FMOD_OK || decoded.frequency <= 0)
    {
        error = "not a sound this build can decode";
        return false;
    }
    AudioClip* clip = static_cast<AudioClip*>(source.create(AudioClip::kClassID));
    if (clip == nullptr)
    {
        error = "no audio clip could be made";
        return false;
    }
    const int bits = decoded.format == FMOD_SOUND_FORMAT_PCM8 ? 8
                     : decoded.format == FMOD_SOUND_FORMAT_PCM24 ? 24
                     : decoded.format == FMOD_SOUND_FORMAT_PCM32 || decoded.format == FMOD_SOUND_FORMAT_PCMFLOAT ? 32
                                                                                                                  : 16;
    clip->SetFormat(decoded.frequency, decoded.channels, bits, float(decoded.frames) / float(decoded.frequency));
    clip->SetLoadSettings(SampleClip::kDecompressOnLoad, true, false, compression, false);
    StreamedResource resource;
    std::string file;
    source.appendResource(source.bytes, file, resource.m_Offset);
    resource.m_Source = file.c_str();
    resource.m_Size = source.bytes.size();
    clip->SetResource(resource);
    clip->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

bool ImportWavClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_WAV, 0);
}

bool ImportOggClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_OGGVORBIS, 1);
}

bool ImportAacClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_AAC, 7);
}

// One row per importable suffix.
const AssetImporter kAssetImporters[] = {
    {".txt", &ImportTextAsset},
    {".bytes", &ImportTextAsset},
    {".asset.json", &ImportAssetDescription},
    {".anim.json", &ImportAnimationClipDescription},
    {".controller.json", &ImportAnimatorControllerDescription},
    {".avatar.json", &ImportAvatarDescription},
    {".mesh.json", &ImportMeshDescription},
    {".mixer.json", &ImportMixerDescription},
    {".mat.json", &ImportMaterialDescription},
    {".font.json", &ImportBitmapFontDescription},
    {".dynfont.json", &ImportDynamicFontDescription},
    {".ttf", &ImportTrueTypeFont},
    {".primitive.json", &ImportPrimitiveDescription},
    {".flare.json", &ImportFlareDescription},
    {".lightprobes.json", &ImportLightProbesDescription},
    {".json", &ImportPrefabDescription},
    {".wav", &ImportWavClip},
    {".ogg", &ImportOggClip},
    {".aac", &ImportAacClip},
    {".png", &ImportImageTexture},
    {".cubemap.json", &ImportCubemapDescription},
    {".texture3d.json", &ImportTexture3DDescription},
    {".jpg", &ImportImageTexture},
    {".shader", &ImportShaderSource},
    {".kpkg", &ImportProceduralPackage},
    {".procedural.json", &ImportProceduralMaterialDescription},
};
}

const AssetImporter* FindAssetImporter(const std::string& path)
{
    const AssetImporter* best = nullptr;
    for (const AssetImporter& importer : kAssetImporters)
        if (HasSuffixAfterName(FileNameOf(path), importer.suffix) &&
            (best == nullptr || std::strlen(importer.suffix) > std::strlen(best->suffix)))
            best = &importer;
    return best;
}

std::string AssetNameOf(const std::string& path, const AssetImporter& importer)
{
    const std::string name = FileNameOf(path);
    return name.substr(0, name.size() - std::strlen(importer.suffix));
}

const std::string* FindImportedShaderName(int instanceID)
{
    auto found = s_ImportedShaderNames.find(instanceID);
    return found != s_ImportedShaderNames.end() ? &found->second : nullptr;
}

void ForgetImportedShaderNames()
{
    s_ImportedShaderNames.clear();
}
