#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

// What every transfer kind needs to know of a field type: its type name in
// type trees, whether its memory equals its stream bytes (then arrays of it may
// be copied as one block), the least number of stream bytes one value takes
// (to refuse counts in damaged data before allocating), whether it can hold a
// persistent pointer (the remap transfer skips what cannot), and its transfer.
// Persistent pointers bring their own traits (Runtime/Objects/PPtr.h): a
// kind sees only their TransferPPtr call.
//
// The primary template serves record types that declare
//     static const char* GetTypeString();
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
// and may declare kAllowTransferOptimization, kPlainSize, kMinimumStreamSize
// and kMightContainPPtr (DECLARE_SERIALIZE in SerializationMacros.h does).
template<class T, class Enable = void>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = []
    {
        if constexpr (requires { T::kAllowTransferOptimization; })
            return (bool)T::kAllowTransferOptimization;
        else
            return false;
    }();
    // Bytes of one value on the stream when fixed, else -1.
    // Records that allow the optimisation are their memory bytes.
    static constexpr int kPlainSize = []
    {
        if constexpr (requires { T::kPlainSize; })
            return (int)T::kPlainSize;
        else if constexpr (kAllowTransferOptimization)
            return (int)sizeof(T);
        else
            return -1;
    }();
    static constexpr size_t kMinimumStreamSize = []
    {
        if constexpr (requires { T::kMinimumStreamSize; })
            return (size_t)T::kMinimumStreamSize;
        else
            return (size_t)(kPlainSize > 0 ? kPlainSize : 1);
    }();
    static constexpr bool kMightContainPPtr = []
    {
        if constexpr (requires { T::kMightContainPPtr; })
            return (bool)T::kMightContainPPtr;
        else
            return true;
    }();

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Basic types: raw bytes, in the stream's byte order.
template<class T>
struct SerializeTraitsBasic
{
    typedef T value_type;
    static constexpr bool kIsBasicType = true;
    // Arrays of bool are read value by value, so that every stored byte
    // becomes a valid bool.
    static constexpr bool kAllowTransferOptimization = !std::is_same_v<T, bool>;
    static constexpr int kPlainSize = (int)sizeof(T);
    static constexpr size_t kMinimumStreamSize = sizeof(T);
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define KEMRA_SERIALIZE_BASIC_TYPE(T, name) \
    template<> struct SerializeTraits<T> : SerializeTraitsBasic<T> \
    { \
        static const char* GetTypeString() { return name; } \
    };

KEMRA_SERIALIZE_BASIC_TYPE(bool, "bool")
KEMRA_SERIALIZE_BASIC_TYPE(char, "char")
KEMRA_SERIALIZE_BASIC_TYPE(signed char, "SInt8")
KEMRA_SERIALIZE_BASIC_TYPE(unsigned char, "UInt8")
KEMRA_SERIALIZE_BASIC_TYPE(short, "SInt16")
KEMRA_SERIALIZE_BASIC_TYPE(unsigned short, "UInt16")
KEMRA_SERIALIZE_BASIC_TYPE(int, "int")
KEMRA_SERIALIZE_BASIC_TYPE(unsigned int, "unsigned int")
KEMRA_SERIALIZE_BASIC_TYPE(float, "float")
KEMRA_SERIALIZE_BASIC_TYPE(double, "double")
KEMRA_SERIALIZE_BASIC_TYPE(long, "SInt64")
KEMRA_SERIALIZE_BASIC_TYPE(unsigned long, "UInt64")
KEMRA_SERIALIZE_BASIC_TYPE(long long, "SInt64")
KEMRA_SERIALIZE_BASIC_TYPE(unsigned long long, "UInt64")
static_assert(sizeof(long) == 8, "SInt64 is a long on this host");

// Array-like fields: a node of the container's type name whose one child
// "Array" holds "size" and the "data" elements.
template<class Container, class Element>
struct SerializeTraitsArray
{
    typedef Container value_type;
    typedef Element element_type;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

template<class T, class A>
struct SerializeTraits<std::vector<T, A>> : SerializeTraitsArray<std::vector<T, A>, T> {};

template<class T, size_t kAlignment>
struct SerializeTraits<dynamic_array<T, kAlignment>> : SerializeTraitsArray<dynamic_array<T, kAlignment>, T> {};

// A string is an array of "char" followed by alignment.
template<class Traits, class A>
struct SerializeTraits<std::basic_string<char, Traits, A>> : SerializeTraitsArray<std::basic_string<char, Traits, A>, char>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(std::basic_string<char, Traits, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// A constant string is stored as a string; reading assigns the text read,
// which shares the common-string table's copy when there is one.
template<>
struct SerializeTraits<ConstantString>
{
    typedef ConstantString value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        EngineString text(data.c_str() != nullptr ? data.c_str() : "");
        SerializeTraits<EngineString>::Transfer(text, transfer);
        if constexpr (TransferFunction::kIsReading)
            data.assign(text.c_str(), kMemString);
    }
};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize =
        SerializeTraits<First>::kMinimumStreamSize + SerializeTraits<Second>::kMinimumStreamSize;
    static constexpr bool kMightContainPPtr =
        SerializeTraits<First>::kMightContainPPtr || SerializeTraits<Second>::kMightContainPPtr;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Maps: like arrays, a node whose "Array" child holds "size" and the "data"
// pairs, each "first" then "second".
template<class Container>
struct SerializeTraitsMap
{
    typedef Container value_type;
    typedef std::pair<typename Container::key_type, typename Container::mapped_type> element_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = SerializeTraits<element_type>::kMightContainPPtr;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

template<class Key, class Value, class Compare, class A>
struct SerializeTraits<std::map<Key, Value, Compare, A>> : SerializeTraitsMap<std::map<Key, Value, Compare, A>> {};

// Equal keys keep the order in which they were read.
template<class Key, class Value, class Compare, class A>
struct SerializeTraits<std::multimap<Key, Value, Compare, A>> : SerializeTraitsMap<std::multimap<Key, Value, Compare, A>> {};

template<class Key, class Compare, class A>
struct SerializeTraits<std::set<Key, Compare, A>>
{
    typedef std::set<Key, Compare, A> value_type;
    typedef Key element_type;
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = SerializeTraits<Key>::kMightContainPPtr;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferSTLStyleSet(data); }
};

// How the readers size a container to a stored count: new elements are
// default-constructed, and an empty dynamic_array without storage first takes
// the reader's label.
template<class T, size_t kAlignment>
void ResizeSTLStyleArray(dynamic_array<T, kAlignment>& data, size_t count, MemoryLabel label)
{
    if (data.capacity() == 0 && data.owns_data())
        data.set_memory_label(label);
    data.resize_initialized(count, T());
}
template<class T, class A>
void ResizeSTLStyleArray(std::vector<T, A>& data, size_t count, MemoryLabel)
{
    data.resize(count);
}
template<class Traits, class A>
void ResizeSTLStyleArray(std::basic_string<char, Traits, A>& data, size_t count, MemoryLabel)
{
    data.resize(count);
}

// How the readers fill a container of plain elements from stream bytes that
// lie in memory: in one step, instead of default-constructing `count`
// elements and then copying over them. The bytes need not be aligned for T.
// Sizes the container as ResizeSTLStyleArray would (an empty dynamic_array
// without storage first takes the reader's label).
namespace SerializeTraitsDetail
{
// Reads the T at each sizeof(T) step of unaligned bytes; random access, so
// that a vector counts them and allocates once.
template<class T>
class PlainBytesIterator
{
public:
    typedef std::random_access_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const T* pointer;
    typedef T reference;

