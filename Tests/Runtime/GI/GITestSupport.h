/*
 * Builds a small real-time GI scene for tests: pairs of facing quads become system files in a
 * temporary folder, and a lightmap settings object held in the manager context maps them to
 * atlases. A test passes the same system records to the writing and the mapping step, because the
 * hashes in them tie the files to the mapping. The manager is created on first request, and
 * tear-down releases it before the objects and settings it worked with.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tools/GIDataMaker/GIDataMaker.h"

namespace gitests
{
inline Hash128 MakeHash(uint8_t first, uint8_t tag)
{
    // The fixed last byte keeps the hash from being all zero even when both arguments are 0.
    Hash128 hash;
    hash.bytes[0] = first;
    hash.bytes[1] = tag;
    hash.bytes[15] = 0x5a;
    return hash;
}

// Two facing unit quads (one cluster each) as one system.
inline GISystemDescription FacingQuads(const Hash128& input, float formFactor = 0.2f, int tileSize = 2)
{
    // Solves f = A / (π r²) for r with A = 1 and both cosines 1, so 0.2 gives sqrt(1 / 0.6283) ≈
    // 1.26. The form factor must be above zero.
    const float distance = std::sqrt(1.0f / (3.14159265358979f * formFactor));
    GISystemDescription description;
    description.tileSize = tileSize;
    description.quads.push_back(GIQuad{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, MakeHash(0x70, 1)});
    // The two axes are swapped against the first quad, which turns their cross product from +z to
    // -z and makes the quads face each other.
    description.quads.push_back(GIQuad{{0, 0, distance}, {0, 1, 0}, {1, 0, 0}, 1, 1, MakeHash(0x70, 2)});
    description.inputSystemHash = input;
    return description;
}

// A system of the test scene: its hashes and where it sits in its atlas.
struct TestSystem
{
    Hash128 input;
    // Names the chunk files on disk, while the input hash goes into the system's description; the
    // mapping record carries both.
    Hash128 radiosity;
    int atlas = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// A lightmap settings object in the manager context, GI data written into a
// folder of the test's own, and a manager over the two.
class GIFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that tear-down can put the earlier settings back for whatever runs next in this
        // process.
        m_Saved = GetManagerFromContext(kLightmapSettings);
        settings = static_cast<LightmapSettings*>(
            CreateObjectFromClassID(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInContext(kLightmapSettings, settings);
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        folder = (std::filesystem::temp_directory_path() /
                  ("kemra-gi-" + std::to_string(::getpid()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        // Creating a folder that exists keeps its contents, so leftovers of an interrupted run
        // have to go first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        manager.reset();
        // Newest first; the test in the loop head comes before the decrement, so the unsigned
        // index ends cleanly at 0 and an empty list does nothing.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectImmediate(m_Objects[i], false);
        // The context gets its old pointer back before the object is deleted, so it never holds a
        // dangling one.
        SetManagerInContext(kLightmapSettings, m_Saved);
        DeleteObject(settings);
        std::filesystem::remove_all(folder);
    }

    // Writes the system's chunk files.
    void WriteSystem(const TestSystem& system, float formFactor = 0.2f)
    {
        GIMadeSystem made;
        std::string error;
        // A failed assertion leaves only this function; the calling test runs on unless it checks
        // for fatal failures itself.
        ASSERT_TRUE(MakeGISystem(FacingQuads(system.input, formFactor), made, error)) << error;
        ASSERT_TRUE(WriteGISystemFiles(folder, system.radiosity, made, error)) << error;
    }

    // One renderer per system (`renderers[i]` when given, with the instance
    // hash of the system's first quad); atlases of `atlasSize`, each named by
    // its index.
    void MapSystems(const std::vector<TestSystem>& systems, int atlasSize = 8,
        const std::vector<Object*>& rendererObjects = {})
    {
        std::vector<EnlightenRendererInformation> renderers(systems.size());
        std::vector<EnlightenSystemInformation> records(systems.size());
        int atlasCount = 0;
        // The count is the highest index plus one, so systems in atlases 0 and 2 make three
        // atlases, the middle one without a system.
        for (const TestSystem& system : systems)
            atlasCount = std::max(atlasCount, system.atlas + 1);
        std::vector<EnlightenSystemAtlasInformation> atlases((size_t)atlasCount);
        for (size_t i = 0; i < systems.size(); ++i)
        {
            renderers[i].systemId = (int)i;
            if (i < rendererObjects.size())
            {
                renderers[i].renderer = PPtr<Object>(rendererObjects[i]);
                // Must equal the hash FacingQuads gives its first quad, or the renderer would not
                // match an instance in the system.
                renderers[i].instanceHash = MakeHash(0x70, 1);
            }
            records[i].rendererIndex = (uint32_t)i;
            records[i].rendererSize = 1;
            records[i].atlasIndex = systems[i].atlas;
            records[i].atlasOffsetX = systems[i].offsetX;
            records[i].atlasOffsetY = systems[i].offsetY;
            records[i].inputSystemHash = systems[i].input;
            records[i].radiositySystemHash = systems[i].radiosity;
        }
        for (int a = 0; a < atlasCount; ++a)
        {
            atlases[(size_t)a].atlasSize = atlasSize;
            atlases[(size_t)a].atlasHash = MakeHash(0xa0, (uint8_t)a);
            // Stays -1 for an atlas that no system uses.
            atlases[(size_t)a].firstSystemId = -1;
        }
        // Walking backwards lets the lowest index write last: with systems 0 and 2 in one atlas, 2
        // is stored and then replaced by 0.
        for (size_t i = systems.size(); i-- > 0;)
            atlases[(size_t)systems[i].atlas].firstSystemId = (int)i;
        ASSERT_TRUE(settings->GetEnlightenSceneMapping().SetLists(renderers.data(), renderers.size(), records.data(),
            records.size(), atlases.data(), atlases.size(), nullptr, 0));
    }

    EnlightenRuntimeManager& Manager(int processors = 4)
    {
        // The processor count matters only for the call that creates the manager; later calls
        // return the existing one and ignore it.
        if (!manager)
            manager = std::make_unique<EnlightenRuntimeManager>(processors);
        return *manager;
    }

    // A light of `type` (0 spot, 1 directional, 2 point, 3 area) at `position`
    // with `rotation`, destroyed with the fixture.
    Light& MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0),
        const Quaternionf& rotation = Quaternionf::identity())
    {
        Kemra::GameObject* gameObject = CreateGameObject("GI light", "Transform");
        // Listed at once so that tear-down destroys it; the returned light is valid until then.
        m_Objects.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPositionAndRotation(position, rotation);
        Light& light = *static_cast<Light*>(AddComponent(*gameObject, Light::kClassID, nullptr, nullptr));
        light.SetType(type);
        return light;
    }
    // A mesh renderer of a game object destroyed with the fixture.
    Object& MakeRenderer()
    {
        Kemra::GameObject* gameObject = CreateGameObject("GI quad", "Transform");
        m_Objects.push_back(gameObject);
        return *AddComponent(*gameObject, MeshRenderer::kClassID, nullptr, nullptr);
    }
    // A directional light shining along -z.
    Light& SunDown()
    {
        // A half turn about y, which carries the forward axis +z to -z. The light therefore
        // reaches the quad at z = 0 that faces +z, and not the front of the other one.
        return MakeLight(1, Vector3f(0, 0, 0), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    }

    LightmapSettings* settings = nullptr;
    std::string folder;
    std::unique_ptr<EnlightenRuntimeManager> manager;

private:
    Object* m_Saved = nullptr;
    std::vector<Object*> m_Objects;
};

// An albedo render of a uniform grey (alpha 255): every texel covered.
inline bool UniformAlbedo(const Hash128&, int width, int height, int metaMode, uint8_t* pixels)
{
    for (int i = 0; i < width * height; ++i)
    {
        // Only mode 1 yields the grey, 128 / 255 ≈ 0.502; any other mode leaves colour and alpha
        // at zero. The buffer needs four bytes per texel.
        const uint8_t value = metaMode == 1 ? 128 : 0;
        pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = value;
        pixels[i * 4 + 3] = metaMode == 1 ? 255 : 0;
    }
    return true;
}
}  // namespace gitests
