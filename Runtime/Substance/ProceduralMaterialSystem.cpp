/*
 * Runs procedural texture generation on a dedicated thread and keeps it in step with the main
 * thread. Both sides exchange typed messages: PostToWorker fills an inbox that HandOverBatch
 * passes over in batches, while PostToMain fills a locked inbox that Update empties. Messages
 * carry snapshots, copies of a material's data, so the generation thread works on its own copy;
 * results come back as pixel buffers that IntegrateResults uploads a few materials at a time.
 * Update drives the main side and has to keep running, because hand-over, image requests and
 * uploads all happen inside it. Atomic counters of messages, results and fences tell WaitWhileBusy
 * when everything has settled.
 */
#include "Runtime/Substance/ProceduralMaterialSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Substance/ProceduralMaterial.h"

// Atomic because a snapshot can be made on one thread and deleted on the other. NewSnapshot and
// DeleteSnapshot must stay paired for the count to return to zero.
std::atomic<int32_t> ProceduralMaterialSystem::s_LiveSnapshots{0};

namespace
{
ProceduralMaterialSystem* s_System = nullptr;

// Looks an object up by instance ID at the moment of use. Materials and textures can be destroyed
// while their messages are in flight, so holders keep IDs rather than pointers, and a vanished
// object or one of another class gives null.
template<class T>
T* FindAlive(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// The engine calls this as a plain function, so the system is reached through s_System rather than
// through a parameter.
void OnOutputCompleted(SubstanceEngineHandle*, uint32_t identifier, const SubstanceOutputResult* result, void*)
{
    if (s_System != nullptr && result != nullptr)
        s_System->StoreGeneratedOutput(identifier, *result);
}
} // namespace

// Creates the system on first use, so callers always get an instance. FindProceduralMaterialSystem
// is the variant that returns null instead of creating one.
ProceduralMaterialSystem& GetSubstanceSystemForLoad()
{
    if (s_System == nullptr)
    {
        s_System = KEMRA_NEW(ProceduralMaterialSystem, kMemSubstance)();
        SetSubstanceSystem(s_System);
    }
    return *s_System;
}

ProceduralMaterialSystem* FindProceduralMaterialSystem()
{
    return s_System;
}

void DestroyProceduralMaterialSystem()
{
    if (s_System == nullptr)
        return;
    SetSubstanceSystem(nullptr);
    // s_System is cleared only after the delete: the destructor first waits for outstanding work,
    // and outputs completed during that wait still find the system through s_System.
    KEMRA_DELETE(s_System, kMemSubstance);
    s_System = nullptr;
}

void ReportFrozenProceduralMaterial(const char* message)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError);
}

ProceduralMaterialSystem::ProceduralMaterialSystem()
{
    const SubstanceEngineCallbacks callbacks = {&OnOutputCompleted, &ProceduralMaterialSystem::OnMalloc};
    if (substanceContextInit(&m_EngineContext, &callbacks) != 0)
        LogString("Failed to initialize substance engine", 0, __FILE__, __LINE__, kLogModeError);
    // The disk cache is made here, on the main thread, before the generation thread reads it.
    GetCachingManager();
    m_Worker.SetName("SubstanceWorker");
    m_Worker.Run(&ProceduralMaterialSystem::WorkerMain, this);
    // Generation is enabled once, by the system's first message.
    SubstanceMessage enable;
    enable.type = 5;
    // The message stays in the inbox until an Update hands it over, so the generation thread does
    // nothing before then.
    PostToWorker(enable);
}

// The order matters. Outstanding work is drained while the thread still runs, then the thread is
// joined, and only then are the containers walked without locks. Snapshots left in the link list
// and pixel buffers not yet uploaded are owned here and freed here.
ProceduralMaterialSystem::~ProceduralMaterialSystem()
{
    WaitWhileBusy();
    // Set before the signal, because WorkerMain reads the flag right after waking and would
    // otherwise treat the wake-up as a batch.
    m_Stopping.store(true);
    m_WorkSemaphore.Signal();
    m_Worker.WaitForExit(true);
    for (ProceduralMaterialData* snapshot : m_LinkList)
        DeleteSnapshot(snapshot);
    for (auto& entry : m_PendingResults)
        for (PendingResult& pending : entry.second.results)
            FreeWithLabel(pending.result.pixels, kMemSubstance);
    if (m_CurrentLinkedData != nullptr)
        m_CurrentLinkedData->Release(kMemSubstance);
    if (m_EngineContext != nullptr)
        substanceContextRelease(m_EngineContext);
}

