/*
 * Turns two kinds of JSON description into lighting objects made through the import source. A
 * flare goes through the generic field reader, which follows the class's stored fields, while
 * light probes are read by hand into flat arrays and given to SetBakedData in one call. Both
 * functions parse without exceptions, report a problem through `error` and a false result, and
 * name the object after its path as their last step.
 */
#include "Tools/PlayerDataBuilder/LightingAssetImporters.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

// ".flare.json": a lens flare, its stored fields as an asset description
// gives them without the "class" ("m_FlareTexture", "m_TextureLayout",
// "m_UseFog", "m_Elements": [{"m_ImageIndex", "m_Position", "m_Size",
// "m_Color", "m_UseLightColor", "m_Rotate", "m_Zoom", "m_Fade"}]).
bool ImportFlareDescription(const AssetImportSource& source, std::string& error)
{
    // With exceptions off, malformed text gives a discarded value, which the next test refuses
    // together with valid JSON that is no object.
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
    // The resolver turns asset references among the fields, such as the flare's texture, into
    // objects on behalf of this import source.
    if (!ReadObjectFieldsFromJson(*flare, fields, AssetReferenceResolver(source), problem))
    {
        // The key is empty when the problem belongs to no single field; the quotes and colon are
        // then left out too.
        error = std::string("Flare: ") + (problem.key.empty() ? std::string() : "\"" + problem.key + "\": ") +
            problem.message;
        return false;
    }
    // Runs after all fields are read, so that it sees the flare as a whole.
    flare->CheckConsistency();
    // The importer is found again from the path because AssetNameOf needs it. The result is
    // dereferenced unchecked, so the path has to be one with a registered importer.
    flare->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

namespace
{
// One probe's harmonics: 27 coefficients, or the 3 constant terms alone.
bool ReadProbeHarmonics(const nlohmann::json& value, SphericalHarmonicsL2& sh)
{
    // Clearing first gives the short form its meaning: the coefficients it does not name stay
    // zero, which is light of equal strength from all directions.
    sh.SetZero();
    if (!value.is_array() || (value.size() != 27 && value.size() != 3) ||
        !std::all_of(value.begin(), value.end(), [](const nlohmann::json& c) { return c.is_number(); }))
        return false;
    if (value.size() == 3)
    {
        // The coefficients lie channel by channel with the constant term first, so the three
        // values are kCoeffCount apart: at 0, 9 and 18 for nine coefficients a channel.
        for (int channel = 0; channel < 3; ++channel)
            sh.sh[channel * SphericalHarmonicsL2::kCoeffCount] = value[size_t(channel)].get<float>();
        return true;
    }
    // The value was checked to hold 27 numbers, so kFloatCount may not be larger than that.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = value[size_t(i)].get<float>();
    return true;
}
}

// ".lightprobes.json": {"positions": [[x, y, z], ...], "sh": [[27 or 3
// numbers], ...], "tetrahedra": [[a, b, c, d], ...]}: the probes and their
// inner tetrahedra; neighbours, the hull's outer cells and directions and
// every cell's coefficients are worked out here.
bool ImportLightProbesDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    // Checks `contains` first, because operator[] on a const JSON object requires that the key
    // exist.
    auto isArray = [&](const char* key) { return description.contains(key) && description[key].is_array(); };
    if (description.is_discarded() || !description.is_object() || !isArray("positions") || !isArray("sh") ||
        !isArray("tetrahedra"))
    {
        error = "a light-probe description has \"positions\", \"sh\" and \"tetrahedra\" arrays";
        return false;
    }
    const nlohmann::json& positionList = description["positions"];
    const nlohmann::json& shList = description["sh"];
    // One set of harmonics belongs to each position by index. The loop below relies on equal
    // lengths when it reads shList[i] beside positionList[i].
    if (positionList.size() != shList.size())
    {
        error = "\"positions\" and \"sh\" differ in length";
        return false;
    }
    std::vector<Vector3f> positions;
    // Sized in advance, since ReadProbeHarmonics fills an element in place, while positions are
    // appended.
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
        // Only the form is checked here: four integers, so 1.0 is refused. Whether an index names
        // a probe is left to SetBakedData.
        if (!quad.is_array() || quad.size() != 4 ||
            !std::all_of(quad.begin(), quad.end(), [](const nlohmann::json& c) { return c.is_number_integer(); }))
        {
            error = "\"tetrahedra\"[" + std::to_string(t) + "] is no four probe indices";
            return false;
        }
        tetrahedra.push_back({quad[0].get<int32_t>(), quad[1].get<int32_t>(), quad[2].get<int32_t>(), quad[3].get<int32_t>()});
    }
    // The object is made only after all three lists were read, so a malformed description leaves
    // none behind.
    LightProbes* probes = static_cast<LightProbes*>(source.create(LightProbes::kClassID));
    if (probes == nullptr)
    {
        error = "no light probes could be made";
        return false;
    }
    // The cast below reads the vector's memory as rows of four plain integers, which holds only if
    // std::array adds no padding.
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
