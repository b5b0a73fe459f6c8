#pragma once

#include <cstdint>

namespace kinetra
{
// The 155 humanoid curve attribute names in their fixed order: the motion and
// root transforms (0-13), the four goals (14-41), the 52 muscles (42-93), the
// left and right finger motions (94-133) and the seven translation degrees of
// freedom (134-154).
constexpr int kHumanCurveCount = 155;
constexpr int kHumanCurveNameSize = 128;
constexpr int kHumanTDoFCount = 7;

// Builds the names and their hash table; later calls (from any thread) wait
// for the first and then do nothing. The lookups below call it themselves.
void InitHumanCurveNames();

// The name of curve `index` (0-154; no range check).
const char* HumanCurveName(int index);

// The bone of translation-DoF entry 0-6, -1 above.
int HumanTDoFBone(int index);
}

// The index of the curve whose name's CRC-32 is `hash`, -1 when none.
int HumanCurveIndexFromHash(uint32_t hash);
