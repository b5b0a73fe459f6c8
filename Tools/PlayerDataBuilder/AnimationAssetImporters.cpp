/*
 * Turns JSON descriptions of legacy clips, avatars and animator controllers into runtime objects.
 * The importers share one path: parse the text into a plain description, ask source.create for the
 * object, then fill it, giving up at the first step that fails. A controller takes more steps: its
 * constant is built and adopted, its clips are looked up through source.findAsset, and
 * MakeControllerBehaviours adds the script behaviours last.
 */
#include "Tools/PlayerDataBuilder/AnimationAssetImporters.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/PlayerDataBuilder/AnimationClipJson.h"
#include "Tools/PlayerDataBuilder/AnimatorControllerJson.h"
#include "Tools/PlayerDataBuilder/AvatarJson.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

// ".anim.json": a legacy animation clip (AnimationClipJson.h gives the form).
bool ImportAnimationClipDescription(const AssetImportSource& source, std::string& error)
{
    AnimationClipDescription description;
    if (!ParseAnimationClipJson(source.bytes, std::string(), description, error))
        return false;
    // Made after the parse, so malformed text creates no object. The static_cast relies on
    // source.create returning an object of the class asked for.
    AnimationClip* clip = static_cast<AnimationClip*>(source.create(AnimationClip::kClassID));
    if (clip == nullptr)
    {
        error = "no animation clip could be made";
        return false;
    }
    ImportAnimationClip(description, *clip);
    return true;
}

// ".avatar.json": an avatar's skeleton and default pose (AvatarJson.h gives
// the form), compiled into the avatar's own arena.
bool ImportAvatarDescription(const AssetImportSource& source, std::string& error)
{
    AvatarDescription description;
    if (!ParseAvatarJson(source.bytes, description, error))
        return false;
    auto* avatar = static_cast<Avatar*>(source.create(Avatar::kClassID));
    if (avatar == nullptr)
    {
        error = "no avatar could be made";
        return false;
    }
    // The build can still fail after the avatar was made, so its result is the result of the
    // import.
    return BuildAvatar(description, *avatar, error);
}

namespace
{
// One behaviour object per script class named on a state, in the controller's
// file, with the range that gives it that state's messages.
bool MakeControllerBehaviours(const AssetImportSource& source, const AnimatorControllerDescription& description,
    RuntimeAnimatorController& controller, std::string& error)
{
    for (const AnimatorControllerDescription::Behaviour& entry : description.behaviours)
    {
        // Looked up before the object is made: an unknown script adds no behaviour of its own,
        // though those of earlier entries already exist.
        const int script = FindScriptClass(entry.script);
        if (script < 0)
        {
            error = "\"" + entry.script + "\" is not a registered script class";
            return false;
        }
        auto* behaviour = static_cast<MonoBehaviour*>(source.create(MonoBehaviour::kClassID));
        if (behaviour == nullptr)
        {
            error = "no behaviour could be made";
            return false;
        }
        // The script is referenced by an instance ID derived from its class index; the cast is
        // sound because negative values returned above.
        behaviour->SetScriptReference(PPtr<MonoScript>::FromInstanceID(ScriptInstanceID((size_t)script)));
        behaviour->SetName(entry.script.c_str());
        dynamic_array<uint32_t> index(kMemTempAlloc);
        // Read before the push below, so the size is the position the new behaviour will get: with
        // two references present, the index is 2.
        index.push_back((uint32_t)controller.GetBehaviourReferences().size());
        controller.GetBehaviourReferences().push_back(PPtr<Object>(behaviour));
        // Goes from the entry's layer to that layer's state machine to get its name; both indices
        // must be in range.
        const std::string& machine = description.controller.stateMachines[description.controller.layers[entry.layer].stateMachine].name;
        // The range is keyed by machine and state name and holds a single index, so a state with
        // two scripts gets two ranges.
        controller.AddBehaviourRange(kinetra::StatePathID(machine, entry.state), (int32_t)entry.layer, index);
    }
    return true;
}
}

// ".controller.json": an animator controller (AnimatorControllerJson.h gives
// the form). Its clips are named beside it; the constant is compiled into
// the controller's own arena.
bool ImportAnimatorControllerDescription(const AssetImportSource& source, std::string& error)
{
    AnimatorControllerDescription description;
    if (!ParseAnimatorControllerJson(source.bytes, std::string(), description, error))
        return false;
    auto* controller = static_cast<RuntimeAnimatorController*>(source.create(RuntimeAnimatorController::kClassID));
    if (controller == nullptr)
    {
        error = "no animator controller could be made";
        return false;
    }
    controller->SetName(description.name.c_str());
    // Stays null unless the builder names a fault, in which case the message below uses it.
    const char* fault = nullptr;
    // The constant is allocated from the controller's own allocator, which is why the controller
    // has to exist before the build.
    kinetra::ControllerConstant* constant =
        kinetra::ControllerConstantBuilder::Build(description.controller, controller->GetConstantAllocator(), &fault);
    if (constant == nullptr)
    {
        error = std::string("the controller is not valid: ") + (fault != nullptr ? fault : "unknown fault");
        return false;
    }
    controller->AdoptControllerConstant(constant);
    // Clip names are relative to the controller's folder: "anims/walk.controller.json" gives
    // "anims/", slash kept, and a path without a slash gives an empty prefix.
    const size_t slash = source.path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.path.substr(0, slash + 1);
    // References are added in the description's order, and a name listed twice is added twice.
    for (const std::string& name : description.clips)
    {
        Object* found = nullptr;
        // findAsset may be unset, so it is tested before the call.
        if (!source.findAsset || !source.findAsset(folder + name, found, error))
            return false;
        // The lookup can return an object of another class. The dynamic_cast gives null for that
        // and for a null result, so both end in the same error.
        AnimationClip* clip = dynamic_cast<AnimationClip*>(found);
        if (clip == nullptr)
        {
            error = "\"" + name + "\" is not an animation clip";
            return false;
        }
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
    }
    return MakeControllerBehaviours(source, description, *controller, error);
}
