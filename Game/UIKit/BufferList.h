#pragma once

#include <cstring>
#include <type_traits>

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/ScriptArray.h"

// The widget kit's growable list, "BufferList`1": the storage array and the
// used count are read directly by drawing code; Clear keeps the storage, so
// a list cleared and refilled every frame stops allocating; ToArray trims and
// hands out the storage itself. Capacities run 32, 64, 128 ...
//
// BufferListObject is the script layout every instantiation shares;
// BufferList<T> is the C++ view over one instantiation (T a value struct or
// a pointer to a script class). The script rows work on any element type by
// its size; the C++ view is what kit code calls.
struct BufferListObject : covane::Object
{
    covane::Array* buffer;  // null until the first growth, after Release and after trimming an empty list
    int32_t size;

    static constexpr int32_t kFirstCapacity = 32;

    int32_t Capacity() const { return static_cast<int32_t>(covane::ArrayLength(buffer)); }
};

namespace Game
{
// The class of the element type of a list object.
covane::Class* BufferListElementClass(const BufferListObject* list);
// New storage of max(2 x capacity, 32) slots holding the whole old storage.
void BufferListGrow(BufferListObject* list, covane::Class* element);
// Storage of exactly `size` slots (none for an empty list).
void BufferListTrim(BufferListObject* list, covane::Class* element);
[[noreturn]] void RaiseIndexOutOfRange();
[[noreturn]] void RaiseNotSupported(const char* message);
// A new empty list of the full script class name ("BufferList`1<KemraEngine.Vector3>").
BufferListObject* NewBufferList(const char* className);

namespace detail
{
template<size_t N>
struct ListName
{
    char text[N]{};
};
template<class T>
constexpr auto MakeListName()
{
    constexpr const char* element = covane::ScriptTypeName<T>::value;
    constexpr size_t length = covane::detail::NameLength(element);
    ListName<length + sizeof("BufferList`1<>")> out{};
    size_t i = 0;
    for (const char* p = "BufferList`1<"; *p != '\0'; ++p)
        out.text[i++] = *p;
    for (size_t j = 0; j < length; ++j)
        out.text[i++] = element[j];
    out.text[i++] = '>';
    out.text[i] = '\0';
    return out;
}
}

template<class T>
bool BufferListEqual(const T& a, const T& b)
{
    if constexpr (std::is_pointer_v<T>)
        return a == b;
    else
    {
        // Exact component equality of the float value types.
        static_assert(sizeof(T) % sizeof(float) == 0, "value elements are made of floats");
        const float* x = reinterpret_cast<const float*>(&a);
        const float* y = reinterpret_cast<const float*>(&b);
        for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
            if (!(x[i] == y[i]))
                return false;
        return true;
    }
}
}

template<class T>
struct BufferList : BufferListObject
{
    static constexpr auto kName = Game::detail::MakeListName<T>();
    static constexpr const char* kScriptTypeName = kName.text;

    static BufferList* New() { return static_cast<BufferList*>(Game::NewBufferList(kScriptTypeName)); }

    static covane::Class* ElementClass()
    {
        static covane::Class* klass = covane::ClassFromFullName(covane::ScriptTypeName<T>::value);
        return klass;
    }

    T* Data() { return reinterpret_cast<T*>(covane::ArrayElements(buffer)); }

    // Bounded by the capacity, not by `size`.
    T& operator[](int32_t index)
    {
        if (buffer == nullptr || index < 0 || index >= Capacity())
            Game::RaiseIndexOutOfRange();
        return Data()[index];
    }
    T GetItem(int32_t index) { return (*this)[index]; }
    void SetItem(int32_t index, T value) { (*this)[index] = value; }

    void Add(T item)
    {
        if (buffer == nullptr || size == Capacity())
            Game::BufferListGrow(this, ElementClass());
        Data()[size++] = item;
    }

    // Grows as that many Adds would, so that `count` elements fit.
    void Reserve(int32_t count)
    {
        while (buffer == nullptr || Capacity() < count)
            Game::BufferListGrow(this, ElementClass());
    }

    // The same as Adding each of the `count` items in order.
    void AddRange(const T* items, int32_t count)
    {
        if (count <= 0)
            return;
        Reserve(size + count);
        std::memcpy(static_cast<void*>(Data() + size), items, static_cast<size_t>(count) * sizeof(T));
        size += count;
    }

    // An index at or beyond `size` appends; a negative one does nothing.
    void Insert(int32_t index, T item)
    {
        if (index < 0)
            return;
        if (buffer == nullptr || size == Capacity())
            Game::BufferListGrow(this, ElementClass());
        if (index < size)
        {
            T* data = Data();
            for (int32_t i = size; i > index; --i)
                data[i] = data[i - 1];
            data[index] = item;
            ++size;
        }
        else
            Add(item);
    }

    bool Contains(T item)
    {
        if (buffer == nullptr || size < 1)
            return false;
        T* data = Data();
        for (int32_t i = 0; i < size; ++i)
            if (Game::BufferListEqual(data[i], item))
                return true;
        return false;
    }

    // The first equal element only.
    void Remove(T item)
    {
        if (buffer == nullptr)
            return;
        T* data = Data();
        for (int32_t i = 0; i < size; ++i)
        {
            if (Game::BufferListEqual(data[i], item))
            {
                RemoveSlot(i);
                return;
            }
        }
    }

    // Nothing for an index outside 0 .. size - 1.
    void RemoveAt(int32_t index)
    {
        if (buffer == nullptr || index < 0 || index >= size)
            return;
        RemoveSlot(index);
    }

    void Clear() { size = 0; }
    void Release()
    {
        buffer = nullptr;
        size = 0;
    }
    void Trim() { Game::BufferListTrim(this, ElementClass()); }
    // The trimmed storage itself (null for an empty list): caller and list share it.
    covane::Array* ToArray()
    {
        Trim();
        return buffer;
    }

    // Re-reads the list's `size` and `buffer` at every step: elements added
    // during a walk are visited, removals shorten it.
    class Enumerator
    {
    public:
        // A list without storage at the start yields nothing.
        explicit Enumerator(BufferList* list) : m_List(list), m_Finished(list->buffer == nullptr) {}
        bool MoveNext()
        {
            if (m_Finished || m_List->buffer == nullptr || m_Next >= m_List->size)
            {
                m_Finished = true;
                return false;
            }
            m_Current = m_List->Data()[m_Next++];
            return true;
        }
        T Current() const { return m_Current; }
        [[noreturn]] void Reset() { Game::RaiseNotSupported("A buffer list enumerator cannot restart"); }
        void Dispose() { m_Finished = true; }

    private:
        BufferList* m_List;
        int32_t m_Next = 0;
        bool m_Finished;
        T m_Current{};
    };
    Enumerator GetEnumerator() { return Enumerator(this); }

private:
    void RemoveSlot(int32_t index)
    {
        T* data = Data();
        --size;
        data[index] = T{};
        for (int32_t i = index; i < size; ++i)
            data[i] = data[i + 1];
    }
};
