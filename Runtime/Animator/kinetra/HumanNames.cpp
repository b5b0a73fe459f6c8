/*
 * Serves the fixed humanoid names from one constant array in which the five groups lie back to
 * back. A group starts where the one before it ends, and a lookup adds that start to the caller's
 * index, so nothing is searched or built at run time. The pointers handed out lead to string
 * literals, which live as long as the program and must not be freed.
 */
#include "Runtime/Animator/kinetra/HumanNames.h"

namespace HumanNames
{
namespace
{
// With group sizes 5, 3, 4, 24 and 52 the starts come to 0, 5, 8, 12 and 36, and the last group
// ends at 88.
constexpr int kFingerFirst = 0;
constexpr int kPhalangeFirst = kFingerFirst + kFingerCount;
constexpr int kFingerMotionFirst = kPhalangeFirst + kPhalangeCount;
constexpr int kBoneFirst = kFingerMotionFirst + kFingerMotionCount;
constexpr int kMuscleFirst = kBoneFirst + kBoneCount;

// The order is the contract: the bone strings must follow the Bone enum, so that Bone(kJaw) reads
// entry 12 + 23 = 35, "Jaw".
constexpr const char* kNames[kNameCount] = {
    "Thumb", "Index", "Middle", "Ring", "Little",
    "Proximal", "Intermediate", "Distal",
    "1 Stretched", "Spread", "2 Stretched", "3 Stretched",
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out",
    "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
    "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out",
    "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
    "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
};
// Compares the group sizes only; the number of strings has to be kept in step by hand.
static_assert(kMuscleFirst + kMuscleCount == kNameCount, "the groups fill the table");
}

const char* const* Table()
{
    return kNames;
}

const char* Finger(int index)
{
    // An index past the group runs into the next one: Finger(5) would give "Proximal".
    return kNames[kFingerFirst + index];
}

const char* Phalange(int index)
{
    return kNames[kPhalangeFirst + index];
}

const char* FingerMotion(int index)
{
    return kNames[kFingerMotionFirst + index];
}

const char* Bone(int index)
{
    return kNames[kBoneFirst + index];
}

const char* Muscle(int index)
{
    return kNames[kMuscleFirst + index];
}
}
