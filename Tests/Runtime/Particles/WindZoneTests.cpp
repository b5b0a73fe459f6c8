// Wind zones push particles through the external forces module: the zones
// are recorded on the main thread each frame, the update adds their pull.
#include <gtest/gtest.h>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Mesh/WindZone.h"
#include "Runtime/Particles/ExternalForcesModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
// Drives the module's Update directly, with no game object or running system. All particles start
// at rest at the origin, so their velocity afterwards is exactly what the wind added.
struct WindFixture
{
    explicit WindFixture(size_t n)
    {
        particles.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        }
        // A spherical zone is first tested against this box, so a test with such a zone depends on
        // where it lies.
        state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
        state.boundsMax = Vector3f(1.0f, 1.0f, 1.0f);
        settings.moveWithTransform = false;
    }
    // The zones belong to an array in the test. This body runs before the members are destroyed,
    // so the state no longer points at them when its own turn comes.
    ~WindFixture() { state.windZones = nullptr; state.windZoneCount = 0; }
    void Use(WindZoneState* zones, int count)
    {
        state.windZones = zones;
        state.windZoneCount = count;
    }
    ParticleSystemReadOnlySettings settings;
    ParticleSystemPlaybackState state;
    ParticleArrays particles;
};

WindZoneState Zone(int mode, const Vector3f& position, const Vector3f& direction, float radius, float strength)
{
    WindZoneState zone;
    zone.position = position;
    zone.direction = direction;
    zone.mode = mode;
    zone.radius = radius;
    zone.windStrength = strength;
    zone.padding = 0.0f;
    return zone;
}

constexpr float kClose = 1e-6f;
}

TEST(WindModuleTests, DirectionalZonePushesEveryParticleAlongItsAxis)
{
    ExternalForcesModule module;
    module.m_Multiplier = 0.5f;
    WindFixture f(2);
    f.particles.position[1] = Vector3f(1000.0f, -50.0f, 3.0f);
    // The zone's position and its radius of 1 play no part for mode 0: the particle 1000 away
    // gains the same speed as the one at the origin, 2 * 0.5 * 0.1 = 0.1.
    WindZoneState zones[] = {Zone(0, Vector3f(9.0f, 9.0f, 9.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f, 2.0f)};
    f.Use(zones, 1);
    module.Update(f.settings, f.state, f.particles, 0, 2, 0.1f);
    ExpectNear(f.particles.velocity[0], Vector3f(0.1f, 0.0f, 0.0f), kClose);
    ExpectNear(f.particles.velocity[1], Vector3f(0.1f, 0.0f, 0.0f), kClose);
}

TEST(WindModuleTests, SphericalZoneFadesTowardsItsRadius)
{
    ExternalForcesModule module;
    WindFixture f(3);
    f.particles.position[0] = Vector3f(0.0f, 0.0f, 0.0f);
    f.particles.position[1] = Vector3f(-5.0f, 0.0f, 0.0f);
    f.particles.position[2] = Vector3f(-10.0f, 0.0f, 0.0f);
    WindZoneState zones[] = {Zone(1, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 10.0f, 1.0f),
        Zone(7, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 10.0f, 1.0f)};
    f.Use(zones, 2);
    module.Update(f.settings, f.state, f.particles, 0, 3, 0.5f);
    // At the centre there is no direction; halfway 1 - 0.25; at the radius nothing.
    ExpectNear(f.particles.velocity[0], Vector3f(0.0f, 0.0f, 0.0f), kClose);
    // At half the radius the strength is 1 - 0.5 * 0.5 = 0.75, and 0.5 s of it gives 0.375. The
    // particle lies at x = -5 and gains positive x, so the zone draws it towards its centre.
    ExpectNear(f.particles.velocity[1], Vector3f(0.75f * 0.5f, 0.0f, 0.0f), kClose);
    ExpectNear(f.particles.velocity[2], Vector3f(0.0f, 0.0f, 0.0f), kClose);
}

TEST(WindModuleTests, SphereAwayFromTheBoundsIsSkipped)
{
    ExternalForcesModule module;
    WindFixture f(1);
    // The particle left the bounds; the zone reaches it but not the box.
    f.particles.position[0] = Vector3f(20.0f, 0.0f, 0.0f);
    // The sphere spans x = 15 to 35. The particle at 20 is well inside, but the box ends at 1, so
    // the whole zone is dropped before any particle is looked at.
    WindZoneState zones[] = {Zone(1, Vector3f(25.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 10.0f, 1.0f)};
    f.Use(zones, 1);
    module.Update(f.settings, f.state, f.particles, 0, 1, 0.5f);
    EXPECT_EQ(f.particles.velocity[0], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(WindModuleTests, PulseAtTimeZeroAddsAlmostTheWholeMagnitude)
{
    // At time zero a magnitude of 1 scales the strength by 1.999, so 2 becomes 3.998. With a
    // magnitude of 0 the strength comes back unchanged, whatever the time.
    EXPECT_FLOAT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 1.0f, 0.3f, 0.0f), 2.0f * 1.999f);
    EXPECT_FLOAT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 0.0f, 0.3f, 17.0f), 2.0f);
}