    explicit PlainBytesIterator(const uint8_t* at) : m_At(at) {}
    T operator*() const
    {
        T value;
        std::memcpy(&value, m_At, sizeof(T));
        return value;
    }
    PlainBytesIterator& operator++()
    {
        m_At += sizeof(T);
        return *this;
    }
    PlainBytesIterator operator++(int)
    {
        PlainBytesIterator before = *this;
        m_At += sizeof(T);
        return before;
    }
    PlainBytesIterator& operator--()
    {
        m_At -= sizeof(T);
        return *this;
    }
    PlainBytesIterator& operator+=(difference_type n)
    {
        m_At += n * (difference_type)sizeof(T);
        return *this;
    }
    PlainBytesIterator& operator-=(difference_type n) { return *this += -n; }
    PlainBytesIterator operator+(difference_type n) const { return PlainBytesIterator(*this) += n; }
    PlainBytesIterator operator-(difference_type n) const { return PlainBytesIterator(*this) -= n; }
    T operator[](difference_type n) const { return *(*this + n); }
    bool operator<(const PlainBytesIterator& other) const { return m_At < other.m_At; }
    difference_type operator-(const PlainBytesIterator& other) const
    {
        return (m_At - other.m_At) / (difference_type)sizeof(T);
    }
    bool operator==(const PlainBytesIterator& other) const { return m_At == other.m_At; }
    bool operator!=(const PlainBytesIterator& other) const { return m_At != other.m_At; }

private:
    const uint8_t* m_At;
};
}

template<class T, size_t kAlignment>
void AssignSTLStyleArray(dynamic_array<T, kAlignment>& data, const uint8_t* bytes, size_t count, MemoryLabel label)
{
    static_assert(std::is_trivially_copyable_v<T>, "plain elements only");
    if (data.capacity() == 0 && data.owns_data())
        data.set_memory_label(label);
    data.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(data.data(), bytes, count * sizeof(T));
}
template<class T, class A>
void AssignSTLStyleArray(std::vector<T, A>& data, const uint8_t* bytes, size_t count, MemoryLabel)
{
    static_assert(std::is_trivially_copyable_v<T>, "plain elements only");
    // Writers align arrays, so the bytes mostly lie at T's alignment: then
    // they are copied as one run, not element by element.
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(T) == 0)
    {
        const T* const first = reinterpret_cast<const T*>(bytes);
        data.assign(first, first + count);
        return;
    }
    const SerializeTraitsDetail::PlainBytesIterator<T> first(bytes);
    data.assign(first, first + (std::ptrdiff_t)count);
}
template<class Traits, class A>
void AssignSTLStyleArray(std::basic_string<char, Traits, A>& data, const uint8_t* bytes, size_t count, MemoryLabel)
{
    const char* const text = reinterpret_cast<const char*>(bytes);
    if (count <= data.capacity())
    {
        data.assign(text, count);
        return;
    }
    // Made at its exact size: growing the held string would first double
    // its capacity and copy what it held, only to overwrite it.
    data = std::basic_string<char, Traits, A>(text, count, data.get_allocator());
}

// True for containers whose elements lie back to back in memory.
template<class C>
constexpr bool kIsContiguousContainer = requires(C& c) { c.data(); };
