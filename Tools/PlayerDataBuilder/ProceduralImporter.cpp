/*
 * Imports procedural packages and the materials described on top of them. A package's text is
 * parsed to check it and then stored unchanged in a SubstanceArchive. A material description
 * reaches that archive through source.findAsset, parses the stored text again to get its graph,
 * and makes one ProceduralMaterial with a ProceduralTexture for each listed output. For the baked
 * loading behavior, the finished material and textures then go through the linker and the engine,
 * which fill in the pixels.
 */
#include "Tools/PlayerDataBuilder/ProceduralImporter.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "Platform/Substance/SubstanceProgram.h"
#include "Platform/Substance/substance.h"
#include "Runtime/Core/SpookyHash.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

namespace
{
// A text that parses but holds no graph is refused too, which lets callers use
// program.graphs.front() without a check.
bool ParsePackage(const std::string& bytes, KitProgram& program, std::string& error)
{
    if (ParseKitText(bytes.data(), bytes.size(), KitTextKind::Assembly, program) != 0 || program.graphs.empty())
    {
        error = "the package does not parse (see Platform/Substance/README.md)";
        return false;
    }
    return true;
}

// The result points into `program`, so that must outlive it. Of several graphs with one name the
// first is taken; null means there is none.
const KitGraph* FindGraph(const KitProgram& program, const std::string& name)
{
    for (const KitGraph& graph : program.graphs)
        if (graph.name == name)
            return &graph;
    return nullptr;
}

// Appends one input for each graph input, in graph order and with the graph's values as defaults,
// then lets the description's "inputs" overwrite values by name. A name the graph does not have is
// an error, not ignored.
bool ReadInputs(const nlohmann::json& description, const KitGraph& graph, std::vector<SubstanceInput>& inputs,
    std::string& error)
{
    // Each input is recorded as altering all outputs of the graph; which outputs really depend on
    // it is not worked out.
    std::set<uint32_t> outputs;
    for (const KitOutput& output : graph.outputs)
        outputs.insert(output.identifier);
    for (size_t i = 0; i < graph.inputs.size(); ++i)
    {
        const KitInput& kit = graph.inputs[i];
        SubstanceInput input;
        input.name = input.label = kit.name;
        input.internalType = int32_t(kit.type);
        input.type = kit.type == Substance_IType_Image ? 8 : 0;
        input.internalIndex = uint32_t(i);
        input.internalIdentifier = kit.identifier;
        input.alteredTexturesUID = outputs;
        std::copy(kit.values, kit.values + 4, input.value.scalar);
        inputs.push_back(input);
    }
    const nlohmann::json values = description.value("inputs", nlohmann::json::object());
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        auto found = std::find_if(inputs.begin(), inputs.end(), [&](const SubstanceInput& i) { return i.name == it.key(); });
        const nlohmann::json& value = it.value();
        // The value has room for four floats, so a longer list has to be refused before the copy
        // below.
        if (found == inputs.end() || !value.is_array() || value.size() > 4)
        {
            error = "\"inputs\": \"" + it.key() + "\" is an input of the prototype, given as up to four numbers";
            return false;
        }
        // Components that are not given keep their defaults: [0.5, 0.25] over a default of (1, 1,
        // 1, 1) gives (0.5, 0.25, 1, 1).
        for (size_t c = 0; c < value.size(); ++c)
            found->value.scalar[c] = value[c].get<float>();
    }
    return true;
}