class WindZoneTests : public ParticleFixture
{
protected:
    WindZone* MakeZone(const Vector3f& position, const Quaternionf& rotation)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Wind", "Transform", "WindZone");
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        Transform* transform = gameObject->GetTransformComponent();
        // The transform is set after the zone exists, which is early enough: AllocateWindZones
        // reads it when it records the zone.
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return gameObject->QueryComponent<WindZone>();
    }
};

TEST_F(WindZoneTests, ZonesAreRecordedWithTheirTransformAndFreed)
{
    ParticleSystemPlaybackState state;
    // With no zone in the scene there is nothing to record, and the pointer stays null.
    ExternalForcesModule::AllocateWindZones(state);
    EXPECT_EQ(0, state.windZoneCount);
    EXPECT_EQ(nullptr, state.windZones);
    // The angle is in radians: a quarter turn about y takes the zone's forward axis from z to x,
    // hence the direction checked below.
    WindZone* zone = MakeZone(Vector3f(1.0f, 2.0f, 3.0f), EulerToQuaternion(Vector3f(0.0f, 1.57079633f, 0.0f)));
    zone->m_Mode = WindZone::kSpherical;
    zone->m_Radius = 4.0f;
    zone->m_WindMain = 3.0f;
    // Without a pulse the recorded strength is m_WindMain itself and does not depend on the time
    // of recording.
    zone->m_WindPulseMagnitude = 0.0f;
    ExternalForcesModule::AllocateWindZones(state);
    ASSERT_EQ(1, state.windZoneCount);
    ExpectNear(state.windZones[0].position, Vector3f(1.0f, 2.0f, 3.0f), kClose);
    EXPECT_NEAR(state.windZones[0].direction.x, 1.0f, 1e-6f);
    EXPECT_EQ(1, state.windZones[0].mode);
    EXPECT_EQ(4.0f, state.windZones[0].radius);
    EXPECT_EQ(3.0f, state.windZones[0].windStrength);
    // Clears both the pointer and the count, so the same state can record again afterwards.
    ExternalForcesModule::FreeWindZones(state);
    EXPECT_EQ(nullptr, state.windZones);
    EXPECT_EQ(0, state.windZoneCount);
    // A destroyed zone leaves the list.
    DestroyObjectImmediate(zone->GetGameObjectPtr(), false);
    ExternalForcesModule::AllocateWindZones(state);
    EXPECT_EQ(0, state.windZoneCount);
}

TEST_F(WindZoneTests, SystemsInAWindDriftAlongItOnlyWithTheModuleOn)
{
    WindZone* zone = MakeZone(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 1.57079633f, 0.0f)));
    zone->m_WindMain = 2.0f;
    zone->m_WindPulseMagnitude = 0.0f;
    // The run with the module off is the control: same wind and same settings, so the drift in the
    // second run can come only from the module.
    for (bool enabled : {false, true})
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
        system->GetSettings().moveWithTransform = false;
        // No start speed and an emission rate of 0 leave one particle at rest, whose velocity
        // after the frame is the wind's alone.
        system->GetInitialModule().GetSpeedCurve().SetConstant(0.0f);
        system->GetExternalForcesModule().SetEnabled(enabled);
        system->GetExternalForcesModule().m_Multiplier = 0.5f;
        system->Play();
        system->Emit(1);
        RunFrame(0.02);
        // The zones are held for the update only: once the frame is over they have been released
        // again.
        EXPECT_EQ(nullptr, system->GetState().windZones);
        ASSERT_EQ(1u, system->GetParticles()->array_size());
        const Vector3f v = system->GetParticles()->velocity[0];
        // One frame adds 2 * 0.5 * 0.02 = 0.02 along x.
        EXPECT_NEAR(v.x, enabled ? 0.02f : 0.0f, 1e-5f) << enabled;
        EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    }
}
