/*
 * Runs effect descriptions through the holder that adapts them to the kit, from creating a unit to
 * processing blocks and releasing it. Describe fills in a description, an entry or holder wraps
 * it, and CreateDSP makes the unit that Render then drives through a channel group. The process
 * and create callbacks leave what they saw in file-level variables, which a test resets before use
 * and reads afterwards. The last test changes what a provider offers and enumerates again.
 */
#include <algorithm>

#include "Runtime/Audio/AudioDSPContext.h"
#include "Runtime/Audio/AudioEffectProviderHooks.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
DSPEffectDescription Describe(const char* name, DSPEffectProcessCallback process, uint64_t flags = 0)
{
    DSPEffectDescription description;
    // Callbacks and counts that are not set below are left null or zero, so a test adds just what
    // it needs.
    std::memset(&description, 0, sizeof(description));
    description.structsize = sizeof(description);
    description.paramstructsize = sizeof(DSPEffectParameter);
    // A name as long as the field would be left without a terminator. The names passed here are
    // shorter, and the test of cut names fills the field itself.
    std::strncpy(description.name, name, sizeof(description.name));
    description.process = process;
    description.flags = flags;
    return description;
}

// Any result other than 0 counts as a failed block.
int FailingProcess(DSPEffectState*, float*, float*, unsigned int, int, int)
{
    return 1;
}

// What the auxiliary-buffer effect saw at the start of each block.
std::vector<float> s_AuxAtEntry;
// A different value for each block, so the buffer's contents tell which block wrote them last.
float s_AuxWrite = 0.0f;
// Notes the first auxiliary sample before overwriting the buffer, which shows whether it was
// cleared on the way in. The input is copied by the output's channel count, so both sides must
// have the same number of channels.
int AuxProcess(DSPEffectState* state, float* in, float* out, unsigned int length, int, int outchannels)
{
    s_AuxAtEntry.push_back(state->sidechainbuffer[0]);
    std::fill(state->sidechainbuffer, state->sidechainbuffer + length * unsigned(outchannels), s_AuxWrite);
    std::copy(in, in + length * unsigned(outchannels), out);
    return 0;
}

class DSPEffectHolderTests : public AudioManagerFixture
{
};

TEST_F(DSPEffectHolderTests, KitCallbacksWithoutAStateAnswerInvalidHandle)
{
    AudioManager& manager = LoadManager();
    DSPEffectHolder* holder = DSPEffectHolder::Create(Describe("Stateless", nullptr));
    FMOD_DSP_DESCRIPTION kit = holder->GetKitDescription();
    // This is a copy, so the holder's own description keeps its user data. Without it the create
    // callback cannot find its holder, and the kit hands that error back from createDSP.
    kit.userdata = nullptr;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, manager.GetFMODSystem()->createDSP(&kit, &dsp));
    EXPECT_EQ(nullptr, dsp);
    FMOD_DSP_STATE state = {nullptr, nullptr, 0};
    // Null buffers will do, because the callback has to give its answer from the missing state
    // before it touches them.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, kit.read(&state, nullptr, nullptr, 0, 2, 2));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, kit.reset(&state));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, kit.setparameter(&state, 0, 1.0f));
    holder->Release();
}

TEST_F(DSPEffectHolderTests, AFailingProcessIsUnsupportedForThatBlock)
{
    AudioManager& manager = LoadManager();
    DSPEffectEntry entry(Describe("Failing", &FailingProcess), true);
    FMOD::DSP* dsp = CreateDSP(entry, manager.GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    // The unit has to sit in a group that is being mixed, or Render would not reach its process
    // callback.
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr));
    Render(256);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, FMOD_Test_GetLastReadResult(dsp));
    // The failure does not remove the instance, which stays linked to its entry.
    EXPECT_FALSE(entry.instances.empty());
}