// Generates every output of a baked material into its texture's baked pixels.
bool BakeOutputs(const std::string& assembly, ProceduralMaterial& material, std::vector<ProceduralTexture*>& textures,
    std::string& error)
{
    // Two stages: the linker adds one output per texture to the assembly and links it into a
    // binary, then the engine loads that binary, takes the material's inputs and computes the
    // outputs. The pixels arrive through the first callback, not as a return value.
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform);
    substanceLinkerHandleInit(&linker, context);
    substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size());
    // Leads from the identifier the linker gives each new output to the texture waiting for it.
    // Its address is the engine's user pointer, so it must be complete before the compute and stay
    // alive until the engine is released.
    std::map<uint32_t, ProceduralTexture*> byShuffle;
    for (ProceduralTexture* texture : textures)
    {
        const ProceduralOutputDesc& output = texture->GetOutput();
        SubstanceShuffleDesc desc = {};
        // The channels are passed straight through: channel 2 of the new output reads channel 2 of
        // the base output.
        for (uint32_t c = 0; c < 4; ++c)
            desc.channels[c] = {output.BaseID(), c, 0.0f, 1.0f};
        uint32_t identifier = 0;
        substanceLinkerHandleCreateOutputShuffle(linker, &identifier,
            TextureFormatToSubstanceKitFormat(output.textureFormat), uint32_t(output.m_Mipmaps), 2, &desc);
        substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, identifier);
        byShuffle[identifier] = texture;
    }
    const unsigned char* binary = nullptr;
    size_t size = 0;
    SubstanceEngineContext* engineContext = nullptr;
    SubstanceEngineHandle* engine = nullptr;
    const SubstanceEngineCallbacks callbacks = {
        [](SubstanceEngineHandle*, uint32_t identifier, const SubstanceOutputResult* result, void* user) {
            auto& targets = *static_cast<std::map<uint32_t, ProceduralTexture*>*>(user);
            // Relies on results coming only for the identifiers pushed below, which are this map's
            // own keys; another one would insert a null texture and dereference it.
            ProceduralTexture& texture = *targets[identifier];
            const uint8_t* bytes = static_cast<const uint8_t*>(result->texture.buffer);
            // The pixels are copied because the buffer is freed at the end of this callback. That
            // std::free pairs with the std::malloc of the second callback, so the two have to
            // change together.
            texture.GetBakedData().assign(bytes, bytes + result->byteCount);
            texture.GetBakedParameters() = {result->texture.width, result->texture.height, result->texture.mipmapCount,
                SubstanceKitFormatToTextureFormat(result->texture.pixelFormat)};
            std::free(result->texture.buffer);
        },
        [](size_t bytes, size_t) { return std::malloc(bytes); }};
    // Each step needs the result of the one before, and the chain stops at the first failure.
    // Engine pointers that were not reached stay null, which the cleanup below tests for.
    bool ok = substanceLinkerHandleLink(linker, &binary, &size) == 0 &&
              substanceContextInit(&engineContext, &callbacks) == 0 &&
              substanceHandleInit(&engine, engineContext, binary, size, &byShuffle) == 0;
    SubstanceInputDesc desc;
    // Goes through the engine's inputs until an index is refused, and matches them to the
    // material's by identifier, so the two lists need not have the same order or length. Image
    // inputs are passed over and get no value here.
    for (uint32_t i = 0; ok && substanceHandleGetInputDesc(engine, i, &desc) == 0; ++i)
        for (const SubstanceInput& input : material.GetData().m_Inputs)
            if (input.internalIdentifier == desc.identifier && input.internalType != Substance_IType_Image)
            {
                // The material keeps all values as floats, while integer inputs are handed over as
                // int32_t. Both forms are four components long, whatever the input's type uses.
                int32_t integers[4];
                for (int c = 0; c < 4; ++c)
                    integers[c] = TruncateSubstanceInteger(input.value.scalar[c]);
                const void* values = SubstanceInputIsInteger(input.internalType) ? static_cast<const void*>(integers)
                                                                                  : input.value.scalar;
                substanceHandleSetInput(engine, 0, i, uint32_t(input.internalType), values);
            }
    std::vector<uint32_t> identifiers;
    for (const auto& entry : byShuffle)
        identifiers.push_back(entry.first);
    ok = ok && substanceHandlePushOutputs(engine, kSubstanceOutputsPush, identifiers.data(), uint32_t(identifiers.size())) == 0 &&
         substanceHandleCompute(engine, 0) == 0;
    // Runs on success and failure alike. The handle goes before its context, and the linker, whose
    // binary the engine was started on, goes after both.
    if (engine != nullptr)
        substanceHandleRelease(engine);
    if (engineContext != nullptr)
        substanceContextRelease(engineContext);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    if (!ok)
        error = "the baked outputs could not be generated";
    return ok;
}

// Makes a texture for each listed output, in list order, and ties it to the material in both
// directions. When a later entry fails, the textures already made stay with the import, since
// source.create has recorded them there.
bool ReadOutputs(const AssetImportSource& source, const nlohmann::json& description, const KitGraph& graph,
    ProceduralMaterial& material, std::vector<ProceduralTexture*>& textures, std::string& error)
{
    const nlohmann::json outputs = description.value("outputs", nlohmann::json::array());
    if (!outputs.is_array() || outputs.empty())
    {
        error = "\"outputs\": a list of {\"output\": NAME, \"property\": \"_MainTex\", \"format\": 1}";
        return false;
    }
    const std::string name = material.GetName();
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const nlohmann::json& entry = outputs[i];
        const std::string outputName = entry.is_object() ? entry.value("output", "") : "";
        auto found = std::find_if(graph.outputs.begin(), graph.outputs.end(),
            [&](const KitOutput& output) { return output.name == outputName; });
        if (found == graph.outputs.end())
        {
            error = "\"outputs\": \"" + outputName + "\" is no output of the prototype";
            return false;
        }
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(source.create(ProceduralTexture::kClassID));
        texture->SetName((name + "_" + outputName).c_str());
        ProceduralOutputDesc& output = texture->GetOutput();
        output.Type = int32_t(i);
        output.Format = entry.value("format", 1);
        output.m_Mipmaps = entry.value("mipmaps", 1);
        // Without an alpha source an output keeps its own alpha channel.
        output.AlphaSourceIsGrayscale = false;
        // The identifier fills both halves: 5 becomes 0x0000000500000005. The cast comes first
        // because shifting a 32-bit value by 32 is undefined.
        output.m_SubstanceTextureUID = (uint64_t(found->identifier) << 32) | found->identifier;
        // Called once the format and mipmaps are in place; the textureFormat that BakeOutputs
        // reads is not set directly here.
        texture->DeriveFormats();
        texture->SetSubstanceMaterial(&material);
        material.GetTextures().push_back(texture);
        textures.push_back(texture);
        // Without a "property" the texture still belongs to the material but fills none of its
        // shader texture slots. If two entries name the same property, the later one holds it.
        if (entry.contains("property"))
        {
            KemraTexEnv texEnv;
            texEnv.m_Texture = PPtr<Texture>::FromInstanceID(texture->GetInstanceID());
            const std::string property = entry["property"].get<std::string>();
            material.GetSavedProperties().m_TexEnvs[FastPropertyName(FastPropertyName::IDFromName(property.c_str()))] =
                texEnv;
        }
    }
    return true;
}
} // namespace