// Fills all 32 processor slots with 9 or 1 according to the usage mode. Mode 1 gives 9 to slot 0
// only; mode 2 gives it to the first half of the processors, and other modes to every slot. With
// mode 2 and 8 processors, slots 0 to 3 get 9 and slots 4 to 31 get 1.
SubstanceHardResources ProceduralMaterialSystem::MakeResources(int processorUsage, int processorCount, uint32_t budget)
{
    SubstanceHardResources resources = {};
    // hardware_concurrency may return 0 when the count is unknown; the outer max then still leaves
    // one slot in the first half.
    const int half = std::max(processorCount < 1 ? 0 : processorCount / 2, 1);
    for (int i = 0; i < 32; ++i)
        resources.processorUsage[i] = (processorUsage == 1 && i > 0) || (processorUsage == 2 && i >= half) ? 1 : 9;
    resources.memoryBudget = budget;
    return resources;
}

// Indices 0 to 2 give 64, 128 and 256 MiB. An index outside 0 to 3 gives 1, which
// ApplyMemoryBudget tests for when the data is active.
uint32_t ProceduralMaterialSystem::GetBudgetOfIndex(int32_t index)
{
    switch (index)
    {
    case 0: return 67108864u;
    case 1: return 134217728u;
    case 2: return 268435456u;
    case 3: return 0u;
    default: return 1u;
    }
}

// Sends the budget for the active or idle state to the engine. With grow set, the active index
// moves up one step first, so index 0 goes from 64 to 128 MiB, and the compute call at the end is
// left out.
void ProceduralMaterialSystem::ApplyMemoryBudget(SubstanceLinkedData& linked, bool active, bool grow)
{
    if (grow)
        ++linked.activeBudgetIndex;
    // An active index that has grown from 3 to 4 yields 1 here and is replaced by the 64 MiB of
    // index 0. An idle index keeps the 1.
    uint32_t budget = GetBudgetOfIndex(active ? linked.activeBudgetIndex : linked.idleBudgetIndex);
    if (active && budget == 1u)
        budget = GetBudgetOfIndex(0);
    const SubstanceHardResources resources =
        MakeResources(m_ProcessorUsage, int(std::thread::hardware_concurrency()), budget);
    if (linked.engine == nullptr)
        return;
    if (substanceHandleSetResources(linked.engine, 0, &resources, nullptr, 0) != 0)
        LogString("Failed to set substance memory budget", 0, __FILE__, __LINE__, kLogModeError);
    if (!grow && substanceHandleCompute(linked.engine, 0) != 0)
        LogString("Failed to update substance memory budget", 0, __FILE__, __LINE__, kLogModeError);
}

// Makes one linked data current, with the active budget, and puts the previous one back on its
// idle budget. Passing null only retires the previous one. The system holds one reference on
// whatever is current.
void ProceduralMaterialSystem::SelectLinkedData(SubstanceLinkedData* linked)
{
    SubstanceLinkedData* previous = m_CurrentLinkedData;
    m_CurrentLinkedData = nullptr;
    // Two linked data can share an engine handle. The idle budget is skipped then, since the
    // handle is about to receive the active one.
    if (previous != nullptr && (linked == nullptr || previous->engine != linked->engine))
        ApplyMemoryBudget(*previous, false, false);
    if (linked != nullptr)
    {
        ApplyMemoryBudget(*linked, true, false);
        // The new reference is taken before the old one is released. When the same object is
        // selected again, its count therefore cannot reach zero in between.
        linked->AddRef();
    }
    m_CurrentLinkedData = linked;
    if (previous != nullptr)
        previous->Release(kMemSubstance);
}

// Sleeps until a batch or the stop request is signalled. The batch vector belongs to this thread
// from the signal until m_HandOver returns to 0.
uint32_t ProceduralMaterialSystem::WorkerMain(void* userData)
{
    ProceduralMaterialSystem& system = *static_cast<ProceduralMaterialSystem*>(userData);
    for (;;)
    {
        system.m_WorkSemaphore.WaitForSignal();
        if (system.m_Stopping.load())
            return 0;
        system.ProcessMessages(system.m_WorkerBatch);
        // Cleared last, after the batch has been emptied: from this point HandOverBatch may swap
        // the vector on the main thread.
        system.m_HandOver.store(0);
    }
}

