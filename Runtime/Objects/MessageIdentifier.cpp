/*
 * Defines the built-in messages and keeps the list through which messages are found by index. The
 * definitions are static objects, and the list holds only pointers to them. A start-up callback
 * appends the built-in ones in table order, RegisterMessageIdentifier adds others at the end, and
 * a clean-up callback frees the list. Whichever of these needs the list first creates it, while
 * the two query functions only read it. Nothing here locks, so callers must not change and read
 * the list at the same time.
 */
#include "Runtime/Objects/MessageIdentifier.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/dynamic_array.h"

typedef MessageIdentifier MI;

// The arguments are the message name, option flags, the kind of parameter and, for some, a type
// name. The parameter kind is either a named constant or a plain number, and messages that leave
// it out take the constructor's default.
MI kOnTriggerEnter("OnTriggerEnter", MI::kSendToScripts, 56);
MI kOnTriggerExit("OnTriggerExit", MI::kSendToScripts, 56);
MI kOnTriggerStay("OnTriggerStay", MI::kSendToScripts, 56);
MI kOnCollisionEnter("OnCollisionEnter", MI::kSendToScripts, MI::kCollisionParameter);
MI kOnCollisionExit("OnCollisionExit", MI::kSendToScripts, MI::kCollisionParameter);
MI kOnCollisionStay("OnCollisionStay", MI::kSendToScripts, MI::kCollisionParameter);
MI kOnCollisionEnter2D("OnCollisionEnter2D", MI::kSendToScripts, MI::kCollision2DParameter);
MI kOnCollisionExit2D("OnCollisionExit2D", MI::kSendToScripts, MI::kCollision2DParameter);
MI kOnCollisionStay2D("OnCollisionStay2D", MI::kSendToScripts, MI::kCollision2DParameter);
MI kOnTriggerEnter2D("OnTriggerEnter2D", MI::kSendToScripts, 53);
MI kOnTriggerExit2D("OnTriggerExit2D", MI::kSendToScripts, 53);
MI kOnTriggerStay2D("OnTriggerStay2D", MI::kSendToScripts, 53);
MI kOnJointBreak2D("OnJointBreak2D", MI::kSendToScripts, 230);
MI kOnJointBreak("OnJointBreak", MI::kSendToScripts, MI::kFloatParameter);
// Without kSendToScripts in its options, a message is not flagged for delivery to scripts, even
// though its name has the same form as those that are.
MI kTransformChanged("OnTransformChanged", MI::kNoOptions, MI::kIntParameter);
MI kBeforeTransformParentChanged("OnBeforeTransformParentChanged", MI::kSendToScripts);
MI kTransformParentChanged("OnTransformParentChanged", MI::kSendToScripts);
MI kTransformChildrenChanged("OnTransformChildrenChanged", MI::kSendToScripts);
MI kParticleCollisionEvent("OnParticleCollision", MI::kSendToScripts, 1);
MI kDidModifyMeshValidity("OnDidModifyMeshValidity", MI::kNoOptions);
// The variable and the message text do not always match: this one is sent as
// "OnDidModifyMeshDelete", and kLayerChanged as "OnLayersChanged". Search for both when tracing a
// message.
MI kDidDeleteMesh("OnDidModifyMeshDelete", MI::kNoOptions, 43);
MI kDidModifyBounds("OnDidModifyMeshBounds", MI::kNoOptions);
MI kDidModifyMesh("OnDidModifyMesh", MI::kNoOptions);
MI kLayerChanged("OnLayersChanged", MI::kNoOptions);
// The one message with kDontRegister. AppendBuiltinMessages does not look at options, so it still
// takes its place in the list.
MI kDestroyedComponent("OnDestroyedComponent", MI::kDontRegister);
MI kDidAddComponent("OnDidAddComponent", MI::kNoOptions, 2);
MI kDidRemoveComponent("OnDidRemoveComponent", MI::kNoOptions, 2);
MI kBecameVisible("OnBecameVisible", MI::kSendToScripts);
MI kBecameInvisible("OnBecameInvisible", MI::kSendToScripts);
// Options are bits and can be combined with |, here to reach scripts but leave out disabled
// receivers.
MI kOnWillRenderObject("OnWillRenderObject", MI::kSendToScripts | MI::kDontSendToDisabled);
MI kPreCull("OnPreCull", MI::kSendToScripts | MI::kDontSendToDisabled);
MI kPostRender("OnPostRender", MI::kSendToScripts | MI::kDontSendToDisabled);
MI kPreRender("OnPreRender", MI::kSendToScripts | MI::kDontSendToDisabled);
MI kControllerColliderHit("OnControllerColliderHit", MI::kSendToScripts, MI::kScriptingObjectParameter);
MI kAnimatorMove("OnAnimatorMove", MI::kSendToScripts | MI::kDontSendToDisabled);
MI kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MI::kNoOptions, MI::kAnimatorMoveParameter);
MI kAnimatorIK("OnAnimatorIK", MI::kSendToScripts | MI::kDontSendToDisabled, MI::kIntParameter);
MI kForceRecreateCollider("ForceRecreateCollider", MI::kNoOptions);
// The fourth argument names a type to go with an integer parameter; in this table it is given only
// together with kIntParameter.
MI kServerInitialized("OnServerInitialized", MI::kSendToScripts, MI::kIntParameter, "NetworkPlayer");
MI kPlayerConnected("OnPlayerConnected", MI::kSendToScripts, MI::kIntParameter, "NetworkPlayer");
MI kConnectedToServer("OnConnectedToServer", MI::kSendToScripts);
MI kPlayerDisconnected("OnPlayerDisconnected", MI::kSendToScripts, MI::kIntParameter, "NetworkPlayer");
MI kDisconnectedFromServer("OnDisconnectedFromServer", MI::kSendToScripts, MI::kIntParameter, "NetworkDisconnection");
MI kFailedToConnect("OnFailedToConnect", MI::kSendToScripts, MI::kIntParameter, "NetworkConnectionError");
MI kFailedToConnectToMasterServer(
    "OnFailedToConnectToMasterServer", MI::kSendToScripts, MI::kIntParameter, "NetworkConnectionError");
