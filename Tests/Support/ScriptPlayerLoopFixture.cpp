/*
 * Runs script components through the real player loop and labels each event they record with the
 * frame and pass it happened in. SetUp puts small marker functions into the loop's hooks; each one
 * moves the log's current position, and RecordScriptEvent stamps events with it. The end-of-frame
 * pass has no hook here and is opened by a delayed call queued at render. Hooks are plain
 * functions, so they reach the fixture's manager and marker through file-level variables that are
 * set in SetUp and cleared in TearDown.
 */
#include "Tests/Support/ScriptPlayerLoopFixture.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Support/ScriptingWorld.h"

namespace scriptloop
{
namespace
{
constexpr int kDontUnloadUnusedAsset = 32;

// Valid only between SetUp and TearDown; MarkRender queues nothing while either of the two is
// unset.
DelayedCallManager* s_Calls = nullptr;
int32_t s_MarkerID = 0;

// The object model and scripting as the player starts them, once per
// program: the runtime can start only once per process.
class ScriptWorldStartup : public testing::Environment
{
public:
    void SetUp() override { m_Manager = StartScriptingWorld(kScriptLoopAssembly); }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// The variable exists to make the registration run during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it, so it must not be deleted here.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new ScriptWorldStartup());

ScriptingClassPtr LoopClass(const char* className)
{
    return ScriptingClassFromName(ScriptingOpenAssemblyImage(kScriptLoopAssembly), "", className);
}

void SetPass(const char* pass)
{
    SetScriptEventPosition(CurrentFrame(), pass);
}

void MarkEndOfFrame(Object*, void*)
{
    SetPass("endOfFrame");
}

// Hook entries are functions without arguments, so the pass name has to be a template argument. A
// string literal cannot be one, hence the address of a named constant.
template<const char* const* kPass>
void MarkPass()
{
    SetPass(*kPass);
}

// The render bookkeeping is the last stage before the end-of-frame calls: it
// queues the marker that opens that pass, ahead of every call due then.
void MarkRender()
{
    SetPass("render");
    if (s_Calls != nullptr && s_MarkerID != 0)
        s_Calls->CallDelayed(&MarkEndOfFrame, s_MarkerID, -2.0f, nullptr, 0.0f, nullptr,
            DelayedCallManager::kEndOfFrame);
}

constexpr const char* kStart = "start";
constexpr const char* kFixed = "fixed";
constexpr const char* kUpdate = "update";
constexpr const char* kAfterUpdate = "afterUpdate";
constexpr const char* kLate = "late";
constexpr const char* kAfterLate = "afterLate";
}

void ScriptPlayerLoopFixture::SetUp()
{
    RecordedScriptEvents().clear();
    SetScriptEventPosition(0, "setup");
    // Leaves SetUp at once if a manager is missing, before `m_Calls` is used.
    ASSERT_NO_FATAL_FAILURE(StartFrameWorld());
    s_Calls = m_Calls;
    m_Marker = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    // Kept by an unload of unused assets, which would otherwise take it.
    m_Marker->SetHideFlags(kDontUnloadUnusedAsset);
    s_MarkerID = m_Marker->GetInstanceID();

    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Starts from empty hooks so that none left by other code runs; it has to come before the
    // entries are set.
    hooks = PlayerLoopHooks();
    hooks.entries[18] = &MarkPass<&kStart>;
    hooks.entries[31] = &MarkPass<&kFixed>;
    hooks.entries[32] = &MarkPass<&kUpdate>;
    hooks.entries[23] = &MarkPass<&kAfterUpdate>;
    hooks.entries[PlayerLoopHooks::kParticleSystemStartFrame] = &MarkPass<&kLate>;
    hooks.entries[24] = &MarkPass<&kAfterLate>;
    hooks.entries[12] = &MarkRender;

    // The frame after a reset does not advance and runs the first fixed
    // step at time 0; the next advances by the nominal 0.02 s, and from
    // there on each frame by the clock's 1/64 s.
    m_Time->ResetTime(true);
    // This first loop runs before the test has made any objects and still counts as frame 0, so
    // the test's first RunFrames call begins with frame 1.
    PlayerLoop(true, true, nullptr);
    SetPass("setup");
}

// The order matters: owned objects go while the managers still exist, and their last events are
// logged under "setup". The marker goes last, after StopFrameWorld has cleared the delayed calls
// that refer to it.
void ScriptPlayerLoopFixture::TearDown()
{
    SetPass("setup");
    DestroyOwned();
    GetPlayerLoopHooks() = PlayerLoopHooks();
    s_Calls = nullptr;
    s_MarkerID = 0;
    StopFrameWorld();
    DeleteObject(m_Marker);
}

void ScriptPlayerLoopFixture::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Number and clock move before the loop runs. From frame 0, RunFrames(2) ends at frame 2
        // with the clock at 100.03125 s.
        SetScriptEventPosition(CurrentFrame() + 1, "setup");
        AdvanceFrameClock();
        PlayerLoop(true, true, nullptr);
        // Events caused by the test's own code between frames would otherwise carry the last pass
        // of the loop.
        SetPass("setup");
    }
}

MonoScript& ScriptPlayerLoopFixture::ScriptFor(const char* className, int executionOrder)
{
    MonoScript& script = ScriptForClass(LoopClass(className), className);
    // The script asset is shared by all components of the class, so the latest order given applies
    // to the earlier ones too.
    script.SetExecutionOrder(executionOrder);
    return script;
}

MonoBehaviour& ScriptPlayerLoopFixture::AddScript(Kemra::GameObject& gameObject, const char* className, bool enabled,
    int executionOrder)
{
    return AddScriptComponent(gameObject, ScriptFor(className, executionOrder), enabled);
}

// Has no game object to bring it to life, so the instance is built from the class and awoken here,
// in that order.
MonoBehaviour& ScriptPlayerLoopFixture::NewScriptableObject(const char* className)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Own(*behaviour);
    behaviour->RebuildInstance(LoopClass(className));
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return *behaviour;
}

const std::vector<std::string>& ScriptPlayerLoopFixture::Events() const
{
    return RecordedScriptEvents();
}

std::vector<std::string> ScriptPlayerLoopFixture::EventsOf(const std::string& who) const
{
    std::vector<std::string> out;
    for (const std::string& line : RecordedScriptEvents())
    {
        // Finds the second slash, after frame and pass. In "3/update/Mover.Update" it is at 8, and
        // "Mover." is compared from 9; the dot keeps "Mover2" from matching "Mover".
        const size_t last = line.find('/', line.find('/') + 1);
        if (line.compare(last + 1, who.size() + 1, who + ".") == 0)
            out.push_back(line);
    }
    return out;
}

void ScriptPlayerLoopFixture::ClearEvents()
{
    // Also empties what a reference from Events() shows, as it is the same vector; the frame
    // number goes on.
    RecordedScriptEvents().clear();
}
}
