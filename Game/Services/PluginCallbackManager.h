/*
 * Receives the transfer service's text messages and hands them to the game's listeners as typed
 * events. A message enters through the On... method that carries its name, and the map and the
 * counters here are shared by all those methods. The events are static, so subscribing needs no
 * manager instance, but a listener has to take its own handlers off again. PluginStatusScreen
 * listens to all seven events and reads the ready count, while PluginFacade writes its log lines
 * through Instance.
 */
#pragma once

#include "Game/GameAssembly.h"

// The content-transfer service's notifications, as text messages through
// the send-message queue to the object named after this class: split into
// parts, timed per transfer, totalled for finished ones, and passed on as
// seven class-level events. One live manager survives scene loads.
//
// Messages: "OnServiceReady" and "OnServiceFailed" (any text),
// "OnTransferStarted" and "OnTransferStopped" (the identifier),
// "OnTransferProgress" (identifier|detail), "OnTransferFinished"
// (identifier|file name in the data folder) and "OnTransferFailed"
// (identifier|reason|code).
struct PluginCallbackManager : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PluginCallbackManager";
    static constexpr const char* kSeparator = "|";
    static constexpr const char* kPlaceholder = "(waiting)";
    static constexpr const char* kFileSuffix1 = ".part";
    static constexpr const char* kFileSuffix2 = ".meta";
    static constexpr const char* kFileSuffix3 = ".done";
    static constexpr int32_t kPresetValue = 0x1300000;

    // The trailing blank belongs to the text, because the value follows directly after it.
    static constexpr const char* kReadyLine = "PluginCallbackManager: service ready ";
    static constexpr const char* kServiceFailedLine = "PluginCallbackManager: service failed ";
    static constexpr const char* kFinishedLine = "PluginCallbackManager: transfer finished ";
    static constexpr const char* kUnsafeNameLine = "PluginCallbackManager: the file name leaves the data folder: ";
    static constexpr const char* kWrongCountLine = "PluginCallbackManager: wrong number of parts in ";
    static constexpr const char* kProgressWrongCountLine = "PluginCallbackManager: wrong number of progress parts in ";
    // Read in order around identifier, reason and code, the four pieces give for example
    // "PluginCallbackManager: transfer a1 failed: disk full (code 2)".
    static constexpr const char* kFailedLine1 = "PluginCallbackManager: transfer ";
    static constexpr const char* kFailedLine2 = " failed: ";
    static constexpr const char* kFailedLine3 = " (code ";
    static constexpr const char* kFailedLine4 = ")";
    static constexpr const char* kStoppedLine = "PluginCallbackManager: transfer stopped ";
    static constexpr const char* kStartedLine = "PluginCallbackManager: transfer started ";
    static constexpr const char* kOutcomeLine1 = "PluginCallbackManager: ";
    static constexpr const char* kOutcomeLine2 = " ended ";
    static constexpr const char* kOutcomeLine3 = " with file '";
    static constexpr const char* kOutcomeLine4 = "'";

    // Numbered from 1, so a zeroed outcome matches none of the three.
    enum TransferOutcome : int32_t
    {
        Finished = 1,
        Failed = 2,
        Stopped = 3,
    };

    // The value kept for each identifier in the transfers map. It has no script base class, so it
    // is plain data and not an object of its own.
    struct TransferInfo
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/TransferInfo";
        covane::String* detail;
        float startTime;
    };

    // The runtime knows this generic type only by its full spelling, so the name must agree with
    // TransferInfo's own name, slash included.
    struct TransferMap : covane::DictionaryObject
    {
        static constexpr const char* kScriptTypeName =
            "System.Collections.Generic.Dictionary`2<System.String,PluginCallbackManager/TransferInfo>";
    };

    // The handler numbers do not follow the order of the events. This one serves ServiceFailed and
    // takes no arguments, so the message's text does not reach the listener.
    struct EventHandler1 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler1";
    };
    // Serves ServiceReady and takes one int32_t.
    struct EventHandler2 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler2";
    };
    // Serves TransferStopped with the identifier alone.
    struct EventHandler3 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler3";
    };
    // Serves TransferFailed with identifier, reason and an int32_t code, in that order.
    struct EventHandler4 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler4";
    };
    // Serves TransferProgress with identifier and detail.
    struct EventHandler5 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler5";
    };
    // Serves TransferStarted with the identifier alone.
    struct EventHandler6 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler6";
    };
    // Serves TransferFinished with the identifier alone. The file name in the message is not among
    // the arguments.
    struct EventHandler7 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PluginCallbackManager/EventHandler7";
    };

    covane::String* lastMessage;
    TransferMap* transfers;
    int32_t finishedCount;
    float finishedSeconds;
    // 64 bits wide, so the total can pass 2,147,483,647.
    int64_t finishedBytes;
    bool initialized;
    // PluginStatusScreen takes zero or less to mean that the service has not reported ready, and
    // then prepares again instead of starting transfers.
    int32_t readyCount;
    covane::String* fileSuffix1;
    covane::String* fileSuffix2;
    covane::String* fileSuffix3;
    int32_t presetValue;

    // Can be null. PluginFacade's logging and PluginStatusScreen's transfer state both raise a
    // null reference in that case.
    static PluginCallbackManager* Instance;
    // Class-level chains outlive the screens that subscribe. A handler left behind would still
    // point at its destroyed target.
    static EventHandler2* ServiceReady;
    static EventHandler1* ServiceFailed;
    static EventHandler7* TransferFinished;
    static EventHandler4* TransferFailed;
    static EventHandler3* TransferStopped;
    static EventHandler6* TransferStarted;
    static EventHandler5* TransferProgress;

    static PluginCallbackManager* get_Instance() { return Instance; }
    // Tests: no manager and no subscribers.
    static void ResetState();

    // Each add and remove pair must keep the same signature, because PluginStatusScreen picks one
    // of the two at run time. It also builds a new delegate for the removal, so a handler has to
    // be matched by target and method, not by pointer.
    static void add_ServiceReady(EventHandler2* handler);
    static void remove_ServiceReady(EventHandler2* handler);
    static void add_ServiceFailed(EventHandler1* handler);
    static void remove_ServiceFailed(EventHandler1* handler);
    static void add_TransferFinished(EventHandler7* handler);
    static void remove_TransferFinished(EventHandler7* handler);
    static void add_TransferFailed(EventHandler4* handler);
    static void remove_TransferFailed(EventHandler4* handler);
    static void add_TransferStopped(EventHandler3* handler);
    static void remove_TransferStopped(EventHandler3* handler);
    static void add_TransferStarted(EventHandler6* handler);
    static void remove_TransferStarted(EventHandler6* handler);
    static void add_TransferProgress(EventHandler5* handler);
    static void remove_TransferProgress(EventHandler5* handler);

    void Awake();
    void Log(covane::String* line);
    int32_t GetReadyCount() { return readyCount; }
    bool IsInitialized() { return initialized; }
    covane::String* GetPersistentDataPath();
    covane::String* GetDataFilePath(covane::String* name);
    covane::String* BuildFilePath1(covane::String* name);
    covane::String* BuildFilePath2(covane::String* name);
    covane::String* BuildFilePath3(covane::String* name);

    // The sender names these methods as text, so renaming one compiles but cuts off its message.
    void OnServiceReady(covane::String* message);
    void OnServiceFailed(covane::String* message);
    void OnTransferFinished(covane::String* message);
    // For example "a1|disk full|2" carries the identifier "a1", the reason "disk full" and the
    // code 2.
    void OnTransferFailed(covane::String* message);
    void OnTransferStopped(covane::String* message);
    void OnTransferStarted(covane::String* message);
    void OnTransferProgress(covane::String* message);

    void NoteTransferActivity(covane::String* identifier, covane::String* detail);
    void FinishTransfer(covane::String* identifier, covane::String* path, int32_t outcome);
};