// Allocation callback for the engine. It raises the alignment to at least 16 bytes and reports
// failure by logging and returning null instead of aborting.
void* ProceduralMaterialSystem::OnMalloc(size_t bytes, size_t alignment)
{
    void* memory = AllocateWithLabel(bytes, std::max<size_t>(alignment, 16), kMemSubstance,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        LogString(FormatString("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(bytes)).c_str(), 0,
            __FILE__, __LINE__, kLogModeError);
    return memory;
}

ProceduralMaterialData* ProceduralMaterialSystem::NewSnapshot(const ProceduralMaterialData& source)
{
    s_LiveSnapshots.fetch_add(1);
    return KEMRA_NEW(ProceduralMaterialData, kMemSubstance)(source);
}

void ProceduralMaterialSystem::DeleteSnapshot(ProceduralMaterialData* snapshot)
{
    if (snapshot == nullptr)
        return;
    KEMRA_DELETE(snapshot, kMemSubstance);
    s_LiveSnapshots.fetch_sub(1);
}

bool ProceduralMaterialSystem::IsBusy() const
{
    // A piece of work moves from one counter to the next, and each stage raises its own counter
    // before the previous one is lowered. A type 12 message, for instance, adds to the pending
    // results before ProcessMessages takes it off the messages in flight.
    return m_MessagesInFlight.load() > 0 || m_PendingResultCount.load() > 0 || m_PendingFences.load() > 0;
}

// Takes no lock, because the generation thread reads only the swapped-out batch and not this
// inbox. It must therefore be called on the thread that runs Update.
void ProceduralMaterialSystem::PostToWorker(SubstanceMessage message)
{
    m_WorldPlaying.store(IsWorldPlaying());
    m_MessagesInFlight.fetch_add(1);
    m_WorkerInbox.push_back(std::move(message));
}

void ProceduralMaterialSystem::LockMainInbox()
{
    // compare_exchange_strong overwrites expected with the value it found, so expected has to be
    // set back to 0 before each new attempt.
    int32_t expected = 0;
    while (!m_MainLock.compare_exchange_strong(expected, 1))
    {
        m_LockWaiter.store(1);
        // The holder signals after it released; a second look avoids
        // sleeping through a release that came before the flag was seen.
        expected = 0;
        // Succeeding here leaves the waiter flag set, so the next unlock may signal with nobody
        // asleep. That surplus signal costs one extra pass, since the waiting loops test their
        // condition again after waking.
        if (m_MainLock.compare_exchange_strong(expected, 1))
            return;
        m_MainSemaphore.WaitForSignal();
        expected = 0;
    }
}

void ProceduralMaterialSystem::UnlockMainInbox()
{
    // The lock is released before the waiter flag is read, so a woken thread finds it free. The
    // exchange clears the flag, which gives one signal for each time it was found set.
    m_MainLock.store(0);
    int32_t waiting = 1;
    if (m_LockWaiter.compare_exchange_strong(waiting, 0))
        m_MainSemaphore.Signal();
}

void ProceduralMaterialSystem::PostToMain(SubstanceMessage message)
{
    LockMainInbox();
    m_MessagesInFlight.fetch_add(1);
    m_MainInbox.push_back(std::move(message));
    UnlockMainInbox();
}

// Sends an error to the main thread as a type 2 message, where the material's name can be looked
// up for the log.
void ProceduralMaterialSystem::PostError(const char* text, int32_t material, int32_t code)
{
    SubstanceMessage message;
    message.type = 2;
    message.text = text;
    message.material = material;
    message.code = code;
    PostToMain(std::move(message));
}

// Empties the queue but keeps its storage for the next batch, unless a burst pushed it beyond
// kKeptQueueCapacity, in which case the memory is given back.
void ProceduralMaterialSystem::DrainQueue(std::vector<SubstanceMessage>& queue)
{
    const size_t drained = queue.size();
    queue.clear();
    if (drained > kKeptQueueCapacity)
        queue.shrink_to_fit();
}

void ProceduralMaterialSystem::ProcessMessages(std::vector<SubstanceMessage>& queue)
{
    // Handlers may post to the other queue, never to the one being drained.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        ProcessMessage(queue[i]);
        // Lowered after the handler has run. Anything the handler posted is already counted by
        // then, so IsBusy does not see a false idle moment in a chain of messages.
        m_MessagesInFlight.fetch_sub(1);
    }
    DrainQueue(queue);
}

// Consumes the snapshot: its data is applied to the owner if that still exists, and it is deleted
// either way. The owner is also recorded as a user of its engine handle, which
// ForgetEngineHandleUser undoes.
void ProceduralMaterialSystem::TakeBackSnapshot(ProceduralMaterialData* snapshot)
{
    if (ProceduralMaterial* material = FindAlive<ProceduralMaterial>(snapshot->m_OwnerID))
    {
        material->ApplySnapshot(*snapshot);
        if (SubstanceEngineHandle* engine = material->GetEngineHandle())
            m_MaterialsByHandle[engine].insert(material->GetInstanceID());
    }
    DeleteSnapshot(snapshot);
}

void ProceduralMaterialSystem::ProcessMessage(SubstanceMessage& message)
{
    // Both threads dispatch through this switch, but a type belongs to one side. Types 7 and 9
    // queue work through the unlocked worker inbox and type 12 fills the map that IntegrateResults
    // walks, so these must run on the main thread. Types 1, 3, 5, 6, 8 and 13 are posted to the
    // generation thread.
    switch (message.type)
    {
    case 1:
        if (message.snapshot->m_LinkedData != nullptr)
            ApplyMemoryBudget(*message.snapshot->m_LinkedData, false, false);
        DeleteSnapshot(message.snapshot);
        break;
    case 2:
    {
        Object* material = Object::IDToPointer(message.material);
        LogString(FormatString("%s Material(%s) Error Code (%u)", message.text.c_str(),
                      material != nullptr ? material->GetName() : "INVALID", unsigned(message.code))
                      .c_str(),
            0, __FILE__, __LINE__, kLogModeError, material != nullptr ? message.material : 0);
        break;
    }
    case 3: LinkPending(); break;
    case 5: m_GenerationEnabled.store(1); break;
    case 6: GenerateSnapshot(message.snapshot); break;
    case 7:
        if (ProceduralMaterial* material = FindAlive<ProceduralMaterial>(message.material))
            QueueSubstance(material, kQueueRelease);
        break;
    // The list takes over ownership of the snapshot, so it is not deleted here.
    case 8: m_LinkList.push_back(message.snapshot); break;
    case 9:
    {
        // Copied first, because TakeBackSnapshot deletes the snapshot that holds the ID.
        const int32_t owner = message.snapshot->m_OwnerID;
        TakeBackSnapshot(message.snapshot);
        if (ProceduralMaterial* material = FindAlive<ProceduralMaterial>(owner))
            QueueSubstance(material, kQueueGenerate);
        break;
    }
    case 10: substanceHandleRelease(message.engine); break;
    case 11: TakeBackSnapshot(message.snapshot); break;
    case 12:
    {
        // Results are grouped by material. Only a result marked opensGeneration adds to the
        // generation count, so three outputs of which one carries the mark count as one generation
        // when the material is settled later.
        PendingMaterialResults& pending = m_PendingResults[message.material];
        pending.results.push_back({message.texture, message.result});
        pending.generations += message.opensGeneration ? 1 : 0;
        m_PendingResultCount.fetch_add(1);
        break;
    }
    case 13: m_PendingFences.fetch_sub(1); break; // this device's fences are passed when asked for
    case 14:
        if (ProceduralMaterial* material = FindAlive<ProceduralMaterial>(message.material))
            material->AddPendingGenerations(-1);
        break;
    default: break;
    }
}

// Passes the whole inbox over by swapping vectors, provided the previous batch is finished. If it
// is not, messages keep collecting and go out together on a later call. The swap hands back the
// emptied batch vector, whose storage is reused.
void ProceduralMaterialSystem::HandOverBatch()
{
    int32_t free = 0;
    if (m_WorkerInbox.empty() || !m_HandOver.compare_exchange_strong(free, 1))
        return;
    m_WorkerBatch.swap(m_WorkerInbox);
    m_WorkSemaphore.Signal();
}

void ProceduralMaterialSystem::Update(bool skipAnimation)
{
    m_WorldPlaying.store(IsWorldPlaying());
    // Any number of link requests since the last call collapse into one type 3 message. It is
    // queued behind the type 8 snapshots that raised the count, so those are in the link list
    // before linking runs.
    if (m_LinkRequests.exchange(0) > 0)
    {
        SubstanceMessage link;
        link.type = 3;
        PostToWorker(link);
    }
    int32_t free = 0;
    // Only tries the lock: if the other thread holds it, the messages wait for the next Update and
    // the main thread does not block.
    if (m_MainLock.compare_exchange_strong(free, 1))
    {
        std::vector<SubstanceMessage> taken;
        taken.swap(m_MainInbox);
        UnlockMainInbox();
        // Handled outside the lock: handlers queue new work for the worker.
        ProcessMessages(taken);
    }
    HandOverBatch();
    ServeImageRequest();
    UpdateAnimatedMaterials(skipAnimation);
    IntegrateResults();
}

// Asks the main thread for a texture's pixels and blocks until they are there, so the image
// reference stays valid throughout. The flag goes from 0 to 1 when posted, to 2 while being served
// and back to 0. Calling this on the thread that runs Update would wait forever.
void ProceduralMaterialSystem::RequestImage(int32_t material, ProceduralInputImage& image)
{
    m_ImageRequestMaterial = material;
    m_ImageRequestDestination = &image;
    // Set last, since ServeImageRequest reads the two fields above as soon as it sees the flag.
    m_ImageRequestFlag.store(1);
    // The semaphore also wakes lock waiters (this thread too): look again.
    while (m_ImageRequestFlag.load() != 0)
        m_MainSemaphore.WaitForSignal();
}

namespace
{
// What an image input reads when its texture cannot give pixels: opaque red.
void FillMissingImage(ProceduralInputImage& image)
{
    image.pixels.assign(4, 0);
    image.pixels[0] = image.pixels[3] = 255;
    image.desc.width = image.desc.height = 1;
}

// Copies the texture into tightly packed RGBA rows in flipped row order. On failure it returns
// false before touching the destination, which the caller then fills with the substitute pixel.
bool ExtractInputPixels(Texture2D& texture, ProceduralInputImage& destination)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // The descriptor stores sizes in 16 bits, so a side longer than 65535 would be cut short
    // there.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    ImageData image(width, height, kTexFormatRGBA32);
    if (!texture.ExtractImage(&image, 2, true, 0))
        return false;
    image.FlipRows();
    destination.pixels.resize(size_t(width) * height * 4);
    // Copied row by row so that any padding between the image's rows is dropped. At width 3, rows
    // start at bytes 0, 12 and 24.
    for (int y = 0; y < height; ++y)
        std::memcpy(&destination.pixels[size_t(y) * width * 4], image.GetRowPtr(y), size_t(width) * 4);
    destination.desc.width = uint16_t(width);
    destination.desc.height = uint16_t(height);
    return true;
}
} // namespace

