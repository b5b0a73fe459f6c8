/*
 * Recycles temporary render textures so that repeated requests with the same settings need no new
 * texture. GetTexture resolves the request, looks for a match in the free list and creates a
 * texture only when there is none; either way the texture's instance ID goes into the sorted
 * in-use array. Release moves that ID to the tail of the free list, stamped with the current
 * frame, and GarbageCollect advances the frame and destroys entries that stayed idle too long.
 * Both collections hold IDs rather than pointers, so a texture destroyed elsewhere simply stops
 * resolving.
 */
#include "Runtime/Graphics/RenderTexturePool.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
TemporaryRenderTexturePool* s_Pool = nullptr;

constexpr int kTempBufferHideFlags = 61;
constexpr size_t kEntryBubbleBytes = 32768;

// Shared by every pool and made on first use; its bubbles stay for the process.
MemoryPool& GetEntryPool()
{
    static MemoryPool* s_Entries = new MemoryPool(sizeof(TemporaryRenderTexturePool::Entry), kEntryBubbleBytes,
        kMemPoolAlloc, 16, "mempoolalloc");
    return *s_Entries;
}

bool IsPowerOfTwo(int value)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95
    // is 64. Zero would pass that mask, hence the sign test first.
    return value > 0 && (value & (value - 1)) == 0;
}

// Pool textures are never persistent: the instance-ID map alone answers, with
// no load attempt, and the pool only ever enters render textures.
RenderTexture* FindTexture(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == RenderTexture::kClassID ? static_cast<RenderTexture*>(object)
                                                                                  : nullptr;
}

void DestroyTexture(int32_t instanceID)
{
    if (RenderTexture* texture = FindTexture(instanceID))
        DeleteObject(texture);
}
} // namespace

static_assert(sizeof(TemporaryRenderTexturePool::Entry) == 24, "two links and two words");

void TemporaryRenderTexturePool::Create()
{
    if (s_Pool == nullptr)
        s_Pool = KEMRA_NEW(TemporaryRenderTexturePool, kMemRenderer)();
}

void TemporaryRenderTexturePool::Destroy()
{
    KEMRA_DELETE(s_Pool, kMemRenderer);
    s_Pool = nullptr;
}

TemporaryRenderTexturePool* TemporaryRenderTexturePool::Get()
{
    return s_Pool;
}

TemporaryRenderTexturePool::TemporaryRenderTexturePool() : m_InUse(kMemRenderer)
{
    // An empty list is the sentinel linked to itself, so Unlink and AppendFree need no null
    // checks.
    m_Sentinel.prev = m_Sentinel.next = &m_Sentinel;
    m_Sentinel.releaseFrame = 0;
    m_Sentinel.instanceID = 0;
}

// Gives back the list entries only. The textures themselves are left alive, so ReleaseAll has to
// run first if they are to go too.
TemporaryRenderTexturePool::~TemporaryRenderTexturePool()
{
    while (m_Sentinel.next != &m_Sentinel)
        Unlink(m_Sentinel.next);
}

RenderTexture* TemporaryRenderTexturePool::GetTexture(int width, int height, int depthFormat, int colorFormat,
    uint32_t flags, int readWrite, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    // Resolved before the search, so a request for a default and one naming the same concrete
    // format can share a texture.
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // 2 asks for sRGB, 0 follows the active colour space, and other values mean linear.
    const bool wantsSRGB = readWrite == 2 || (readWrite == 0 && linear);
    const bool sRGB = wantsSRGB && colorFormat != device.GetDefaultHDRRTFormat();
    // A texture stores sRGB only in linear space: keyed by what it would store, a
    // gamma-space request still finds the texture it made.
    const bool storedSRGB = sRGB && linear;

    const bool cube = (flags & kCubeMap) != 0;
    // One non-positive size is enough to take both from the camera. Zero means the full extent and
    // a negative value divides it: -2 with a camera 1920 wide gives 960.
    if (width <= 0 || height <= 0)
    {
        if (cube)
            return nullptr;
        RectInt camera;
        auto currentCamera = GetRenderTextureCameraHooks().getCurrentCameraPixelRect;
        if (currentCamera == nullptr || !currentCamera(camera))
            return nullptr;
        width = width < 0 ? camera.width / -width : camera.width;
        height = height < 0 ? camera.height / -height : camera.height;
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwo(width)))
        return nullptr;

    const bool depthOption = (flags & kDepthSurfaceOption) != 0;
    const int dimension = cube ? 4 : 2;
    if (RenderTexture* reused =
            FindFree(width, height, depthFormat, colorFormat, dimension, storedSRGB, antiAliasing, depthOption))
    {
        // Sampler settings are not part of the match, so whatever the previous user left is
        // overwritten before the texture is handed out again.
        GLTextureSettings& settings = reused->GetSettings();
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        reused->ApplySettings();
        if ((flags & kContentsNotNeeded) != 0)
            reused->DiscardContents(true, true);
        return reused;
    }
    return CreateTexture(width, height, depthFormat, colorFormat, flags, sRGB, antiAliasing);
}