TEST_F(DSPEffectHolderTests, TheAuxiliaryBufferIsClearedBeforeASkippedBlockElseAfter)
{
    AudioManager& manager = LoadManager();
    // One block of 1024 stereo frames. The 5 stands for leftover data that the first block must
    // not see.
    std::vector<float> aux(1024 * 2, 5.0f);
    DSPEffectEntry entry(Describe("Aux", &AuxProcess, kDSPEffectFlagAuxiliaryBuffer), true);
    FMOD::DSP* dsp = CreateDSP(entry, manager.GetFMODSystem(), nullptr, aux.data());
    ASSERT_NE(nullptr, dsp);
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr));
    s_AuxAtEntry.clear();

    s_AuxWrite = 1.0f;
    Render(1024);  // the first block follows no other: cleared before
    // The buffer went in as 0 and holds the effect's 1, so nothing cleared it afterwards.
    EXPECT_EQ(1.0f, aux[0]);
    s_AuxWrite = 2.0f;
    Render(1024);  // contiguous: kept going in, cleared after
    // This block went in with the 1 of the block before, wrote 2, and had the buffer cleared
    // behind it.
    EXPECT_EQ(0.0f, aux[0]);
    ASSERT_EQ(FMOD_OK, dsp->setBypass(true));
    Render(1024);  // the unit skips a block
    ASSERT_EQ(FMOD_OK, dsp->setBypass(false));
    // Stale contents from the time the unit was bypassed. The gap makes the next block clear them
    // first, so the effect sees 0, not 7, and its 3 is left in place.
    std::fill(aux.begin(), aux.end(), 7.0f);
    s_AuxWrite = 3.0f;
    Render(1024);
    EXPECT_EQ(3.0f, aux[0]);
    // Three entries for four renders, because the bypassed block did not reach the effect.
    ASSERT_EQ(3u, s_AuxAtEntry.size());
    EXPECT_EQ(0.0f, s_AuxAtEntry[0]);
    EXPECT_EQ(1.0f, s_AuxAtEntry[1]);
    EXPECT_EQ(0.0f, s_AuxAtEntry[2]);
}

// The state belongs to its unit, so this pointer is dead once the unit is released.
DSPEffectState* s_Created = nullptr;
int RecordCreate(DSPEffectState* state)
{
    s_Created = state;
    return 0;
}

TEST_F(DSPEffectHolderTests, AStateCarriesTheContextAndSpatializerData)
{
    AudioManager& manager = LoadManager();
    DSPEffectDescription description = Describe("Spatial", nullptr, kDSPEffectFlagSpatializer | kDSPEffectFlagAuxiliaryBuffer);
    description.create = &RecordCreate;
    DSPEffectEntry entry(description, true);
    s_Created = nullptr;
    float aux[16];
    // The entry's address is passed as effect data simply because it is easy to recognise again in
    // the state.
    FMOD::DSP* dsp = CreateDSP(entry, manager.GetFMODSystem(), &entry, aux);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, s_Created);
    EXPECT_EQ(sizeof(DSPEffectState), s_Created->structsize);
    EXPECT_EQ(0x10300u, s_Created->version);
    EXPECT_EQ(48000, s_Created->samplerate);
    EXPECT_EQ(&GetAudioDSPContext(), s_Created->hostcontext);
    EXPECT_EQ(&entry, s_Created->effectdata);
    EXPECT_NE(0u, s_Created->flags & DSPEffectState::kFlagAuxiliaryBuffer);
    ASSERT_NE(nullptr, s_Created->spatializerdata);
    // The data begins with two 4x4 identity matrices, seen here as plain floats: ones at 0, 5, 10
    // and 15, then at 16, 21, 26 and 31. The four floats after them are zero.
    const float* floats = reinterpret_cast<const float*>(s_Created->spatializerdata);
    for (int i = 0; i < 36; ++i)
    {
        const bool one = i == 0 || i == 5 || i == 10 || i == 15 || i == 16 || i == 21 || i == 26 || i == 31;
        EXPECT_EQ(one ? 1.0f : 0.0f, floats[i]) << i;
    }
    EXPECT_EQ(nullptr, s_Created->spatializerdata->distanceattenuationcallback);
    // Releasing the unit frees its state and unlinks it.
    ASSERT_EQ(FMOD_OK, dsp->release());
    EXPECT_TRUE(entry.instances.empty());
}