void ProceduralMaterialSystem::ServeImageRequest()
{
    int32_t posted = 1;
    if (!m_ImageRequestFlag.compare_exchange_strong(posted, 2))
        return;
    ProceduralInputImage& destination = *m_ImageRequestDestination;
    Texture2D* texture = FindAlive<Texture2D>(destination.texture);
    if (texture == nullptr || !ExtractInputPixels(*texture, destination))
    {
        // A texture that no longer exists is replaced without a message; an error is logged only
        // for one that exists but cannot deliver its pixels.
        if (texture != nullptr)
        {
            Object* material = Object::IDToPointer(m_ImageRequestMaterial);
            const char* name = material != nullptr ? material->GetName() : "";
            LogString(FormatString(texture->GetRawImageDataSize() == 0
                                       ? "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport"
                                       : "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, "
                                         "you should switch it to RAW, then reimport the material",
                          name)
                          .c_str(),
                0, __FILE__, __LINE__, kLogModeError, destination.texture);
        }
        FillMissingImage(destination);
    }
    // The pointer is taken only now, because the resize or assign above may have moved the pixel
    // storage.
    destination.desc.buffer = destination.pixels.data();
    destination.desc.pixelFormat = Substance_PF_RGBA;
    destination.desc.mipmapCount = 1;
    // The waiting thread may read the image the moment this becomes 0, so the descriptor has to be
    // complete first.
    m_ImageRequestFlag.store(0);
    m_MainSemaphore.Signal();
}

