/*
 * Supplies the type texts and tags that mark sound user data, and a main-thread check that logs
 * each refusal. A tag is the CRC-32 of its text, so editing a text changes its tag.
 */
#include "Runtime/Audio/SoundUserData.h"

#include <cstring>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/StringUtilities.h"

const char* const kSoundChannelUserDataText =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
const char* const kSoundHandleUserDataText =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";

namespace
{
uint32_t TextCRC(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, std::strlen(text)));
}
}

uint32_t GetSoundChannelUserDataTag()
{
    // The static is computed on the first call; later calls just return it.
    static const uint32_t tag = TextCRC(kSoundChannelUserDataText);
    return tag;
}

uint32_t GetSoundHandleUserDataTag()
{
    static const uint32_t tag = TextCRC(kSoundHandleUserDataText);
    return tag;
}

bool CheckAudioMainThread(const char* signature)
{
    if (CurrentThreadIsMainThread())
        return true;
    LogError(FormatString("Function %s may only be called from main thread!", signature));
    return false;
}
