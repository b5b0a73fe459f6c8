/*
 * Queues state changes as jobs and enters them one at a time from Update. Change copies the
 * state's shared template, wraps the copy in an entry and adds it to the priority queue. Update
 * peeks at the head and decides whether it may run; ProcessNext then dequeues it, switches the
 * state and invokes its handlers. startTime, done and deadline together hold the machine back,
 * with -1 meaning that no time is set. The templates are static and shared by all machines, while
 * queue and state belong to one. The tables at the end describe the classes to the script runtime.
 */
#include "Game/Services/PluginTransferStateMachine.h"

#include <cstdio>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Services/PluginFacade.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Time.h"

covane::DictionaryObject* PluginTransferStateMachine::jobTemplates = nullptr;

namespace
{
using Machine = PluginTransferStateMachine;

std::string Number(float value)
{
    // %g keeps six significant digits, so -1 prints as "-1" and 1234567 as "1.23457e+06"; the
    // longest float text fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

void DebugLine(const std::string& line)
{
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(covane::StringNew(line.c_str()));
}

float Now()
{
    // Deadlines, start times and the due values given to Change are all compared with this clock,
    // so they must be taken from it.
    return KemraEngine::Time::get_realtimeSinceStartup();
}

covane::DictionaryObject* Templates()
{
    if (Machine::jobTemplates == nullptr)
    {
        Machine::jobTemplates =
            static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(Machine::kTemplateMapClass)));
        // Smaller numbers are more urgent: Prepare at 0 goes ahead of Transfer at 4, and Update
        // relies on this gap to let Prepare interrupt a transfer.
        const struct
        {
            int32_t state;
            int32_t priority;
        } rows[] = {{Machine::Prepare, 0}, {Machine::Transfer, 4}};
        for (const auto& row : rows)
        {
            // The zero due and argument are placeholders, since Change overwrites both in its
            // copy. Report kind 0 selects the plain due report in Update.
            PluginTransferJob* job = PluginTransferJob::New(row.priority, 0, false, 0.0f, 0);
            covane::DictionaryAdd(Machine::jobTemplates, &row.state, &job);
        }
    }
    return Machine::jobTemplates;
}
}

// Leaves handlers unassigned; Copy or the owner of a template sets them afterwards.
PluginTransferJob* PluginTransferJob::New(int32_t jobPriority, int32_t reportKind, bool enterFlag, float jobDue,
    int32_t jobArgument)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* job = static_cast<PluginTransferJob*>(covane::NewObject(klass));
    job->priority = jobPriority;
    job->dueReportKind = reportKind;
    job->reportEnterFlag = enterFlag;
    job->due = jobDue;
    job->argument = jobArgument;
    return job;
}

PluginTransferJob* PluginTransferJob::Copy(PluginTransferJob* other)
{
    PluginTransferJob* job = New(other->priority, other->dueReportKind, other->reportEnterFlag, other->due, other->argument);
    // Only the reference is copied. Giving the template another handler list later does not reach
    // jobs that are already queued.
    job->handlers = other->handlers;
    return job;
}

PluginTransferQueueEntry* PluginTransferQueueEntry::New(int32_t entryState, PluginTransferJob* entryJob)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* entry = static_cast<PluginTransferQueueEntry*>(covane::NewObject(klass));
    entry->state = entryState;
    entry->job = entryJob;
    return entry;
}

// A Prepare job without a due time reads "[Prepare due -1 argument 0]". The entry must have a job.
covane::String* PluginTransferQueueEntry::ToString()
{
    const std::string text = kText1 + std::string(Machine::StateName(state)) + kText2 + Number(job->due) + kText3 +
        std::to_string(job->argument) + kText4;
    return covane::StringNew(text.c_str());
}

PluginTransferStateMachine* PluginTransferStateMachine::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* machine = static_cast<PluginTransferStateMachine*>(covane::NewObject(klass));
    machine->Construct();
    return machine;
}

// Also registered as the script constructor. The -1 values matter: a startTime of 0 would make
// IsBusy true for the first 300 seconds of the clock, and a state of 0 would mean Prepare.
void PluginTransferStateMachine::Construct()
{
    queue = PriorityJobQueue::New();
    state = None;
    paused = false;
    deadline = -1.0f;
    startTime = -1.0f;
    done = false;
}

const char* PluginTransferStateMachine::StateName(int32_t value)
{
    switch (value)
    {
    case None: return "None";
    case Prepare: return "Prepare";
    case Transfer: return "Transfer";
    // Unknown values still give a text, because callers build a std::string from the result and
    // that must not be null.
    default: return "?";
    }
}