void ProceduralMaterialSystem::UpdateAnimatedMaterials(bool skipAnimation)
{
    // Skipped during WaitWhileBusy, which calls Update repeatedly and should not advance
    // animations while it drains work.
    if (m_Waiting || skipAnimation || !IsWorldPlaying() || m_Animated.empty())
        return;
    const float time = float(GetTimeManager().GetCurTime());
    for (size_t i = 0; i < m_Animated.size();)
    {
        ProceduralMaterial* material = FindAlive<ProceduralMaterial>(m_Animated[i]);
        if (material == nullptr)
        {
            // The index stays where it is, because the next entry has moved into this position.
            m_Animated.erase(m_Animated.begin() + i);
            continue;
        }
        material->UpdateAnimation(time);
        ++i;
    }
}

// Uploads finished results, up to kMaxIntegratedPerFrame materials per call. The limit counts
// materials, not textures, so all the queued outputs of one material appear together.
void ProceduralMaterialSystem::IntegrateResults()
{
    int handled = 0;
    for (auto it = m_PendingResults.begin(); it != m_PendingResults.end() && handled < kMaxIntegratedPerFrame;
         ++handled)
    {
        ProceduralMaterial* material = FindAlive<ProceduralMaterial>(it->first);
        for (PendingResult& pending : it->second.results)
        {
            ProceduralTexture* texture = material != nullptr ? FindAlive<ProceduralTexture>(pending.texture) : nullptr;
            if (texture != nullptr)
                texture->UploadResult(pending.result);
            // Freed whether or not the upload took place, since the material or texture may have
            // been destroyed in the meantime.
            FreeWithLabel(pending.result.pixels, kMemSubstance);
            m_PendingResultCount.fetch_sub(1);
        }
        if (material != nullptr)
        {
            ProceduralMaterialData& data = material->GetData();
            if ((data.m_Flags & kProceduralLinkedThisBatch) != 0)
                data.m_Flags &= ~kProceduralLinkedThisBatch;
            material->AddPendingGenerations(-it->second.generations);
        }
        it = m_PendingResults.erase(it);
    }
    if (handled > 0 && m_PendingResultCount.load() == 0)
    {
        // Once the last result is uploaded, a fence makes one trip through the generation thread.
        // The counter is raised before posting, so IsBusy stays true until the type 13 message is
        // handled.
        m_PendingFences.fetch_add(1);
        SubstanceMessage fence;
        fence.type = 13;
        PostToWorker(fence);
    }
}

