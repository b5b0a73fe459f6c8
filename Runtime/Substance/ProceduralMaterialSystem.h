#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Substance/substance.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceTypes.h"

class ProceduralMaterial;

// One entry of either queue. `snapshot` is owned by the message until its
// handler takes it.
struct SubstanceMessage
{
    int32_t type = 0;
    ProceduralMaterialData* snapshot = nullptr;
    int32_t material = 0;
    int32_t texture = 0;
    int32_t code = 0;
    // A result message that is the first of its generation's results.
    bool opensGeneration = false;
    SubstanceEngineHandle* engine = nullptr;
    SubstanceTextureResult result;
    std::string text;
};

// The procedural material system: links and generates procedural materials
// on the generation thread "SubstanceWorker" from snapshots and uploads the
// results on the main thread, at most 40 materials a frame.
//
// Thread safety: the worker inbox, integration and every material are the
// main thread's; the generation thread owns the worker batch, the link list
// and the snapshots it was handed; the main inbox is written under its lock.
class ProceduralMaterialSystem : public SubstanceSystem
{
public:
    enum QueueMode
    {
        kQueueGenerate = 0,
        kQueueRelease = 1,
    };
    static constexpr int kMaxIntegratedPerFrame = 40;
    static constexpr size_t kKeptQueueCapacity = 42;

    ProceduralMaterialSystem();
    // Waits while busy, then stops the generation thread.
    ~ProceduralMaterialSystem() override;

    void Update(bool skipAnimation) override;
    bool IsBusy() const override;
    // Runs Update until idle; `progress`, when given, ends at 1.0.
    void WaitWhileBusy(float* progress = nullptr);

    void QueueSubstance(ProceduralMaterial* material, bool generate);
    void QueueSubstance(ProceduralMaterial* material, QueueMode mode);
    // True when a link request for the material was already queued.
    bool QueueForLinking(ProceduralMaterial* material);
    void PostError(const char* text, int32_t material, int32_t code);
    void RegisterAnimated(ProceduralMaterial* material);
    void RemoveAnimated(ProceduralMaterial* material);
    void ForgetEngineHandleUser(ProceduralMaterial* material);
    // Stores a new value of one input (four scalars, then a texture instance
    // ID), constrained by its kind, range or items; main thread.
    static void SetInputValue(ProceduralMaterial& material, SubstanceInput* input, const float values[5]);

    // The kit's allocation callback; null, with a logged error, on failure.
    static void* OnMalloc(size_t bytes, size_t alignment);
    SubstanceEngineContext* GetEngineContext() const { return m_EngineContext; }

    // Generation thread (Part of linking and generation).
    void LinkPending();
    void GenerateSnapshot(ProceduralMaterialData* snapshot);
    // True when textures were produced (or read from the cache) or nothing is to be done.
    bool ComputeSnapshot(ProceduralMaterialData& snapshot);
    void PostToMain(SubstanceMessage message);
    void StoreGeneratedOutput(uint32_t linkedIdentifier, const SubstanceOutputResult& result);

    // The kit resources for a processor usage (0 all processors at 9, 1 all
    // but the first at 1, 2 the upper half at 1) and a budget.
    static SubstanceHardResources MakeResources(int processorUsage, int processorCount, uint32_t budget);
    // Budgets by index: 64, 128 and 256 MiB, 0 (none), then 1 byte.
    static uint32_t GetBudgetOfIndex(int32_t index);
    // Gives the linked data's engine its active or idle budget.
    void ApplyMemoryBudget(SubstanceLinkedData& linked, bool active, bool grow);
    // Makes `linked` the one generating with its active budget; the previous
    // one drops to its idle budget. Generation thread.
    void SelectLinkedData(SubstanceLinkedData* linked);
    void SetProcessorUsage(int usage) { m_ProcessorUsage = usage; }
    bool IsWorldPlayingForGeneration() const { return m_WorldPlaying.load(); }

    // Generation thread: fills `image` with the RGBA32 pixels of its texture
    // through the main thread, which serves the request in its next Update.
    void RequestImage(int32_t material, ProceduralInputImage& image);
    // Main thread, from Update: serves a pending image request.
    void ServeImageRequest();