MI kDisconnectedFromMasterServer(
    "OnDisconnectedFromMasterServer", MI::kSendToScripts, MI::kIntParameter, "NetworkDisconnection");
MI kMasterServerEvent("OnMasterServerEvent", MI::kSendToScripts, MI::kIntParameter, "MasterServerEvent");
MI kLevelWasLoaded("OnLevelWasLoaded", MI::kSendToScripts, MI::kIntParameter);
MI kOnApplicationPause("OnApplicationPause", MI::kSendToScripts, MI::kBoolParameter);
MI kOnApplicationFocus("OnApplicationFocus", MI::kSendToScripts, MI::kBoolParameter);
MI kOnApplicationQuit("OnApplicationQuit", MI::kSendToScripts);
MI kTerrainChanged("OnTerrainChanged", MI::kSendToScripts, MI::kIntParameter, "TerrainChangedFlags");
MI kDidModifyAnimatorController("OnDidModifyAnimatorController", MI::kNoOptions);
MI kDidModifyMotion("OnDidModifyMotion", MI::kNoOptions);
MI kDidDeleteMotion("OnDidDeleteMotion", MI::kNoOptions);
// The only message that leaves out disabled receivers without also being flagged for scripts.
MI kDidVelocityChange("OnDidVelocityChange", MI::kDontSendToDisabled, MI::kVelocityParameter);
MI kDidModifyAvatar("OnDidModifyAvatar", MI::kNoOptions);
MI kOnRectTransformRemoved("OnRectTransformRemoved", MI::kSendToScripts);
MI kDidModifyAudioMixer("OnDidModifyAudioMixer", MI::kNoOptions);
// The float change has a parameter kind of its own, while the mute, solo and two bypass messages
// share the bool one.
MI kOnChangeAudioMixerFloat("OnChangeAudioMixerFloat", MI::kNoOptions, MI::kAudioMixerFloatParameter);
MI kOnChangeAudioMixerMute("OnChangeAudioMixerMute", MI::kNoOptions, MI::kAudioMixerBoolParameter);
MI kOnChangeAudioMixerSolo("OnChangeAudioMixerSolo", MI::kNoOptions, MI::kAudioMixerBoolParameter);
MI kOnChangeAudioMixerBypassGroupEffects(
    "OnChangeAudioMixerBypassGroupEffects", MI::kNoOptions, MI::kAudioMixerBoolParameter);
MI kOnChangeAudioMixerBypassSingleEffect(
    "OnChangeAudioMixerBypassSingleEffect", MI::kNoOptions, MI::kAudioMixerBoolParameter);
MI kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", MI::kSendToScripts);
MI kOnMovieEvent("OnMovieEvent", MI::kSendToScripts, MI::kIntParameter);
MI kOnCanvasGroupChanged("OnCanvasGroupChanged", MI::kSendToScripts);
MI kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", MI::kSendToScripts);
MI kDidDeleteBillboard("OnDidDeleteBillboard", MI::kNoOptions, 226);
MI kDidModifyBillboardBounds("OnDidModifyBillboardBounds", MI::kNoOptions, 226);
MI kOnUpdateCollider2D("OnUpdateCollider2D", MI::kNoOptions, MI::kCollider2DUpdateParameter);

