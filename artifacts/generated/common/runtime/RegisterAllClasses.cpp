// Generated class list: one row per engine class, in registration order.
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animator/AnimatorClasses.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Network/NetworkClasses.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Particles/ParticleClasses.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Substance/SubstanceClasses.h"
#include "Runtime/Text/TextClasses.h"

// class, ID, base ID, abstract, initialise, post-initialise, cleanup
#define KEMRA_CLASS_LIST(X)                              \
    X(RenderSettings, 104, 3, false, 1, 1, 1)            \
    X(LevelGameManager, 3, 9, true, 0, 0, 0)             \
    X(GameManager, 9, 0, true, 0, 0, 0)                  \
    X(QualitySettings, 47, 6, false, 1, 0, 1)            \
    X(GlobalGameManager, 6, 9, true, 0, 0, 0)            \
    X(MeshFilter, 33, 2, false, 1, 0, 1)                 \
    X(Component, 2, 18, false, 0, 0, 0)                  \
    X(EditorExtension, 18, 0, false, 0, 0, 0)            \
    X(Mesh, 43, 130, false, 0, 0, 0)                     \
    X(NamedObject, 130, 18, true, 0, 0, 0)               \
    X(Renderer, 25, 2, true, 1, 1, 1)                    \
    X(GUITexture, 131, 133, false, 1, 0, 1)              \
    X(GUIElement, 133, 8, true, 0, 0, 0)                 \
    X(Behaviour, 8, 2, true, 1, 0, 1)                    \
    X(GUILayer, 92, 8, false, 1, 0, 1)                   \
    X(Texture, 27, 130, true, 1, 0, 1)                   \
    X(Texture2D, 28, 27, false, 1, 0, 1)                 \
    X(RenderTexture, 84, 27, false, 0, 0, 0)             \
    X(NetworkView, 148, 8, false, 1, 0, 1)               \
    X(RectTransform, 224, 4, false, 1, 0, 1)             \
    X(Transform, 4, 2, false, 0, 0, 0)                   \
    X(TextAsset, 49, 130, false, 0, 0, 0)                \
    X(Shader, 48, 49, false, 0, 0, 0)                    \
    X(Material, 21, 130, false, 1, 0, 1)                 \
    X(Camera, 20, 8, false, 1, 0, 1)                     \
    X(MonoBehaviour, 114, 8, false, 1, 0, 1)             \
    X(Light, 108, 8, false, 1, 0, 1)                     \
    X(Skybox, 45, 8, false, 0, 0, 0)                     \
    X(GameObject, 1, 18, false, 1, 0, 1)                 \
    X(ParticleSystem, 198, 2, false, 1, 0, 1)            \
    X(ParticleEmitter, 88, 2, true, 1, 0, 1)             \
    X(ParticleAnimator, 12, 2, false, 1, 0, 1)           \
    X(Rigidbody, 54, 2, false, 1, 0, 1)                  \
    X(Joint, 57, 2, true, 0, 0, 0)                       \
    X(SpringJoint, 145, 57, false, 0, 0, 0)              \
    X(Collider, 56, 2, true, 1, 0, 1)                    \
    X(BoxCollider, 65, 56, false, 0, 0, 0)               \
    X(AudioClip, 83, 271, false, 1, 0, 1)                \
    X(SampleClip, 271, 130, false, 1, 0, 1)              \
    X(AudioMixer, 240, 130, false, 0, 0, 0)              \
    X(AudioMixerGroup, 273, 130, false, 0, 0, 0)         \
    X(AudioSource, 82, 180, false, 1, 0, 1)              \
    X(AudioBehaviour, 180, 8, true, 0, 0, 0)             \
    X(AnimationClip, 74, 207, false, 1, 0, 1)            \
    X(Motion, 207, 130, true, 0, 0, 0)                   \
    X(Animation, 111, 8, false, 1, 0, 1)                 \
    X(Animator, 95, 320, false, 1, 0, 1)                 \
    X(Avatar, 90, 130, false, 0, 0, 0)                   \
    X(RuntimeAnimatorController, 93, 130, false, 1, 0, 1) \
    X(DirectorPlayer, 320, 8, true, 0, 0, 0)             \
    X(Font, 128, 130, false, 1, 0, 1)                    \
    X(MeshRenderer, 23, 25, false, 1, 0, 1)              \
    X(ParticleRenderer, 26, 25, false, 0, 0, 0)          \
    X(AudioListener, 81, 180, false, 1, 0, 1)            \
    X(SkinnedMeshRenderer, 137, 25, false, 1, 0, 1)      \
    X(TrailRenderer, 96, 25, false, 1, 0, 1)             \
    X(PhysicMaterial, 134, 130, false, 1, 0, 1)          \
    X(PreloadData, 150, 130, false, 0, 0, 0)             \
    X(Cubemap, 89, 28, false, 0, 0, 0)                   \
    X(Texture3D, 117, 27, false, 0, 0, 0)                \
    X(TimeManager, 5, 6, false, 0, 0, 0)                 \
    X(AudioManager, 11, 6, false, 1, 0, 1)               \
    X(InputManager, 13, 6, false, 1, 0, 1)               \
    X(EllipsoidParticleEmitter, 15, 88, false, 1, 0, 1)  \
    X(GraphicsSettings, 30, 6, false, 1, 0, 1)           \
    X(PhysicsManager, 55, 6, false, 1, 0, 1)             \
    X(TagManager, 78, 6, false, 0, 0, 0)                 \
    X(ScriptMapper, 94, 6, false, 0, 0, 0)               \
    X(DelayedCallManager, 98, 6, false, 0, 0, 0)         \
    X(MonoScript, 115, 49, false, 0, 0, 0)               \
    X(MonoManager, 116, 6, false, 0, 0, 0)               \
    X(FlareLayer, 124, 8, false, 0, 0, 0)                \
    X(PlayerSettings, 129, 6, false, 1, 1, 1)            \
    X(SphereCollider, 135, 56, false, 0, 0, 0)           \
    X(BuildSettings, 141, 6, false, 0, 0, 0)             \
    X(AssetBundle, 142, 130, false, 0, 0, 0)             \
    X(ResourceManager, 147, 6, false, 0, 0, 0)           \
    X(NetworkManager, 149, 6, false, 1, 0, 1)            \
    X(MasterServerInterface, 155, 6, false, 0, 0, 0)     \
    X(LightmapSettings, 157, 3, false, 0, 0, 0)          \
    X(LightProbes, 310, 130, false, 0, 0, 0)             \
    X(Flare, 311, 130, false, 0, 0, 0)                   \
    X(ReflectionProbe, 215, 8, false, 0, 0, 0)           \
    X(ParticleSystemRenderer, 199, 25, false, 1, 0, 0)   \
    X(RuntimeInitializeOnLoadManager, 300, 6, false, 1, 0, 1) \
    X(SubstanceArchive, 184, 130, false, 0, 0, 0)        \
    X(ProceduralMaterial, 185, 21, false, 0, 0, 0)       \
    X(ProceduralTexture, 186, 27, false, 0, 0, 0)       \
    X(WindZone, 182, 2, false, 0, 0, 0)