// Searches from the longest-idle entry and accepts only an exact match; a larger texture is never
// substituted. Entries whose texture no longer exists are passed over and stay until
// GarbageCollect or ReleaseAll drops them.
RenderTexture* TemporaryRenderTexturePool::FindFree(int width, int height, int depthFormat, int colorFormat,
    int dimension, bool sRGB, int antiAliasing, bool depthOption)
{
    for (Entry* entry = m_Sentinel.next; entry != &m_Sentinel; entry = entry->next)
    {
        RenderTexture* texture = FindTexture(entry->instanceID);
        if (texture == nullptr || texture->GetWidth() != width || texture->GetHeight() != height ||
            texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetDimension() != dimension || texture->GetSRGB() != sRGB ||
            texture->GetAntiAliasing() != antiAliasing || texture->GetDepthSurfaceOption() != depthOption)
            continue;
        // The ID has to be read before Unlink, which frees the entry.
        AddInUse(entry->instanceID);
        Unlink(entry);
        return texture;
    }
    return nullptr;
}

RenderTexture* TemporaryRenderTexturePool::CreateTexture(int width, int height, int depthFormat, int colorFormat,
    uint32_t flags, bool sRGB, int antiAliasing)
{
    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // The order matters: the setters refuse once surfaces exist, and AwakeFromLoad normalises the
    // settings that Create then uses.
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension((flags & kCubeMap) != 0 ? 4 : 2);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceOption((flags & kDepthSurfaceOption) != 0);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // When contents are not needed, making the surfaces is left to the first activation.
    if ((flags & kContentsNotNeeded) == 0)
        texture->Create();
    AddInUse(texture->GetInstanceID());
    return texture;
}

void TemporaryRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t instanceID = texture->GetInstanceID();
    // Leaving the in-use array is the condition for entering the free list, so a second release of
    // the same texture cannot list it twice.
    if (!RemoveInUse(instanceID))
    {
        LogString("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, __FILE__, __LINE__,
            kLogModeError, instanceID);
        return;
    }
    AppendFree(instanceID);
}

// Age counts calls to this method since the release. With a maximum of 15, a texture released at
// frame 100 survives frame 115 and is destroyed at 116. Textures in use are not aged.
void TemporaryRenderTexturePool::GarbageCollect(int maximumAge)
{
    ++m_Frame;
    for (Entry* entry = m_Sentinel.next; entry != &m_Sentinel;)
    {
        // Read first because Unlink may free this entry below.
        Entry* next = entry->next;
        // Unsigned, so a wrapped frame counter reads as a negative age.
        const int32_t age = int32_t(uint32_t(m_Frame) - uint32_t(entry->releaseFrame));
        if (age > maximumAge || age < 0)
        {
            const int32_t instanceID = entry->instanceID;
            Unlink(entry);
            DestroyTexture(instanceID);
        }
        entry = next;
    }
}

void TemporaryRenderTexturePool::ReleaseAll()
{
    // Destroying may reach back into the pool (a camera told of a release): work on copies.
    dynamic_array<int32_t> inUse(m_InUse);
    m_InUse.clear();
    for (int32_t instanceID : inUse)
        DestroyTexture(instanceID);
    // Takes the head afresh on each pass, so entries added or removed during a destruction do no
    // harm to the walk.
    while (m_Sentinel.next != &m_Sentinel)
    {
        const int32_t instanceID = m_Sentinel.next->instanceID;
        Unlink(m_Sentinel.next);
        DestroyTexture(instanceID);
    }
}

// The entry is invalid afterwards. Must not be given the sentinel, which is a member and not a
// pool block.
void TemporaryRenderTexturePool::Unlink(Entry* entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    GetEntryPool().Deallocate(entry);
    --m_FreeCount;
}

void TemporaryRenderTexturePool::AppendFree(int32_t instanceID)
{
    // The block comes without a constructor run, so all four fields are set here. Adding at the
    // tail keeps the list in order of release.
    Entry* entry = static_cast<Entry*>(GetEntryPool().AllocateBlock());
    entry->instanceID = instanceID;
    entry->releaseFrame = m_Frame;
    entry->next = &m_Sentinel;
    entry->prev = m_Sentinel.prev;
    m_Sentinel.prev->next = entry;
    m_Sentinel.prev = entry;
    ++m_FreeCount;
}

bool TemporaryRenderTexturePool::RemoveInUse(int32_t instanceID)
{
    int32_t* found = std::lower_bound(m_InUse.begin(), m_InUse.end(), instanceID);
    if (found == m_InUse.end() || *found != instanceID)
        return false;
    // Closes the gap and keeps the order: removing 5 from {3, 5, 9} gives {3, 9, 9}, then the last
    // element is dropped.
    std::copy(found + 1, m_InUse.end(), found);
    m_InUse.resize_uninitialized(m_InUse.size() - 1);
    return true;
}

void TemporaryRenderTexturePool::AddInUse(int32_t instanceID)
{
    int32_t* at = std::lower_bound(m_InUse.begin(), m_InUse.end(), instanceID);
    if (at != m_InUse.end() && *at == instanceID)
        return;
    // Kept as an index because push_back may reallocate and invalidate the pointer. Adding 5 to
    // {3, 9} gives index 1; the array grows to {3, 9, 5}, shifts to {3, 9, 9} and ends as {3, 5,
    // 9}.
    const size_t index = size_t(at - m_InUse.begin());
    m_InUse.push_back(instanceID);
    std::copy_backward(m_InUse.begin() + index, m_InUse.end() - 1, m_InUse.end());
    m_InUse[index] = instanceID;
}