namespace
{
// In the table's order.
MessageIdentifier* const kBuiltinMessages[] = {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay,
    &kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay, &kOnCollisionEnter2D, &kOnCollisionExit2D,
    &kOnCollisionStay2D, &kOnTriggerEnter2D, &kOnTriggerExit2D, &kOnTriggerStay2D, &kOnJointBreak2D, &kOnJointBreak,
    &kTransformChanged, &kBeforeTransformParentChanged, &kTransformParentChanged, &kTransformChildrenChanged,
    &kParticleCollisionEvent, &kDidModifyMeshValidity, &kDidDeleteMesh, &kDidModifyBounds, &kDidModifyMesh,
    &kLayerChanged, &kDestroyedComponent, &kDidAddComponent, &kDidRemoveComponent, &kBecameVisible,
    &kBecameInvisible, &kOnWillRenderObject, &kPreCull, &kPostRender, &kPreRender, &kControllerColliderHit,
    &kAnimatorMove, &kAnimatorMoveBuiltin, &kAnimatorIK, &kForceRecreateCollider, &kServerInitialized,
    &kPlayerConnected, &kConnectedToServer, &kPlayerDisconnected, &kDisconnectedFromServer, &kFailedToConnect,
    &kFailedToConnectToMasterServer, &kDisconnectedFromMasterServer, &kMasterServerEvent, &kLevelWasLoaded,
    &kOnApplicationPause, &kOnApplicationFocus, &kOnApplicationQuit, &kTerrainChanged, &kDidModifyAnimatorController,
    &kDidModifyMotion, &kDidDeleteMotion, &kDidVelocityChange, &kDidModifyAvatar, &kOnRectTransformRemoved,
    &kDidModifyAudioMixer, &kOnChangeAudioMixerFloat, &kOnChangeAudioMixerMute, &kOnChangeAudioMixerSolo,
    &kOnChangeAudioMixerBypassGroupEffects, &kOnChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange, &kOnMovieEvent, &kOnCanvasGroupChanged, &kOnCanvasHierarchyChanged,
    &kDidDeleteBillboard, &kDidModifyBillboardBounds, &kOnUpdateCollider2D};
// Catches an entry added to or lost from the table, but not a message that is defined above and
// never listed. A new built-in message needs its definition, its table entry and this number
// changed together.
static_assert(sizeof(kBuiltinMessages) / sizeof(kBuiltinMessages[0]) == 71, "71 built-in messages");

// A plain pointer starts as null before any constructor runs, so the list can be used during
// static initialisation, whatever the order of the source files.
dynamic_array<MessageIdentifier*>* s_Identifiers = nullptr;

// Creates the list on first use, so registering works before or after the start-up callback. The
// label appears twice: once for the array object and once for the storage it allocates.
dynamic_array<MessageIdentifier*>& GetIdentifiers()
{
    if (s_Identifiers == nullptr)
        s_Identifiers = KEMRA_NEW(dynamic_array<MessageIdentifier*>, kMemBaseObject)(kMemBaseObject);
    return *s_Identifiers;
}

// Appends to whatever is there already. A built-in message's index equals its table position only
// if nothing was registered earlier; after two early registrations kOnTriggerEnter would sit at
// index 2.
void AppendBuiltinMessages(void*)
{
    for (MessageIdentifier* identifier : kBuiltinMessages)
        GetIdentifiers().push_back(identifier);
}

void FreeIdentifierList(void*)
{
    // Frees the array of pointers only; the identifiers belong to whoever defined them.
    KEMRA_DELETE(s_Identifiers, kMemBaseObject);
    // Back to null, so that the count reads 0 and a later registration builds a new list instead
    // of using freed memory.
    s_Identifiers = nullptr;
}

// Constructing this record hands both callbacks to the runtime's start-up and clean-up.
RegisterRuntimeInitializeAndCleanup s_IdentifierRecord(AppendBuiltinMessages, FreeIdentifierList);
}

// Reads the pointer directly and not through GetIdentifiers, so asking for the count does not
// create the list.
int GetRegisteredMessageIdentifierCount()
{
    return s_Identifiers == nullptr ? 0 : (int)s_Identifiers->size();
}

MessageIdentifier* GetRegisteredMessageIdentifier(int index)
{
    // This also covers a list that does not exist, since its count is 0 and every index is then
    // out of range. With just the 71 built-in messages, 0 to 70 are valid.
    if (index < 0 || index >= GetRegisteredMessageIdentifierCount())
        return nullptr;
    return (*s_Identifiers)[index];
}

// Stores the pointer as it is, so the identifier must stay alive as long as the list can be read.
// There is no check for duplicates: registering one identifier twice gives it two indices.
void RegisterMessageIdentifier(MessageIdentifier* identifier)
{
    GetIdentifiers().push_back(identifier);
}
