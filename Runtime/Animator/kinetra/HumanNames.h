#pragma once

// The fixed English names of the humanoid model: fingers, phalanges, finger
// motions, bones and muscles, in one constant table of 88 entries. Bone and
// muscle indices throughout the humanoid runtime are positions in their
// groups. The lookups do not check the index: callers pass one inside its
// group.
namespace HumanNames
{
constexpr int kFingerCount = 5;
constexpr int kPhalangeCount = 3;
constexpr int kFingerMotionCount = 4;
constexpr int kBoneCount = 24;
constexpr int kMuscleCount = 52;
constexpr int kNameCount = kFingerCount + kPhalangeCount + kFingerMotionCount + kBoneCount + kMuscleCount;

// Positions in the bone group.
enum Bone
{
    kHips = 0,
    kLeftUpperLeg = 1,
    kRightUpperLeg = 2,
    kLeftLowerLeg = 3,
    kRightLowerLeg = 4,
    kLeftFoot = 5,
    kRightFoot = 6,
    kSpine = 7,
    kChest = 8,
    kNeck = 9,
    kHead = 10,
    kLeftShoulder = 11,
    kRightShoulder = 12,
    kLeftUpperArm = 13,
    kRightUpperArm = 14,
    kLeftLowerArm = 15,
    kRightLowerArm = 16,
    kLeftHand = 17,
    kRightHand = 18,
    kLeftToes = 19,
    kRightToes = 20,
    kLeftEye = 21,
    kRightEye = 22,
    kJaw = 23,
};

// The whole table, groups in the order above.
const char* const* Table();

const char* Finger(int index);
const char* Phalange(int index);
const char* FingerMotion(int index);
const char* Bone(int index);
const char* Muscle(int index);
}