// Returns the shared template itself, not a copy, so a change to it affects every later job for
// that state. An unknown state, such as None, logs a warning and gives null. Update uses the
// Transfer result unchecked, which holds because Templates always adds that row.
PluginTransferJob* PluginTransferStateMachine::GetJobTemplate(int32_t forState)
{
    covane::DictionaryObject* templates = Templates();
    const int32_t index = covane::DictionaryFind(templates, &forState);
    if (index < 0)
    {
        const std::string warning = kNoTemplateWarning1 + std::to_string(forState) + kNoTemplateWarning2;
        KemraEngine::Debug::LogWarningMessage(covane::StringNew(warning.c_str()));
        return nullptr;
    }
    return static_cast<PluginTransferJob*>(covane::ArrayGetObject(templates->_values, static_cast<size_t>(index)));
}

// The next lookup builds fresh templates, so handlers attached to the old ones must be attached
// again. Queued jobs keep their own copies and are not affected.
void PluginTransferStateMachine::ResetTemplates()
{
    jobTemplates = nullptr;
}

// Only queues the request; the state changes in a later Update. A state without a template is
// dropped after the warning. Each call makes a new entry, so two requests for the same state stay
// two entries.
void PluginTransferStateMachine::Change(int32_t newState, float due, int32_t argument)
{
    PluginTransferJob* jobTemplate = GetJobTemplate(newState);
    if (jobTemplate == nullptr)
        return;
    PluginTransferJob* job = PluginTransferJob::Copy(jobTemplate);
    job->due = due;
    job->argument = argument;
    queue->Add(job->priority, PluginTransferQueueEntry::New(newState, job));
    // Kind 1 is reported here on queueing and again in Update when the job's turn comes.
    if (job->dueReportKind == 1)
        PluginFacade::ReportStateDueFlagged();
    DebugLine(kChangeLine1 + std::string(StateName(newState)) + kChangeLine2 + Number(due) + kChangeLine2 +
        std::to_string(argument));
    queue->Dump();
}

void PluginTransferStateMachine::Update()
{
    // A paused machine keeps its queue, and Change can still add to it.
    if (paused || queue->IsEmpty() || IsBusy())
        return;
    auto* next = static_cast<PluginTransferQueueEntry*>(queue->Peek());
    // Lending the due time to startTime lets IsBusy hold the job back. Outside Transfer, -1 lets
    // it run at once, while 1000 holds it until the clock reaches 1300 or done is set.
    startTime = next->job->due;
    if (state == Transfer)
    {
        // A transfer with a pending deadline is not interrupted, however urgent the next job is.
        if (deadline != -1.0f && Now() < deadline)
            return;
        // Only a more urgent job (a smaller number) interrupts the transfer.
        if (GetJobTemplate(Transfer)->priority <= next->job->priority)
            return;
        // Queues Transfer again at priority 4 and sets the state to None. The peeked job has a
        // smaller number, so it stays at the head and is the one ProcessNext dequeues.
        StopTransfer(-1.0f);
    }
    else if (IsBusy())
        return;
    // Reported before the service check, so the report is also sent when the job has to stay
    // queued. Kinds other than 0 and 1 report nothing.
    if (next->job->dueReportKind == 1)
        PluginFacade::ReportStateDueFlagged();
    else if (next->job->dueReportKind == 0)
        PluginFacade::ReportStateDue();
    if (PluginFacade::IsEnabled())
        ProcessNext();
    else
    {
        // Without the service, try again after the busy time.
        startTime = Now();
        // A done flag left true would cancel the wait, and every Update would try again. With
        // startTime at 700, the next attempt comes at 1000. The job was only peeked at, so it is
        // still queued.
        done = false;
    }
}

// Needs a queue that is not empty, which Update has checked; Dequeue raises otherwise.
void PluginTransferStateMachine::ProcessNext()
{
    auto* entry = static_cast<PluginTransferQueueEntry*>(queue->Dequeue());
    DebugLine(kEnterLine + std::string(StateName(entry->state)));
    if (state == Transfer)
        deadline = -1.0f;
    // Drops the wait value that Update stored, so entering a state does not by itself make the
    // machine busy.
    startTime = -1.0f;
    done = false;
    state = entry->state;
    if (entry->job->reportEnterFlag)
        PluginFacade::ReportStateEnteredFlagged();
    else
        PluginFacade::ReportStateEntered();
    if (entry->job->handlers != nullptr)
    {
        // The handler takes the argument by address, so it needs a local that lives through the
        // call. State and queue are already updated, so a handler sees the new state and may queue
        // further changes.
        int32_t argument = entry->job->argument;
        void* args[] = {&argument};
        covane::Object* exception = nullptr;
        covane::DelegateInvoke(entry->job->handlers, args, 1, &exception);
        // Passed on to the caller of Update. The entry has left the queue and the state stays
        // switched, so this job is not tried again.
        if (exception != nullptr)
            covane::Raise(static_cast<covane::Exception*>(exception));
    }
}

