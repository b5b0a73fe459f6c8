/*
 * Follows transfers from the priority queue, through the state machine that takes jobs from it, up
 * to the status screen that owns a machine and loads scene 1 when it is done. Static answers in
 * PluginFacade replace the service's replies and have to be set before the code that reads them
 * runs. The cases play the service's part by calling the manager's On methods, which reach the
 * screen through static events. Loads are only recorded in Answers(), so a finished screen shows
 * up there as index 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Gameplay/PrefsStore.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/PluginCallbackManager.h"
#include "Game/Services/PluginFacade.h"
#include "Game/Services/PluginStatusScreen.h"
#include "Game/Services/PluginTransferStateMachine.h"
#include "Game/Services/PriorityJobQueue.h"
#include "Game/UIKit/UILabel.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

namespace services
{
namespace
{
using Machine = PluginTransferStateMachine;

// Plain strings serve as queue items, so the order served can be compared as text.
covane::Object* Item(const char* text)
{
    return Text(text);
}

std::vector<std::string> Drain(PriorityJobQueue* queue)
{
    std::vector<std::string> items;
    while (!queue->IsEmpty())
        items.push_back(UTF8(static_cast<covane::String*>(queue->Dequeue())));
    return items;
}

class TransferStatusTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Job templates are static, shared between machines and carry handlers, so those of an
        // earlier test must go.
        Machine::ResetTemplates();
        m_Manager = AddComponent<PluginCallbackManager>("Service", PluginCallbackManager::kScriptTypeName);
        m_Dialog = AddComponent<UiHelper>("Dialog", UiHelper::kScriptTypeName);
    }

    // The screen on an inactive object with its store, labels and panel,
    // then woken; Start runs in the next frame.
    PluginStatusScreen* MakeScreen(bool mayAsk)
    {
        Kemra::GameObject& object = NewGameObject("Status", false);
        auto* store = static_cast<PrefsStore*>(AddScript(object, PrefsStore::kScriptTypeName).GetInstance());
        store->keyPrefix = Text("TransferQuestion");
        // The store's key is its prefix plus "State". With no saved value, defaultState alone
        // decides whether the question may be asked.
        KemraEngine::PlayerPrefs::DeleteKey(Text("TransferQuestionState"));
        store->defaultState = mayAsk ? PrefsStore::kStateShow : PrefsStore::kStateNever;
        auto* screen = static_cast<PluginStatusScreen*>(AddScript(object, PluginStatusScreen::kScriptTypeName).GetInstance());
        m_Panel = AddComponent<UILabel>("Panel", "UILabel");
        // The panel starts hidden, so a case can tell that the screen has shown it.
        m_Panel->get_gameObject()->set_active(false);
        screen->contentPanel = m_Panel->get_gameObject();
        screen->progressLabel = m_Progress = AddComponent<UILabel>("Progress", "UILabel");
        screen->statusLabel = AddComponent<UILabel>("Status", "UILabel");
        screen->finishLabel = AddComponent<UILabel>("Finish", "UILabel");
        object.SetActive(true);
        return screen;
    }

    std::vector<int> Loads() const { return Answers().loadedLevels; }

    PluginCallbackManager* m_Manager = nullptr;
    UiHelper* m_Dialog = nullptr;
    UILabel* m_Panel = nullptr;
    UILabel* m_Progress = nullptr;
};

TEST_F(TransferStatusTests, TheQueueServesTheSmallestPriorityFirstInArrivalOrderAndKeepsOneCopy)
{
    PriorityJobQueue* queue = PriorityJobQueue::New();
    EXPECT_TRUE(queue->IsEmpty());
    covane::Object* twice = Item("c1");
    // Priorities arrive mixed as 4, 0, 4, 2, 2, 0, and the two adds at 2 pass the same object.
    queue->Add(4, Item("t1"));
    queue->Add(0, Item("p1"));
    queue->Add(4, Item("t2"));
    queue->Add(2, twice);
    queue->Add(2, twice);
    queue->Add(0, Item("p2"));
    EXPECT_EQ("p1", UTF8(static_cast<covane::String*>(queue->Peek())));
    // Priority 0 serves p1 and p2 in order of arrival, then 2 serves c1 once, then 4 serves t1 and
    // t2. Peek removed nothing, as p1 still leads.
    EXPECT_EQ((std::vector<std::string>{"p1", "p2", "c1", "t1", "t2"}), Drain(queue));
    EXPECT_EQ(0, queue->groups->_size) << "emptied groups go";
}

TEST_F(TransferStatusTests, TheTemplatesAreMadeOnceAndAnEntryShowsItsStateDueAndArgument)
{
    PluginTransferJob* prepare = Machine::GetJobTemplate(Machine::Prepare);
    EXPECT_EQ(prepare, Machine::GetJobTemplate(Machine::Prepare));
    EXPECT_EQ(0, prepare->priority);
    EXPECT_EQ(4, Machine::GetJobTemplate(Machine::Transfer)->priority);
    LogCapture log;
    // There is no template for 7: the result is null and one warning ends with the number.
    EXPECT_EQ(nullptr, Machine::GetJobTemplate(7));
    EXPECT_EQ(1u, log.CountContaining(std::string(Machine::kNoTemplateWarning1) + "7"));
    Machine* machine = Machine::New();
    machine->ChangeState(Machine::None);
    EXPECT_TRUE(machine->queue->IsEmpty()) << "no template, nothing queued";
    machine->Change(Machine::Transfer, 2.5f, 3);
    EXPECT_EQ("[Transfer due 2.5 argument 3]", UTF8(static_cast<PluginTransferQueueEntry*>(machine->queue->Peek())->ToString()));
}

TEST_F(TransferStatusTests, AMoreUrgentJobStopsTheTransferWhichWaitsBehindIt)
{
    Machine* machine = Machine::New();
    machine->ChangeState(Machine::Transfer);
    machine->Update();
    ASSERT_TRUE(machine->IsTransferring());
    // The second transfer has the same priority as the running one, 4, and so does not displace
    // it.
    machine->ChangeState(Machine::Transfer);
    machine->Update();
    EXPECT_TRUE(machine->IsTransferring());
    EXPECT_FALSE(machine->queue->IsEmpty()) << "an equally urgent job waits";
    Drain(machine->queue);
    // Prepare has priority 0 against the transfer's 4, so the next update switches to it and puts
    // the stopped transfer back in the queue. The update after that resumes the transfer.
    machine->ChangeState(Machine::Prepare);
    machine->Update();
    EXPECT_EQ(Machine::Prepare, machine->state);
    ASSERT_FALSE(machine->queue->IsEmpty());
    EXPECT_EQ(Machine::Transfer, static_cast<PluginTransferQueueEntry*>(machine->queue->Peek())->state);
    machine->Update();
    EXPECT_TRUE(machine->IsTransferring());
    EXPECT_EQ(PluginFacade::kReportStateEnteredLine, UTF8(m_Manager->lastMessage));
}

TEST_F(TransferStatusTests, WithTheServiceDisabledAJobIsReportedDueEveryBusyTimeAndNeverTaken)
{
    PluginFacade::enabledAnswer = false;
    Machine* machine = Machine::New();
    machine->ChangeState(Machine::Prepare);
    int dueReports = 0;
    // The busy time is 300 s, counted from the last report. After 10 s, both 11 and 309 fall
    // inside it, 310 is exactly 300 s later and reports again, 311 does not, and 610 does.
    for (float now : {10.0f, 11.0f, 309.0f, 310.0f, 311.0f, 610.0f})
    {
        Answers().realtime = now;
        // Without clearing the message, a report from an earlier pass would still be there and be
        // counted again.
        m_Manager->lastMessage = Text("");
        machine->Update();
        if (UTF8(m_Manager->lastMessage) == PluginFacade::kReportStateDueLine)
            ++dueReports;
        EXPECT_EQ(Machine::None, machine->state) << now;
    }
    EXPECT_EQ(3, dueReports) << "at 10, 310 and 610 s";
    EXPECT_FALSE(machine->queue->IsEmpty());
}

TEST_F(TransferStatusTests, WithTheFixedAnswersTheScreenWaitsInPrepareUntilReadyAndThenLoadsSceneOne)
{
    PluginStatusScreen* screen = MakeScreen(true);
    // More frames than Start needs, to show that the machine stays paused in Prepare until the
    // service answers.
    RunFrames(5);
    Machine* machine = screen->GetStateMachine();
    EXPECT_EQ(Machine::Prepare, machine->state);
    EXPECT_TRUE(machine->paused);
    EXPECT_EQ(PluginFacade::kConnectLine, UTF8(m_Manager->lastMessage));
    EXPECT_TRUE(Loads().empty());
    LogCapture log;
    // The event reaches the screen within this call, so loadNextScene is set at once. The load
    // itself waits for the next update.
    m_Manager->OnServiceReady(Text(""));
    EXPECT_EQ(1u, log.CountContaining(PluginStatusScreen::kReadyLine));
    EXPECT_TRUE(screen->loadNextScene) << "nothing is required";
    RunFrames(1);
    EXPECT_EQ(std::vector<int>{1}, Loads());
}

TEST_F(TransferStatusTests, WhenTheQuestionMayNotBeAskedStartFinishesAtOnce)
{
    MakeScreen(false);
    RunFrames(1);
    EXPECT_EQ(std::vector<int>{1}, Loads()) << "the first update after Start loads it";
    RunFrames(1);
    EXPECT_EQ(std::vector<int>{1}, Loads()) << "once";
}

TEST_F(TransferStatusTests, DecliningTheQuestionFinishesAndRecordsTheDecline)
{
    // Some amount is now required, so the ready message does not finish the screen as it does when
    // nothing is required.
    PluginFacade::requiredAmountAnswer = 40;
    PluginStatusScreen* screen = MakeScreen(true);
    RunFrames(2);
    m_Manager->OnServiceReady(Text(""));
    EXPECT_FALSE(screen->loadNextScene);
    EXPECT_EQ(40, screen->requiredAmount);
    m_Dialog->OnBack();
    EXPECT_TRUE(screen->loadNextScene) << "the back message declines";
    // Declining stores the waiting state, whereas accepting stores the never state. The default of
    // -1 would expose a key that was not written.
    EXPECT_EQ(PrefsStore::kStateWaiting, KemraEngine::PlayerPrefs::GetInt(Text("TransferQuestionState"), -1));
}

TEST_F(TransferStatusTests, FinishedTransfersRaiseThePercentageAndTheLastOneFinishes)
{
    PluginFacade::requiredAmountAnswer = 40;
    PluginFacade::startTransfersAnswer = 3;
    PluginStatusScreen* screen = MakeScreen(true);
    RunFrames(2);
    m_Manager->OnServiceReady(Text(""));
    screen->OnAccepted();
    EXPECT_EQ(PrefsStore::kStateNever, KemraEngine::PlayerPrefs::GetInt(Text("TransferQuestionState"), -1));
    EXPECT_TRUE(m_Panel->get_gameObject()->get_active());
    EXPECT_EQ(PluginStatusScreen::kStartingProgress, UTF8(m_Progress->GetText()));
    // The machine takes the transfer job in this frame, and the answer of 3 becomes the number of
    // transfers remaining.
    RunFrames(1);
    ASSERT_TRUE(screen->GetStateMachine()->IsTransferring());
    EXPECT_EQ(3, screen->remaining);
    const struct
    {
        int32_t amount;
        const char* label;
    } steps[] = {{10, "25%"}, {10, "50%"}, {5, "63%"}};
    // Amounts add up against the required 40: 10 is 25%, 20 is 50%, and 25 is 62.5%, shown as 63%.
    // The third finish ends the screen because no transfer remains, although the amount is still
    // short of 40.
    for (const auto& step : steps)
    {
        // Checked at the top of each pass, so the flag must still be off after the first and
        // second finish.
        EXPECT_FALSE(screen->loadNextScene);
        // Set before the finish message, which reads it.
        PluginFacade::transferAmountAnswer = step.amount;
        m_Manager->OnTransferFinished(Text("id|missing.pak"));
        EXPECT_EQ(step.label, UTF8(m_Progress->GetText()));
    }
    EXPECT_EQ(0, screen->remaining);
    EXPECT_TRUE(screen->loadNextScene);
}

TEST_F(TransferStatusTests, AFinishBeforeAnyRequiredAmountShowsAHundredPercent)
{
    PluginStatusScreen* screen = MakeScreen(true);
    RunFrames(2);
    // No ready message came, so there is no required amount to divide by and the label goes to
    // 100%. With two remaining, this finish is not the last one.
    screen->remaining = 2;
    m_Manager->OnTransferFinished(Text("id|missing.pak"));
    EXPECT_EQ("100%", UTF8(m_Progress->GetText()));
}

TEST_F(TransferStatusTests, FailureCodesZeroToTwoEndWithAnErrorAndOthersAreOnlyLogged)
{
    PluginStatusScreen* screen = MakeScreen(true);
    RunFrames(2);
    const struct
    {
        const char* code;
        bool shown;
    } rows[] = {{"0", true}, {"1", true}, {"2", true}, {"7", false}};
    for (const auto& row : rows)
    {
        // The flag and the back action are reset for each row, so one row's outcome cannot pass
        // for the next one's.
        screen->loadNextScene = false;
        LogCapture log;
        // The message joins an id, a text and a code with bars. The text ends up in the log for
        // every row, while the code decides whether an error is shown.
        m_Manager->OnTransferFailed(Text((std::string("id|broken|") + row.code).c_str()));
        EXPECT_EQ(1u, log.CountContaining(std::string(PluginStatusScreen::kFailureLine) + "broken")) << row.code;
        EXPECT_EQ(row.shown, m_Dialog->backAction != nullptr) << row.code;
        // Leaving the error dialog is what lets the screen finish. For code 7 there is no dialog,
        // and the screen carries on.
        if (row.shown)
            m_Dialog->OnBack();
        EXPECT_EQ(row.shown, screen->loadNextScene) << row.code;
        m_Dialog->backAction = nullptr;
    }
}

TEST_F(TransferStatusTests, TheTearDownLeavesNoHandlerBehind)
{
    PluginStatusScreen* screen = MakeScreen(true);
    // Handlers must be present before the screen goes, or the null checks below would prove
    // nothing.
    ASSERT_NE(nullptr, PluginCallbackManager::ServiceReady);
    ASSERT_NE(nullptr, Machine::GetJobTemplate(Machine::Prepare)->handlers);
    // Destroys the object at once, so the screen has detached itself by the time the checks run.
    KemraEngine::Object::DestroyImmediateNow(screen->get_gameObject());
    // These events are static and outlive the screen. A handler left in one would call into a
    // destroyed object when the manager next raises it.
    for (covane::Delegate* event : std::initializer_list<covane::Delegate*>{PluginCallbackManager::ServiceReady,
             PluginCallbackManager::ServiceFailed, PluginCallbackManager::TransferFinished,
             PluginCallbackManager::TransferFailed, PluginCallbackManager::TransferStopped,
             PluginCallbackManager::TransferStarted, PluginCallbackManager::TransferProgress})
        EXPECT_EQ(nullptr, event);
    // The same holds for the shared templates, where a leftover handler would reach the next
    // machine that uses them.
    EXPECT_EQ(nullptr, Machine::GetJobTemplate(Machine::Prepare)->handlers);
    EXPECT_EQ(nullptr, Machine::GetJobTemplate(Machine::Transfer)->handlers);
}
}
}
