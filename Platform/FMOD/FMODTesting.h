#pragma once

#include <cstddef>

#include "Platform/FMOD/FMODSystem.h"

// What tests may do to the kit that a device would otherwise decide. None of
// these is used by the engine.

// The next `times` calls (every later call for -1) of the System operation
// named `call` ("setSpeakerMode", "init", ..., and "Channel::setPosition") answer `result` without
// acting, until cleared.
void FMOD_Test_SetFailure(const char* call, FMOD_RESULT result, int times = -1);
void FMOD_Test_ClearFailures();
// The drivers the manual output reports (none by default), each with the
// given control-panel speaker mode.
void FMOD_Test_SetManualDrivers(int count, FMOD_SPEAKERMODE speakermode);
// As a device appearing: the system callback gets type 0 at the next update.
void FMOD_Test_SignalDeviceListChanged(FMOD::System* system);
// What setAudioSessionOptions recorded.
void FMOD_Test_GetAudioSessionOptions(FMOD::System* system, int* category, bool* forceSpeaker, bool* mixWithOthers);
// The answer of the unit's read callback for the last block it ran.
FMOD_RESULT FMOD_Test_GetLastReadResult(FMOD::DSP* dsp);
// While held, non-blocking opens stay in the loading state: their loader
// threads wait before reading. Releasing lets them go on.
void FMOD_Test_HoldLoads(bool hold);
// Waits for a non-blocking open to end; true when it is ready. Main thread
// only, and never while loads are held.
bool FMOD_Test_WaitForLoad(FMOD::Sound* sound);
// The first of a sound's decoded samples: sounds sharing theirs answer the
// same address.
const float* FMOD_Test_GetSamples(FMOD::Sound* sound);
// How many decoded sounds the system keeps for sounds made again.
size_t FMOD_Test_GetKeptDecodedCount(FMOD::System* system);
