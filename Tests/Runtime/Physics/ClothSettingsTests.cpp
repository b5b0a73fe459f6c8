/*
 * Checks what the cloth settings do with values they cannot take: a finite value out of range is
 * stored clamped and logged, while a non-finite one is refused and leaves the old value. A table
 * of setter and getter pairs lets the same loops run over the float settings. Each check starts
 * from fresh settings and a fresh log, so no row sees the messages of another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Runtime/Physics/ClothSettings.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct FloatSetting
{
    const char* name;
    // Holds either a member function pointer or a lambda; both are called with the settings object
    // as first argument.
    std::function<void(ClothSettings&, float)> set;
    std::function<float(const ClothSettings&)> get;
};

// The cases below pick a setting by its index here, so new entries go at the end or the rows must
// be renumbered. For the acceleration only y varies, so one bad component must be enough to refuse
// the whole vector.
const FloatSetting kSettings[] = {
    {"stretching", &ClothSettings::SetStretchingStiffness, &ClothSettings::GetStretchingStiffness},
    {"bending", &ClothSettings::SetBendingStiffness, &ClothSettings::GetBendingStiffness},
    {"damping", &ClothSettings::SetDamping, &ClothSettings::GetDamping},
    {"friction", &ClothSettings::SetFriction, &ClothSettings::GetFriction},
    {"collision mass scale", &ClothSettings::SetCollisionMassScale, &ClothSettings::GetCollisionMassScale},
    {"sleep threshold", &ClothSettings::SetSleepThreshold, &ClothSettings::GetSleepThreshold},
    {"external acceleration", [](ClothSettings& s, float v) { s.SetExternalAcceleration(Vector3f(0.25f, v, 0.0f)); },
        [](const ClothSettings& s) { return s.GetExternalAcceleration().y; }},
};
}

TEST(ClothSettings, ValuesOutsideTheirRangesAreClampedWithTheirMessage)
{
    struct Case
    {
        int setting;
        float value;
        float stored;
        const char* message;
    };
    // Zero for setting 1 is logged but still stored as 0, because its lower bound excludes the
    // value it clamps to. The two rows without a message are in range, and the second shows that
    // setting 4 is not capped at 1.
    const Case cases[] = {
        {0, -0.5f, 0.0f, "value must be greater than or equal to 0"},
        {0, 1.5f, 1.0f, "value must be smaller than or equal to 1"},
        {1, 0.0f, 0.0f, "value must be greater than 0"},
        {1, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {2, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {3, 3.0f, 1.0f, "value must be smaller than or equal to 1"},
        {4, -2.0f, 0.0f, "value must be greater than or equal to 0"},
        {5, -0.1f, 0.0f, "value must be greater than or equal to 0"},
        {1, 0.5f, 0.5f, nullptr},
        {4, 7.0f, 7.0f, nullptr},
    };
    for (const Case& row : cases)
    {
        LogCapture log;
        ClothSettings settings;
        kSettings[row.setting].set(settings, row.value);
        EXPECT_EQ(kSettings[row.setting].get(settings), row.stored) << kSettings[row.setting].name << " " << row.value;
        if (row.message == nullptr)
            EXPECT_EQ(log.Count(), 0u);
        else
            EXPECT_TRUE(log.Contains(row.message)) << kSettings[row.setting].name << " " << row.value;
    }
}

TEST(ClothSettings, ASolverFrequencyOfZeroBecomesOne)
{
    LogCapture log;
    ClothSettings settings;
    settings.SetSolverFrequency(0);
    EXPECT_EQ(settings.GetSolverFrequency(), 1u);
    EXPECT_TRUE(log.Contains("value must be greater than or equal to 1"));
}

// NaN passes every range comparison; it would reach the particles.
TEST(ClothSettings, NonFiniteValuesAreRefusedAndTheOldValueKept)
{
    for (const FloatSetting& setting : kSettings)
    {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity()})
        {
            LogCapture log;
            ClothSettings settings;
            // 0.75 is accepted by every setting in the table and gives the refused call a known
            // value to leave behind.
            setting.set(settings, 0.75f);
            setting.set(settings, bad);
            EXPECT_EQ(setting.get(settings), 0.75f) << setting.name << " " << bad;
            // Exactly one message: the valid call before must not log it. Infinity must land here
            // too, not be clamped to an upper bound.
            EXPECT_EQ(log.CountContaining("value must be a finite number"), 1u) << setting.name << " " << bad;
        }
    }
}
