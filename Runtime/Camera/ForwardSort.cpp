#include "Runtime/Camera/ForwardSort.h"

#include <cassert>

#include "Runtime/Camera/SortableDistance.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
// Writes fields into a record's words most significant bit first, so that
// the words in turn compare as the fields in turn. A field of up to 32 bits
// spans at most two words; every call is inlined with its offset known, so
// a record costs a few shifts and ors.
class RecordWriter
{
public:
    // `value` must fit in `bits`.
    void Put(uint32_t value, int bits)
    {
        const int word = m_Used / 64, room = 64 - m_Used % 64;
        if (bits <= room)
            m_Record.words[word] |= uint64_t(value) << (room - bits);
        else
        {
            m_Record.words[word] |= uint64_t(value) >> (bits - room);
            m_Record.words[word + 1] |= uint64_t(value) << (64 - (bits - room));
        }
        m_Used += bits;
    }

    // The position goes below every field: the low 32 bits stay free.
    ForwardSortRecord Finish(uint32_t position)
    {
        assert(m_Used <= 288);
        m_Record.words[4] |= position;
        return m_Record;
    }

private:
    ForwardSortRecord m_Record{};
    int m_Used = 0;
};

// Signed fields order as unsigned ones once their sign bit is flipped.
uint32_t Ascending(int32_t value)
{
    return uint32_t(value) ^ 0x80000000u;
}

uint32_t Ascending16(int16_t value)
{
    return uint32_t(uint16_t(value) ^ 0x8000u);
}

uint32_t InstanceIDBits(const Object* object)
{
    return Ascending(object != nullptr ? object->GetInstanceID() : 0);
}

// The draw state's fields, as CompareDrawState orders them: first passes
// first, the distance bucket (zero when the sort has none), lightmaps, the
// larger static batch key first, shader, material, pass.
inline void PutDrawState(RecordWriter& record, const ForwardSortData& data, const RenderNode& node, const ForwardDrawItem& item)
{
    record.Put((item.flags & ForwardDrawItem::kFirstPass) != 0 ? 0u : 1u, 1);
    record.Put(data.distanceBuckets ? FloatBits(node.sortDistance) >> 24 : 0u, 8);
    record.Put(node.lightmapIndices, 32);
    record.Put(~Ascending(node.staticBatchKey), 32);
    record.Put(InstanceIDBits(node.shader), 32);
    record.Put(InstanceIDBits(node.material), 32);
    record.Put(item.flags & ForwardDrawItem::kPassIndexMask, 8);
}

// Nearer (the larger sortable distance) first, every NaN last.
uint32_t NearerFirst(float distance)
{
    const uint32_t sortable = SortableDistance(distance);
    return sortable == 0xFFFFFFFFu ? sortable : ~sortable;
}
} // namespace

ForwardSortRecord MakeForwardSortRecord(const ForwardSortData& data, const ForwardDrawItem& item, uint32_t position)
{
    const RenderNode& node = data.nodes[item.nodeIndex];
    RecordWriter record;
    record.Put(node.sortingKey, 32);
    record.Put(Ascending16(node.queue), 16);
    if (data.opaque)
    {
        PutDrawState(record, data, node, item);
        record.Put(NearerFirst(node.sortDistance), 32);
        record.Put(0xFFFFu - node.rendererSortValue, 16);
    }
    else
    {
        // Farther (smaller) first, NaN last as SortableDistance maps it.
        record.Put(SortableDistance(node.sortDistance), 32);
        record.Put(node.rendererSortValue, 16);
        record.Put(Ascending16(node.materialIndex), 16);
        PutDrawState(record, data, node, item);
    }
    // Node indices are never negative: 31 bits hold them.
    record.Put(uint32_t(item.nodeIndex), 31);
    return record.Finish(position);
}

ParallelForwardSort::ParallelForwardSort(ForwardDrawItem* items, size_t count, ForwardItemOrder order)
    : m_Items(items), m_Count(count), m_Order(order), m_Records(kMemTempAlloc), m_Unsorted(kMemTempAlloc)
{
    if (m_Count < 2)
        return;
    m_Records.resize_uninitialized(m_Count);
    m_Unsorted.resize_uninitialized(m_Count);
    m_Packed = KEMRA_MALLOC(kMemTempAlloc, m_Count * sizeof(PackedSortRecord<4>));
}

ParallelForwardSort::~ParallelForwardSort()
{
    if (m_Packed != nullptr)
        KEMRA_FREE(kMemTempAlloc, m_Packed);
}

void ParallelForwardSort::Schedule(JobFence& fence)
{
    m_JobsStarted = 0;
    if (m_Count < 2)
        return;
    ScheduleJob(fence, &Run, this);
}

void ParallelForwardSort::Run(void* userData)
{
    ParallelForwardSort& sort = *static_cast<ParallelForwardSort*>(userData);
    const ForwardSortData& data = *sort.m_Order.data;
    ForwardSortRecord* records = sort.m_Records.data();
    ForwardDrawItem* unsorted = sort.m_Unsorted.data();
    uint64_t differs[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < sort.m_Count; ++i)
    {
        unsorted[i] = sort.m_Items[i];
        records[i] = MakeForwardSortRecord(data, unsorted[i], uint32_t(i));
        for (int word = 0; word < 4; ++word)
            differs[word] |= records[i].words[word] ^ records[0].words[word];
    }
    // A word that every record holds alike decides no comparison: most
    // lists share their sorting key, queue, lightmaps, shader and material,
    // and sorting without those words compares and moves less.
    int kept[5], keptCount = 0;
    for (int word = 0; word < 4; ++word)
        if (differs[word] != 0)
            kept[keptCount++] = word;
    kept[keptCount++] = 4;
    switch (keptCount)
    {
        case 1: sort.SortPacked<1>(kept); break;
        case 2: sort.SortPacked<2>(kept); break;
        case 3: sort.SortPacked<3>(kept); break;
        case 4: sort.SortPacked<4>(kept); break;
        default: sort.SortPacked<5>(kept); break;
    }
}

template <int K>
void ParallelForwardSort::SortPacked(const int* keptWords)
{
    PackedSortRecord<K>* packed;
    if constexpr (K == 5)
        packed = m_Records.data();
    else
    {
        packed = static_cast<PackedSortRecord<K>*>(m_Packed);
        for (size_t i = 0; i < m_Count; ++i)
            for (int word = 0; word < K; ++word)
                packed[i].words[word] = m_Records[i].words[keptWords[word]];
    }
    ParallelIntroSort<PackedSortRecord<K>, PackedRecordLess<K>> introsort(packed, m_Count, PackedRecordLess<K>());
    introsort.SortHere();
    m_JobsStarted = introsort.GetJobsStarted();
    for (size_t i = 0; i < m_Count; ++i)
        m_Items[i] = m_Unsorted[packed[i].Position()];
}
