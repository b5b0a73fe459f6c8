#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The audio subsystem's classes, until it builds them.
typedef ObjectPlaceholder<11, GlobalGameManager, "AudioManager"> AudioManager;
typedef ObjectPlaceholder<180, Behaviour, "AudioBehaviour", true> AudioBehaviour;
typedef BehaviourPlaceholder<81, AudioBehaviour, "AudioListener"> AudioListener;
typedef BehaviourPlaceholder<82, AudioBehaviour, "AudioSource"> AudioSource;
typedef ObjectPlaceholder<271, NamedObject, "SampleClip"> SampleClip;
typedef ObjectPlaceholder<83, SampleClip, "AudioClip"> AudioClip;