bool ImportProceduralPackage(const AssetImportSource& source, std::string& error)
{
    // Parsed only so that a bad text fails before an archive exists; the program is dropped and
    // the raw bytes are what is kept.
    KitProgram program;
    if (!ParsePackage(source.bytes, program, error))
        return false;
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(source.create(SubstanceArchive::kClassID));
    archive->SetAssembly(source.bytes.data(), source.bytes.size());
    archive->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

bool ImportProceduralMaterialDescription(const AssetImportSource& source, std::string& error)
{
    // With exceptions turned off, a bad text gives a discarded value. The null defaults below make
    // a missing key fail the same string test as one of the wrong type.
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.value("shader", nlohmann::json()).is_string() ||
        !description.value("package", nlohmann::json()).is_string())
    {
        error = "a procedural material description is a JSON object with its \"shader\" and \"package\" (paths under Data)";
        return false;
    }
    Object* found = nullptr;
    if (!source.findAsset(description["package"].get<std::string>(), found, error))
        return false;
    // The path may name an asset of another kind, in which case the cast gives null and the
    // message below says so.
    SubstanceArchive* package = dynamic_cast<SubstanceArchive*>(found);
    KitProgram program;
    if (package == nullptr ||
        !ParsePackage(std::string(package->GetAssembly().begin(), package->GetAssembly().end()), program, error))
    {
        // When the cast worked, `error` already holds ParsePackage's message, and it is put behind
        // the key's name here.
        error = "\"package\": " + (package == nullptr ? std::string("not a .kpkg package") : error);
        return false;
    }
    const std::string prototype = description.value("prototype", program.graphs.front().name);
    // Points into the local `program`, which lives to the end of this function and so through
    // ReadInputs and ReadOutputs.
    const KitGraph* graph = FindGraph(program, prototype);
    if (graph == nullptr)
    {
        error = "\"prototype\": the package has no graph \"" + prototype + "\"";
        return false;
    }
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(source.create(ProceduralMaterial::kClassID));
    material->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    nlohmann::json fields = nlohmann::json::object();
    // The shader is set through the general field reader as an asset reference. The lambda turns
    // its path into an instance ID, importing the shader first if needed.
    fields["m_Shader"] = {{"asset", description["shader"]}};
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*material, fields, [&](const nlohmann::json& reference, const std::string&,
                                                         int32_t& instanceID, std::string& message) {
            Object* shader = nullptr;
            if (!source.findAsset(reference.value("asset", ""), shader, message))
                return false;
            instanceID = shader->GetInstanceID();
            return true;
        }, problem))
    {
        error = "\"shader\": " + problem.message;
        return false;
    }
    ProceduralMaterialData& data = material->GetData();
    data.m_PrototypeName = prototype;
    data.m_LoadingBehavior = description.value("loadingBehavior", int(kProceduralGenerate));
    if (description.value("readable", false))
        data.m_Flags |= kProceduralReadable;
    // The cache entry's name: the description and its package, so an edit of either starts a new entry.
    const std::string hashed = source.bytes + std::string(package->GetAssembly().begin(), package->GetAssembly().end());
    // The words go in as seeds and come out as the hash. Fixed zero seeds make equal bytes give an
    // equal name in each build.
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(hashed.data(), hashed.size(), &words[0], &words[1]);
    std::memcpy(data.m_Hash.bytes, words, sizeof(words));
    material->SetSubstancePackage(package);
    std::vector<ProceduralTexture*> textures;
    // Inputs come first, so a wrong input name stops the import before any texture is created.
    if (!ReadInputs(description, *graph, data.m_Inputs, error) ||
        !ReadOutputs(source, description, *graph, *material, textures, error))
        return false;
    // Has to be last, as it reads the inputs and output formats set above. With other loading
    // behaviors the textures get no baked pixels here.
    if (data.m_LoadingBehavior == kProceduralBaked)
        return BakeOutputs(std::string(package->GetAssembly().begin(), package->GetAssembly().end()), *material,
            textures, error);
    return true;
}