    // Counts for tests and statistics.
    int32_t GetLiveSnapshotCount() const { return s_LiveSnapshots.load(); }
    static ProceduralMaterialData* NewSnapshot(const ProceduralMaterialData& source);
    static void DeleteSnapshot(ProceduralMaterialData* snapshot);

private:
    static uint32_t WorkerMain(void* userData);
    void PostToWorker(SubstanceMessage message);
    void ProcessMessages(std::vector<SubstanceMessage>& queue);
    void ProcessMessage(SubstanceMessage& message);
    void DrainQueue(std::vector<SubstanceMessage>& queue);
    void LockMainInbox();
    void UnlockMainInbox();
    void HandOverBatch();
    void UpdateAnimatedMaterials(bool skipAnimation);
    void IntegrateResults();
    ProceduralMaterialData* MakeSnapshot(ProceduralMaterial& material);
    bool WorkerInboxHolds(int32_t type, int32_t owner) const;
    bool WorkerInboxHoldsRelease(const SubstanceLinkedData* linked) const;
    void TakeBackSnapshot(ProceduralMaterialData* snapshot);

    struct PendingResult
    {
        int32_t texture;
        SubstanceTextureResult result;
    };
    // A material's results awaiting upload; two generations may finish
    // before one integration, and each counts against the pending ones.
    struct PendingMaterialResults
    {
        std::vector<PendingResult> results;
        int32_t generations = 0;
    };

    SubstanceEngineContext* m_EngineContext = nullptr;
    Thread m_Worker;
    Semaphore m_WorkSemaphore;
    Semaphore m_MainSemaphore;
    std::atomic<int32_t> m_MessagesInFlight{0};
    std::atomic<int32_t> m_HandOver{0};
    std::atomic<int32_t> m_MainLock{0};
    std::atomic<int32_t> m_LockWaiter{0};
    std::atomic<int32_t> m_LinkRequests{0};
    std::atomic<int32_t> m_PendingResultCount{0};
    std::atomic<int32_t> m_PendingFences{0};
    std::atomic<int32_t> m_GenerationEnabled{0};
    std::atomic<bool> m_Stopping{false};
    // The main thread's IsWorldPlaying, for the generation thread.
    std::atomic<bool> m_WorldPlaying{false};
    std::vector<SubstanceMessage> m_WorkerInbox;
    std::vector<SubstanceMessage> m_WorkerBatch;
    std::vector<SubstanceMessage> m_MainInbox;
    // Generation thread.
    std::vector<ProceduralMaterialData*> m_LinkList;
    ProceduralMaterialData* m_CurrentSnapshot = nullptr;
    std::map<uint32_t, ProceduralOutputDesc> m_OutputsInGeneration;
    std::map<int32_t, SubstanceTextureResult> m_GeneratedTextures;
    // Main thread.
    std::map<int32_t, PendingMaterialResults> m_PendingResults;
    std::vector<int32_t> m_Animated;
    std::map<SubstanceEngineHandle*, std::set<int32_t>> m_MaterialsByHandle;
    bool m_Waiting = false;
    int m_ProcessorUsage = 0;
    // The one image request slot: 1 posted, 2 being served, 0 free or served.
    std::atomic<int32_t> m_ImageRequestFlag{0};
    int32_t m_ImageRequestMaterial = 0;
    ProceduralInputImage* m_ImageRequestDestination = nullptr;
    // Retained while current; generation thread.
    SubstanceLinkedData* m_CurrentLinkedData = nullptr;

    static std::atomic<int32_t> s_LiveSnapshots;
};

// The system, made on first use (main thread) and installed with
// SetSubstanceSystem.
ProceduralMaterialSystem& GetSubstanceSystemForLoad();
// The system when one was made; null otherwise.
ProceduralMaterialSystem* FindProceduralMaterialSystem();
// Stops and frees the system (module clean-up; tests).
void DestroyProceduralMaterialSystem();

// Reports a refused call on a frozen material; the script side raises it as
// an InvalidOperationException.
void ReportFrozenProceduralMaterial(const char* message);