// Blocks until no message, result or fence is outstanding. On the main thread it has to run Update
// itself, as nothing else would hand over batches or serve image requests; another thread just
// sleeps between checks. The optional progress value is written once, at the end.
void ProceduralMaterialSystem::WaitWhileBusy(float* progress)
{
    m_Waiting = true;
    while (IsBusy())
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        // The generation thread's next post or batch end wakes the loop soon;
        // a short pause keeps it from spinning.
        if (IsBusy())
            Thread::Sleep(0.001);
    }
    if (progress != nullptr)
        *progress = 1.0f;
    m_Waiting = false;
}

// Copies the material's data for a message, which then owns the copy. Whether each output texture
// has data is looked up now and stored as a flag in the copy.
ProceduralMaterialData* ProceduralMaterialSystem::MakeSnapshot(ProceduralMaterial& material)
{
    ProceduralMaterialData* snapshot = NewSnapshot(material.GetData());
    for (ProceduralOutputDesc& output : snapshot->m_Outputs)
    {
        ProceduralTexture* texture = FindAlive<ProceduralTexture>(output.texture);
        output.hasDeviceData = texture != nullptr && texture->GetDataWidth() != 0;
    }
    return snapshot;
}

// Sees only messages not yet handed over. Work already in the current batch is not found, so a
// repeated request is queued again in that case.
bool ProceduralMaterialSystem::WorkerInboxHolds(int32_t type, int32_t owner) const
{
    for (const SubstanceMessage& message : m_WorkerInbox)
        if (message.type == type && message.snapshot != nullptr && message.snapshot->m_OwnerID == owner)
            return true;
    return false;
}