TEST(DSPEffectNameTests, NamesAreCutToTheir32BytesAndTerminated)
{
    DSPEffectDescription description = Describe("", nullptr);
    // Fills all 32 bytes and leaves no terminator, so the holder has to cut the name to 31
    // characters to end it.
    std::memset(description.name, 'x', sizeof(description.name));
    DSPEffectParameter parameter;
    std::memset(&parameter, 0, sizeof(parameter));
    std::memset(parameter.name, 'p', sizeof(parameter.name));
    std::memset(parameter.unit, 'u', sizeof(parameter.unit));
    parameter.description = "a gain";
    parameter.max = 2.0f;
    description.numparameters = 1;
    description.paramdefs = &parameter;
    DSPEffectHolder* holder = DSPEffectHolder::Create(description);
    EXPECT_EQ(31u, std::strlen(holder->GetDescription().name));
    EXPECT_EQ(31u, std::strlen(holder->GetKitDescription().name));
    EXPECT_TRUE(holder->HasName(std::string(31, 'x').c_str()));
    // A name that is merely a prefix does not match.
    EXPECT_FALSE(holder->HasName(std::string(30, 'x').c_str()));
    ASSERT_EQ(1, holder->GetKitDescription().numparameters);
    const FMOD_DSP_PARAMETERDESC& kit = holder->GetKitDescription().paramdesc[0];
    EXPECT_EQ(15u, std::strlen(kit.name));
    EXPECT_EQ(15u, std::strlen(kit.label));
    EXPECT_EQ(2.0f, kit.max);
    EXPECT_STREQ("a gain", kit.description);
    // The text is equal but at another address: the holder keeps its own copy and does not depend
    // on the caller's string.
    EXPECT_NE(parameter.description, kit.description);
    holder->Release();
}

// A provider whose offer the test changes.
DSPEffectDescription s_Offered[2];
int s_OfferedCount = 0;
int ProviderCount()
{
    return 1;
}
// The provider index is ignored, as ProviderCount reports just one. The array is handed over by
// pointer, so changes to s_Offered show at the next enumeration.
int ProviderDefinitions(int, void** definitions)
{
    *definitions = s_Offered;
    return s_OfferedCount;
}

TEST_F(DSPEffectHolderTests, EnumerationKeepsOfferedEffectsAndDropsTheRest)
{
    LoadManager();
    // Static because the hooks are handed over by address and have to stay valid until they are
    // cleared below.
    static const AudioEffectProviderHooks kHooks = {&ProviderCount, &ProviderDefinitions};
    SetAudioEffectProviderHooks(&kHooks);
    s_Offered[0] = Describe("Echo", nullptr);
    s_Offered[1] = Describe("Spatial", nullptr, kDSPEffectFlagSpatializer);
    s_OfferedCount = 2;
    int count = 0;
    DSPEffectEntry** first = EnumerateEffects(count);
    ASSERT_EQ(2, count);
    DSPEffectEntry* echo = first[0];
    DSPEffectEntry** again = EnumerateEffects(count);
    ASSERT_EQ(2, count);
    // An effect that is still offered keeps its entry, so a pointer to it stays good across
    // enumerations.
    EXPECT_EQ(echo, again[0]);
    dynamic_array<DSPEffectEntry*> spatializers(kMemTempAlloc);
    GetSpatializerEffects(spatializers);
    ASSERT_EQ(1u, spatializers.size());
    EXPECT_TRUE(spatializers[0]->holder->HasName("Spatial"));
    // Spatial moves to the first slot and the count drops to 1, so Echo is no longer offered.
    s_Offered[0] = s_Offered[1];
    s_OfferedCount = 1;
    EnumerateEffects(count);
    EXPECT_EQ(1, count);
    SetAudioEffectProviderHooks(nullptr);
    // Enumerating without a provider drops what is left, so no entries stay behind for later
    // tests.
    EnumerateEffects(count);
    EXPECT_EQ(0, count);
}
}
