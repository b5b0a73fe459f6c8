/*
 * Declares the objects behind the transfer queue, each nested in the next. The machine holds a
 * queue, the queue holds entries, and an entry pairs a state with its own job, which carries
 * priority, timing, argument and handlers. They derive from covane::Object and are made through
 * their New functions, which look the class up by kScriptTypeName. Times are floats on one clock,
 * with -1 for none.
 */
#pragma once

#include "Game/GameAssembly.h"
#include "Game/Services/PriorityJobQueue.h"

// The start-up status screen's steps as a small prioritised state machine:
// a state is entered by queueing a job for it, the per-frame update takes
// the next job when the machine is free, and a more urgent job interrupts
// the transfer state, which is queued again behind it.
struct PluginTransferStateMachine;

struct PluginTransferJob : covane::Object
{
    static constexpr const char* kScriptTypeName = "PluginTransferJob";

    struct StateHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginTransferStateMachine/StateHandler";
    };

    // Smaller is more urgent; Change uses it as the queue priority.
    int32_t priority;
    // 0 sends the plain report when the job's turn comes; 1 sends the flagged one then and also on
    // queueing.
    int32_t dueReportKind;
    bool reportEnterFlag;
    // -1 means no waiting; otherwise Update uses it as startTime.
    float due;
    int32_t argument;
    // May be null, in which case entering the state calls nothing.
    StateHandler* handlers;

    static PluginTransferJob* New(int32_t priority, int32_t dueReportKind, bool reportEnterFlag, float due, int32_t argument);
    // All six fields; the handler list is shared.
    static PluginTransferJob* Copy(PluginTransferJob* other);
};

struct PluginTransferQueueEntry : covane::Object
{
    static constexpr const char* kScriptTypeName = "PluginTransferQueueEntry";
    static constexpr const char* kText1 = "[";
    static constexpr const char* kText2 = " due ";
    static constexpr const char* kText3 = " argument ";
    static constexpr const char* kText4 = "]";

    int32_t state;
    // A private copy of the template, so its due and argument can differ from other entries for
    // the same state.
    PluginTransferJob* job;

    static PluginTransferQueueEntry* New(int32_t state, PluginTransferJob* job);
    covane::String* ToString();
};

struct PluginTransferStateMachine : covane::Object
{
    static constexpr const char* kScriptTypeName = "PluginTransferStateMachine";
    static constexpr const char* kTemplateMapClass = "System.Collections.Generic.Dictionary`2<System.Int32,PluginTransferJob>";
    // Limits a wait when done is never set, and is also the delay before a retry while the service
    // is disabled.
    static constexpr float kBusySeconds = 300.0f;

    enum State : int32_t
    {
        // Has no template, so it cannot be entered through Change; it is the state at the start
        // and after a stopped transfer.
        None = -1,
        Prepare = 0,
        Transfer = 1,
    };

    static constexpr const char* kNoTemplateWarning1 = "PluginTransferStateMachine: no job for state ";
    static constexpr const char* kNoTemplateWarning2 = "";
    static constexpr const char* kChangeLine1 = "PluginTransferStateMachine: change to ";
    static constexpr const char* kChangeLine2 = ", ";
    static constexpr const char* kEnterLine = "PluginTransferStateMachine: enter ";
    static constexpr const char* kStopLine = "PluginTransferStateMachine: stop the transfer";

    // Must hold only PluginTransferQueueEntry objects, because Update and ProcessNext cast without
    // a check.
    PriorityJobQueue* queue;
    int32_t state;
    bool paused;
    // Until this time a running transfer cannot be interrupted by Update.
    float deadline;
    float startTime;
    // Ends a wait early: IsBusy is false while it is set.
    bool done;

    // State to job template, made on first use.
    static covane::DictionaryObject* jobTemplates;

    static PluginTransferStateMachine* New();
    void Construct();
    static const char* StateName(int32_t state);
    static PluginTransferJob* GetJobTemplate(int32_t state);
    static void ResetTemplates();

    void Change(int32_t newState, float due, int32_t argument);
    // Due -1 makes the job eligible as soon as it heads the queue and the machine is free.
    void ChangeState(int32_t newState) { Change(newState, -1.0f, 0); }
    void ChangeWithArgument(int32_t newState, int32_t argument) { Change(newState, -1.0f, argument); }
    void ChangeWithDue(int32_t newState, float due) { Change(newState, due, 0); }
    void Update();
    void ProcessNext();
    void StopTransfer(float due);
    bool IsBusy();
    bool IsDeadlinePending();
    bool IsTransferring() { return state == Transfer; }

    bool get_paused() { return paused; }
    void set_paused(bool value) { paused = value; }
    float get_deadline() { return deadline; }
    void set_deadline(float value) { deadline = value; }
    bool get_done() { return done; }
    void set_done(bool value) { done = value; }
};
