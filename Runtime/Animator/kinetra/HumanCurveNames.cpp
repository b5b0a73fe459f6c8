/*
 * Builds the table of humanoid curve names and a hash index over it, once, on first use. The
 * constructor appends names group by group, so the order of its loops and of the bone tables
 * defines the curve indices. The lookups all go through the same accessor and read a table that
 * does not change afterwards.
 */
#include "Runtime/Animator/kinetra/HumanCurveNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"

namespace kinetra
{
namespace
{
// Each goal takes seven curves from index 14 on, so the right hand's Q.w is 14 + 3 * 7 + 6 = 41.
// Reordering this list renumbers them.
const int kGoalBones[4] = {HumanNames::kLeftFoot, HumanNames::kRightFoot, HumanNames::kLeftHand, HumanNames::kRightHand};
const int kTDoFBones[kHumanTDoFCount] = {HumanNames::kSpine, HumanNames::kChest, HumanNames::kNeck,
    HumanNames::kLeftUpperLeg, HumanNames::kRightUpperLeg, HumanNames::kLeftShoulder, HumanNames::kRightShoulder};
const char* const kAxes3[3] = {".x", ".y", ".z"};
const char* const kAxes4[4] = {".x", ".y", ".z", ".w"};

// Carries the curve index along, since sorting by hash moves the entries.
struct CurveHash
{
    int32_t index;
    uint32_t hash;
};

// Bounded appends: a name never outgrows its buffer and always ends in zero.
class NameBuilder
{
public:
    explicit NameBuilder(char* buffer) : m_Buffer(buffer) { m_Buffer[0] = '\0'; }
    NameBuilder& operator<<(const char* piece)
    {
        const size_t used = std::strlen(m_Buffer);
        // The limit leaves room for the terminator: with 120 characters used, at most 7 more are
        // added.
        std::strncat(m_Buffer, piece, kHumanCurveNameSize - 1 - used);
        m_Buffer[kHumanCurveNameSize - 1] = '\0';
        return *this;
    }

private:
    char* m_Buffer;
};

struct CurveTables
{
    char names[kHumanCurveCount][kHumanCurveNameSize];
    CurveHash hashes[kHumanCurveCount];
    int count = 0;

    // Hands out rows in order without a bound, so the constructor's loops must add up to exactly
    // kHumanCurveCount.
    NameBuilder Next() { return NameBuilder(names[count++]); }

    CurveTables()
    {
        std::memset(names, 0, sizeof(names));
        for (const char* transform : {"Motion", "Root"})
        {
            for (const char* axis : kAxes3)
                Next() << transform << "T" << axis;
            for (const char* axis : kAxes4)
                Next() << transform << "Q" << axis;
        }
        for (int bone : kGoalBones)
        {
            for (const char* axis : kAxes3)
                Next() << HumanNames::Bone(bone) << "T" << axis;
            for (const char* axis : kAxes4)
                Next() << HumanNames::Bone(bone) << "Q" << axis;
        }
        for (int muscle = 0; muscle < HumanNames::kMuscleCount; ++muscle)
            Next() << HumanNames::Muscle(muscle);
        for (const char* side : {"LeftHand.", "RightHand."})
            for (int finger = 0; finger < HumanNames::kFingerCount; ++finger)
                for (int motion = 0; motion < HumanNames::kFingerMotionCount; ++motion)
                    Next() << side << HumanNames::Finger(finger) << "." << HumanNames::FingerMotion(motion);
        // Entry e and axis a land at 134 + 3 * e + a; the neck's y is 134 + 6 + 1 = 141.
        for (int bone : kTDoFBones)
            for (const char* axis : kAxes3)
                Next() << HumanNames::Bone(bone) << "TDOF" << axis;

        for (int i = 0; i < kHumanCurveCount; ++i)
            hashes[i] = {i, ValueNameHash(names[i])};
        std::sort(hashes, hashes + kHumanCurveCount,
            [](const CurveHash& a, const CurveHash& b) { return a.hash < b.hash; });
    }
};

const CurveTables& Tables()
{
    // The language runs this initialisation once, with other threads waiting for it.
    static const CurveTables tables;
    return tables;
}
}

void InitHumanCurveNames()
{
    Tables();
}

const char* HumanCurveName(int index)
{
    // Points into the static table, so the caller must not free it.
    return Tables().names[index];
}

int HumanTDoFBone(int index)
{
    return index >= 0 && index < kHumanTDoFCount ? kTDoFBones[index] : -1;
}
}

int HumanCurveIndexFromHash(uint32_t hash)
{
    for (const kinetra::CurveHash& entry : kinetra::Tables().hashes)
        if (entry.hash == hash)
            return entry.index;
    return -1;
}