bool ProceduralMaterialSystem::WorkerInboxHoldsRelease(const SubstanceLinkedData* linked) const
{
    // Compared by linked data rather than by owner, so materials sharing the same linked data
    // queue a single release between them.
    for (const SubstanceMessage& message : m_WorkerInbox)
        if (message.type == 1 && message.snapshot != nullptr && message.snapshot->m_LinkedData == linked)
            return true;
    return false;
}

void ProceduralMaterialSystem::QueueSubstance(ProceduralMaterial* material, bool generate)
{
    QueueSubstance(material, generate ? kQueueGenerate : kQueueRelease);
}

// Posts a generate or release message when the material has an engine handle, and otherwise queues
// it for linking first. Broken or frozen materials, and baked ones while the world is playing, are
// ignored.
void ProceduralMaterialSystem::QueueSubstance(ProceduralMaterial* material, QueueMode mode)
{
    ProceduralMaterialData& data = material->GetData();
    if ((data.m_Flags & kProceduralBroken) || (IsWorldPlaying() && data.m_LoadingBehavior == kProceduralBaked))
        return;
    if (material->CheckIfFrozen("QueueSubstance"))
        return;
    if (material->GetEngineHandle() != nullptr)
    {
        SubstanceMessage message;
        message.type = mode == kQueueRelease ? 1 : 6;
        if (mode == kQueueRelease && WorkerInboxHoldsRelease(data.m_LinkedData))
            return;
        if (mode == kQueueGenerate && WorkerInboxHolds(6, material->GetInstanceID()))
        {
            // The queued message will answer this request too, so one is taken off the pending
            // count. If a caller counts two requests before a hand-over, the count goes to 2, then
            // back to 1, matching the single message.
            material->AddPendingGenerations(-1);
            return;
        }
        message.snapshot = MakeSnapshot(*material);
        PostToWorker(std::move(message));
        return;
    }
    // Has to be set before QueueForLinking, which copies the flags into the snapshot it posts.
    if (IsWorldPlaying() &&
        (data.m_LoadingBehavior == kProceduralDoNothing || data.m_LoadingBehavior == kProceduralCacheOnRequest))
        data.m_Flags |= kProceduralGenerateExplicitly;
    if (QueueForLinking(material))
        material->AddPendingGenerations(-1);
}

// Returns true only when a link message for this material is already waiting, which tells the
// caller that its request merges with that one. False covers both a newly posted message and a
// material that is broken or already linked.
bool ProceduralMaterialSystem::QueueForLinking(ProceduralMaterial* material)
{
    const ProceduralMaterialData& data = material->GetData();
    if ((data.m_Flags & kProceduralBroken) || data.m_LinkedData != nullptr)
        return false;
    if (WorkerInboxHolds(8, material->GetInstanceID()))
        return true;
    SubstanceMessage message;
    message.type = 8;
    message.snapshot = MakeSnapshot(*material);
    PostToWorker(std::move(message));
    m_LinkRequests.fetch_add(1);
    return false;
}

// Adds the material once, however often it is called, and ignores materials without the animated
// flag.
void ProceduralMaterialSystem::RegisterAnimated(ProceduralMaterial* material)
{
    if ((material->GetData().m_Flags & kProceduralAnimated) == 0)
        return;
    if (std::find(m_Animated.begin(), m_Animated.end(), material->GetInstanceID()) == m_Animated.end())
        m_Animated.push_back(material->GetInstanceID());
}

void ProceduralMaterialSystem::RemoveAnimated(ProceduralMaterial* material)
{
    auto found = std::find(m_Animated.begin(), m_Animated.end(), material->GetInstanceID());
    if (found != m_Animated.end())
        m_Animated.erase(found);
}

// The entry is found through the engine handle, so this must be called while the material still
// has it. The last user to leave removes the entry as well.
void ProceduralMaterialSystem::ForgetEngineHandleUser(ProceduralMaterial* material)
{
    auto found = m_MaterialsByHandle.find(material->GetEngineHandle());
    if (found != m_MaterialsByHandle.end())
    {
        found->second.erase(material->GetInstanceID());
        if (found->second.empty())
            m_MaterialsByHandle.erase(found);
    }
}

