#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The audio subsystem's classes; the clips are placeholders until they load sounds.
typedef ObjectPlaceholder<271, NamedObject, "SampleClip"> SampleClip;
typedef ObjectPlaceholder<83, SampleClip, "AudioClip"> AudioClip;