// Puts Transfer back in the queue with the given due time and argument 0; the argument it was
// entered with is not kept. In any other state only the debug line is written.
void PluginTransferStateMachine::StopTransfer(float due)
{
    DebugLine(kStopLine);
    if (state != Transfer)
        return;
    Change(Transfer, due, 0);
    state = None;
}

// With startTime 100 this is true at 399 and false from 400 on. A startTime still in the future
// gives a negative difference and so also counts as busy.
bool PluginTransferStateMachine::IsBusy()
{
    return !done && startTime != -1.0f && Now() - startTime < kBusySeconds;
}

bool PluginTransferStateMachine::IsDeadlinePending()
{
    // Without the -1 test the result would be the same for a clock that is never negative; the
    // test keeps the unset case explicit. At the deadline itself the answer is false.
    return deadline != -1.0f && Now() < deadline;
}

namespace
{
using namespace covane;

// This name must match the type text of the handlers field below and kScriptTypeName in the
// header.
KEMRA_GAME_CLASS(StateHandlerClass, Game::DeclareGameClass("PluginTransferStateMachine/StateHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(PluginTransferJob::StateHandler)))

constexpr FieldDef kJobFields[] = {
    COVANE_FIELD(PluginTransferJob, priority, kFieldPublic),
    COVANE_FIELD(PluginTransferJob, dueReportKind, kFieldPublic),
    COVANE_FIELD(PluginTransferJob, reportEnterFlag, kFieldPublic),
    COVANE_FIELD(PluginTransferJob, due, kFieldPublic),
    COVANE_FIELD(PluginTransferJob, argument, kFieldPublic),
    COVANE_FIELD_TYPED(PluginTransferJob, handlers, "PluginTransferStateMachine/StateHandler", kFieldPublic),
};
constexpr MethodDef kJobMethods[] = {COVANE_METHOD(PluginTransferJob, Copy, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(PluginTransferJobClass, With(Game::DeclareGameClass("PluginTransferJob", "System.Object", kTypePublic,
    sizeof(PluginTransferJob)), kJobFields, kJobMethods))

constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD(PluginTransferQueueEntry, state, kFieldPublic),
    COVANE_FIELD_TYPED(PluginTransferQueueEntry, job, "PluginTransferJob", kFieldPublic),
};
constexpr MethodDef kEntryMethods[] = {COVANE_METHOD(PluginTransferQueueEntry, ToString, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(PluginTransferQueueEntryClass, With(Game::DeclareGameClass("PluginTransferQueueEntry", "System.Object",
    kTypePublic, sizeof(PluginTransferQueueEntry)), kEntryFields, kEntryMethods))

constexpr FieldDef kMachineFields[] = {
    COVANE_FIELD_TYPED(PluginTransferStateMachine, queue, "PriorityJobQueue", kFieldPrivate),
    COVANE_FIELD(PluginTransferStateMachine, state, kFieldPrivate),
    COVANE_FIELD(PluginTransferStateMachine, paused, kFieldPrivate),
    COVANE_FIELD(PluginTransferStateMachine, deadline, kFieldPrivate),
    COVANE_FIELD(PluginTransferStateMachine, startTime, kFieldPrivate),
    COVANE_FIELD(PluginTransferStateMachine, done, kFieldPrivate),
    ::covane::FieldDef{"jobTemplates", PluginTransferStateMachine::kTemplateMapClass, 0,
        static_cast<uint16_t>(kFieldPrivate | kFieldStatic), &PluginTransferStateMachine::jobTemplates, nullptr},
};
// Three entries share the script name Change and are told apart by their parameter counts of
// three, one and two.
constexpr MethodDef kMachineMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PluginTransferStateMachine::Construct, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, GetJobTemplate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PluginTransferStateMachine, Change, kMethodPublic),
    COVANE_METHOD_NAMED("Change", &PluginTransferStateMachine::ChangeState, kMethodPublic),
    COVANE_METHOD_NAMED("Change", &PluginTransferStateMachine::ChangeWithArgument, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, Update, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, ProcessNext, kMethodPrivate),
    COVANE_METHOD(PluginTransferStateMachine, StopTransfer, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, IsBusy, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, IsDeadlinePending, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, IsTransferring, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, get_paused, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, set_paused, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, get_deadline, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, set_deadline, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, get_done, kMethodPublic),
    COVANE_METHOD(PluginTransferStateMachine, set_done, kMethodPublic),
};
KEMRA_GAME_CLASS(PluginTransferStateMachineClass, With(Game::DeclareGameClass("PluginTransferStateMachine",
    "System.Object", kTypePublic, sizeof(PluginTransferStateMachine)), kMachineFields, kMachineMethods))
}
