#include "Tools/PlayerDataBuilder/MaterialImporters.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/MeshJson.h"

namespace
{
// "textures": {"_MainTex": {"asset": "Textures/x.png"}}: each property's
// texture, an asset of the content folder (scale 1, offset 0). null declares
// the property without a texture, for one that scripts give its texture
// later: a texture is kept only under a property the material has.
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
        if (!it.value().is_null() && (!it.value().is_object() || !resolver(it.value(), "Texture", instanceID, problem)))
        {
            error = "\"textures\": \"" + it.key() + "\": " +
                    (problem.empty() ? "is {\"asset\": PATH} or null" : problem);
            return false;
        }
        KemraTexEnv texEnv;
        texEnv.m_Texture = PPtr<Texture>::FromInstanceID(instanceID);
        saved.m_TexEnvs[FastPropertyName(FastPropertyName::IDFromName(it.key().c_str()))] = texEnv;
    }
    return true;
}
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