namespace
{
// Step 2 of setting a value: an enumeration keeps only its items' values.
void ConstrainEnumeration(SubstanceInput& input, float values[5])
{
    const int32_t wanted = TruncateSubstanceInteger(values[0]);
    for (const SubstanceEnumItem& item : input.enumValues)
        if (item.value == wanted)
            return;
    values[0] = float(input.enumValues.front().value);
}

// Step 3: integer kinds round (and, clamped, keep to their truncated range);
// other kinds keep to their range only when clamped. A range whose minimum
// lies above its maximum gives the minimum, as integers do.
void ConstrainValue(const SubstanceInput& input, float values[5])
{
    const int components = SubstanceInputComponentCount(input.internalType);
    const bool integer = SubstanceInputIsInteger(input.internalType);
    const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
    for (int i = 0; i < components; ++i)
    {
        if (integer)
        {
            // Rounding comes before clamping. With a range of 0.5 to 4.9 the integer limits are 0
            // and 4, so a given 4.6 rounds to 5 and is then held to 4.
            int32_t v = RoundSubstanceInteger(values[i]);
            if (clamp)
            {
                const int32_t low = TruncateSubstanceInteger(input.minimum);
                const int32_t high = TruncateSubstanceInteger(input.maximum);
                v = v < low ? low : std::min(v, high);
            }
            values[i] = float(v);
        }
        else if (clamp)
            values[i] = values[i] < input.minimum ? input.minimum : std::min(values[i], input.maximum);
    }
}
} // namespace

// Constrains the given value by the input's type, stores it, and records what has to be
// regenerated. It only updates state and queues no generation, except that changing a constant
// size or seed starts a new link.
void ProceduralMaterialSystem::SetInputValue(ProceduralMaterial& material, SubstanceInput* input, const float given[5])
{
    ProceduralMaterialData& data = material.GetData();
    if ((data.m_Flags & kProceduralBroken) || input == nullptr)
        return;
    float values[5] = {given[0], given[1], given[2], given[3], given[4]};
    bool changed = true;
    if (input->type == 7 && !input->enumValues.empty())
        ConstrainEnumeration(*input, values);
    else
        ConstrainValue(*input, values);
    // A texture input carries its instance ID in the fifth slot. It is not compared with the old
    // texture, so every assignment counts as a change.
    if (input->type == 8)
        input->value.texture = PPtr<Texture2D>::FromInstanceID(int32_t(values[4]));
    else
    {
        const int components = SubstanceInputComponentCount(input->internalType);
        // Compared after constraining and before the copy. If an input limited to 4 already holds
        // 4, setting it to 7 changes nothing and leaves the flags alone.
        changed = !std::equal(values, values + components, input->value.scalar);
        std::copy(values, values + components, input->value.scalar);
    }
    if (changed)
    {
        input->flags |= kSubstanceInputChanged;
        // For the two caching behaviours, a change marks all inputs as dirty, not just this one.
        if (data.m_LoadingBehavior == kProceduralCacheOnLoad || data.m_LoadingBehavior == kProceduralCacheOnRequest)
        {
            data.MarkAllInputsDirty();
            data.m_Flags |= kProceduralInputsChanged | kProceduralFirstGeneration;
        }
    }
    // Size and seed were treated as constant until now. Setting either one, even to its current
    // value, clears the flag, so this path is taken once, and the material has to be linked again.
    if ((data.m_Flags & kProceduralConstSizeAndSeed) && (input->name == "$outputsize" || input->name == "$randomseed"))
    {
        data.m_Flags &= ~kProceduralConstSizeAndSeed;
        // Must come before QueueForLinking, which turns away a material that still holds linked
        // data.
        material.Unlink();
        material.TakePackageData();
        // The generation that follows the link is answered like a request,
        // so it counts as one, as a clone's first link does.
        if (data.m_LoadingBehavior != kProceduralDoNothing && data.m_LoadingBehavior != kProceduralCacheOnRequest)
            if (!GetSubstanceSystemForLoad().QueueForLinking(&material))
                material.AddPendingGenerations(1);
    }
}