namespace
{
// Compares one row of the list with what the class itself declares: its own ID, the ID of its
// Super and whether it is abstract. The Texture2D row (28, 27, false) passes only if
// Texture2D::kClassID is 28, its Super's ID is 27 and kIsAbstract is false. It is constexpr, so
// the comparison can run inside a static_assert and costs nothing at run time.
template<class T, int kID, int kBaseID, bool kAbstract>
constexpr bool RowMatchesClass()
{
    return T::kClassID == kID && T::Super::kClassID == kBaseID && T::kIsAbstract == kAbstract;
}


// Turns a row's initialise flag into a callback pointer, or null when the flag is 0. The flag has
// to be set by hand because nothing here detects whether the class has such a function.
template<class T, bool kHas>
constexpr ClassCallback InitializeOf()
{
    // With a false flag the other branch is discarded without being instantiated, so a class
    // without InitializeClass still compiles. With a true flag, ordinary member lookup applies: a
    // class that declares none of its own would pick up an inherited one, and that base function
    // would then be registered for both classes.
    if constexpr (kHas)
        return &T::InitializeClass;
    else
        return nullptr;
}
// Works as InitializeOf does, for the second pass of callbacks, which StartObjectModel runs after
// all the initialise callbacks. Few rows set this flag: RenderSettings, Renderer and
// PlayerSettings.
template<class T, bool kHas>
constexpr ClassCallback PostInitializeOf()
{
    if constexpr (kHas)
        return &T::PostInitializeClass;
    else
        return nullptr;
}
// Works the same way for clean-up. The flag is independent of the initialise flag:
// ParticleSystemRenderer has 1, 0, 0, so it is initialised but registers no clean-up callback.
template<class T, bool kHas>
constexpr ClassCallback CleanupOf()
{
    if constexpr (kHas)
        return &T::CleanupClass;
    else
        return nullptr;
}
}

// Makes two compile-time checks per row: the row against the class, then the row's ID against the
// constant in ClassIDs.h, whose name is pasted from the class name, so Texture2D is checked
// against kTexture2DClassID. The three callback flags are not compared here; a flag set for a
// class with no such function fails later, when KEMRA_ROW takes its address.
#define KEMRA_CHECK_ROW(T, ID, BASE, ABSTRACT, I, P, C)                                  \
    static_assert(RowMatchesClass<T, ID, BASE, ABSTRACT>(), #T " does not match its row"); \
    static_assert(k##T##ClassID == ID, #T "'s constant in ClassIDs.h does not match its row");
// Expands the checks for the whole list. Each expansion ends in its own semicolon, so none is
// needed here. A changed ID or base class therefore stops the build until the row is changed too.
KEMRA_CLASS_LIST(KEMRA_CHECK_ROW)

#define KEMRA_ROW(T, ID, BASE, ABSTRACT, I, P, C)                                                              \
    {#T, ID, BASE, ABSTRACT, &RegisterObjectClass<T>, InitializeOf<T, I>(), PostInitializeOf<T, P>(), \
        CleanupOf<T, C>()},
const GeneratedClassRow kGeneratedClassList[kGeneratedClassCount] = {KEMRA_CLASS_LIST(KEMRA_ROW)};

// Passes the table to the class registry in list order. That order does not put bases first:
// RenderSettings (104) comes before its base LevelGameManager (3), which comes before GameManager
// (9). Code run during registration must therefore not count on a base class having been
// registered already. The object model's start-up calls this before the program's own classes are
// added and before InitializeAllClasses.
void RegisterAllClasses()
{
    // A callback whose flag is 0 is passed as null; the Transform row, for example, passes three
    // nulls after its register function. The row's name, base ID and abstract flag stay in the
    // table and are not passed on here.
    for (const GeneratedClassRow& row : kGeneratedClassList)
        RegisterClassCallbacks(row.classID, row.registerClass, row.initialize, row.postInitialize, row.cleanup);
}
