// Reads arbitrary bytes as a stored audio clip or audio source (plain,
// byte-swapped or type-tree reader, older source versions included), then
// checks what the consistency rules leave: finite settings inside their
// ranges and a stored form that reads back to itself.
#include <cmath>

#include "Tests/fuzz/AudioObjectsFuzzSupport.h"

using namespace audiofuzz;

namespace
{
void TrapUnless(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckSource(AudioSource& source)
{
    source.CheckConsistency();
    TrapUnless(std::isfinite(source.GetVolume()) && source.GetVolume() >= 0.0f && source.GetVolume() <= 1.0f);
    TrapUnless(std::isfinite(source.GetPitch()) && std::fabs(source.GetPitch()) <= 3.0f);
    TrapUnless(source.GetPriority() >= 0 && source.GetPriority() <= 256);
    TrapUnless(std::isfinite(source.GetDopplerLevel()) && source.GetDopplerLevel() <= 5.0f);
    TrapUnless(std::isfinite(source.GetMinDistance()) && source.GetMinDistance() >= 0.0f);
    // At large distances min + 0.000001 rounds back to min: equal is the least.
    TrapUnless(std::isfinite(source.GetMaxDistance()) && source.GetMaxDistance() >= source.GetMinDistance());
    TrapUnless(source.GetPanLevelCurve().GetKeyCount() >= 1 && source.GetCustomRolloffCurve().GetKeyCount() >= 1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    const Kind kind = Kind(data[0] % kKindCount);
    Object* object = Make(kind);
    const int version = (data[0] >> kVersionShift) & kVersionMask;
    if ((data[0] & kTypeTree) != 0)
        ReadWithVersion(*object, version, data + 1, size - 1);
    else
        ReadSelected(*object, data[0], data + 1, size - 1);
    if (kind == kSourceKind)
        CheckSource(static_cast<AudioSource&>(*object));
    TrapUnlessWriteReadsBack(*object, Make(kind));
    delete object;
    return 0;
}
