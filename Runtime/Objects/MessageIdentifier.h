#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// One built-in message. Its ID is -1 until the message registry numbers the
// messages (in byte order of their names) at start-up.
struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // Also delivered to script components through their generic handler.
        kSendToScripts = 1,
        // Left out when the registry is built; keeps ID -1.
        kDontRegister = 2,
        // Not delivered to a disabled script component.
        kDontSendToDisabled = 4,
    };

    // Pseudo parameter types for value arguments.
    enum ParameterTypes
    {
        kIntParameter = 100000,
        kBoolParameter = 100001,
        kFloatParameter = 100002,
        kScriptingObjectParameter = 100003,
        kCollisionParameter = 100004,
        kVelocityParameter = 100005,
        kAnimatorMoveParameter = 100006,
        kCollision2DParameter = 100007,
        kAudioMixerFloatParameter = 100008,
        kAudioMixerBoolParameter = 100009,
        kCollider2DUpdateParameter = 100010,
    };

    // Borrows both texts, which are constants.
    MessageIdentifier(const char* name, int options, int parameterClassID = 0, const char* scriptParameterTypeName = nullptr)
        : messageName(name), scriptParameterTypeName(scriptParameterTypeName), messageID(-1),
          parameterClassID(parameterClassID), options(options)
    {
    }

    const char* messageName;
    const char* scriptParameterTypeName;
    int32_t messageID;
    int32_t parameterClassID;
    int32_t options;
};

// The argument of one delivery, built by the sender.
struct MessageData
{
    int32_t type = 0;
    intptr_t data = 0;
    ScriptingObjectPtr scriptingObject = nullptr;
};

// Every identifier known to the registry, in registration order: the 71
// built-ins once the runtime initialise table ran, then any added.
int GetRegisteredMessageIdentifierCount();
MessageIdentifier* GetRegisteredMessageIdentifier(int index);
// Adds an identifier (it must outlive the registry); main thread, before
// MessageRegistry::Create.
void RegisterMessageIdentifier(MessageIdentifier* identifier);

// The built-in messages.
extern MessageIdentifier kOnTriggerEnter, kOnTriggerExit, kOnTriggerStay, kOnCollisionEnter, kOnCollisionExit,
    kOnCollisionStay, kOnCollisionEnter2D, kOnCollisionExit2D, kOnCollisionStay2D, kOnTriggerEnter2D,
    kOnTriggerExit2D, kOnTriggerStay2D, kOnJointBreak2D, kOnJointBreak, kTransformChanged,
    kBeforeTransformParentChanged, kTransformParentChanged, kTransformChildrenChanged, kParticleCollisionEvent,
    kDidModifyMeshValidity, kDidDeleteMesh, kDidModifyBounds, kDidModifyMesh, kLayerChanged, kDestroyedComponent,
    kDidAddComponent, kDidRemoveComponent, kBecameVisible, kBecameInvisible, kOnWillRenderObject, kPreCull,
    kPostRender, kPreRender, kControllerColliderHit, kAnimatorMove, kAnimatorMoveBuiltin, kAnimatorIK,
    kForceRecreateCollider, kServerInitialized, kPlayerConnected, kConnectedToServer, kPlayerDisconnected,
    kDisconnectedFromServer, kFailedToConnect, kFailedToConnectToMasterServer, kDisconnectedFromMasterServer,
    kMasterServerEvent, kLevelWasLoaded, kOnApplicationPause, kOnApplicationFocus, kOnApplicationQuit,
    kTerrainChanged, kDidModifyAnimatorController, kDidModifyMotion, kDidDeleteMotion, kDidVelocityChange,
    kDidModifyAvatar, kOnRectTransformRemoved, kDidModifyAudioMixer, kOnChangeAudioMixerFloat,
    kOnChangeAudioMixerMute, kOnChangeAudioMixerSolo, kOnChangeAudioMixerBypassGroupEffects,
    kOnChangeAudioMixerBypassSingleEffect, kOnRectTransformDimensionsChange, kOnMovieEvent, kOnCanvasGroupChanged,
    kOnCanvasHierarchyChanged, kDidDeleteBillboard, kDidModifyBillboardBounds, kOnUpdateCollider2D;
