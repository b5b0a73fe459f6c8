/*
 * Implements the growable list twice over one storage layout: the functions in Game manage storage
 * for the C++ view, and the raw script rows below do the same work for an element type known only
 * at run time. A script call wraps its target in Slots, which reads the element class and size
 * from the list's own class, and then moves elements as raw bytes. Adding goes through growth when
 * the storage is full, while trimming replaces the storage with one of the exact size. The used
 * count and the capacity are separate limits: reads and writes by index are held to the capacity,
 * searches and removals to the count.
 */
#include "Game/UIKit/BufferList.h"

#include <cstring>

namespace Game
{
using covane::Array;
using covane::Class;

// The list must be of a closed instantiation, because the element type is read from the first
// generic argument of its class.
covane::Class* BufferListElementClass(const BufferListObject* list)
{
    return list->m_Class->genericArgs[0];
}

// Doubles the capacity with a floor of 32: 32 slots become 64, 20 become 40, and 5 left by a trim
// become 32 because 10 is below the floor. The old array is not changed, so whoever still holds it
// keeps the old contents.
void BufferListGrow(BufferListObject* list, Class* element)
{
    const int32_t capacity = list->Capacity();
    const int32_t grown = list->buffer != nullptr ? (capacity * 2 > BufferListObject::kFirstCapacity ? capacity * 2
                                                                                                 : BufferListObject::kFirstCapacity)
                                                  : BufferListObject::kFirstCapacity;
    Array* larger = covane::ArrayNew(element, grown);
    if (larger == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A buffer list could not grow");
    // The whole old capacity is copied, not just the used slots, because the indexers may have
    // written beyond the count. With a count of 0 nothing is carried over.
    if (list->buffer != nullptr && list->size > 0)
        std::memcpy(covane::ArrayElements(larger), covane::ArrayElements(list->buffer),
            static_cast<size_t>(capacity) * covane::ClassGetElementSize(element));
    list->buffer = larger;
}

// Leaves no spare slots, so the next Add has to grow again: 5 items in 32 slots are copied into 5,
// and the sixth item brings the storage back to 32. A list that is already full keeps its array.
void BufferListTrim(BufferListObject* list, Class* element)
{
    if (list->size <= 0)
    {
        list->buffer = nullptr;
        return;
    }
    if (list->size >= list->Capacity())
        return;
    Array* trimmed = covane::ArrayNew(element, list->size);
    if (trimmed == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A buffer list could not be trimmed");
    std::memcpy(covane::ArrayElements(trimmed), covane::ArrayElements(list->buffer),
        static_cast<size_t>(list->size) * covane::ClassGetElementSize(element));
    list->buffer = trimmed;
}

void RaiseIndexOutOfRange()
{
    covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
}

void RaiseNotSupported(const char* message)
{
    covane::RaiseNew("System", "NotSupportedException", message);
}

// The cast is unchecked, so the name must be that of a BufferList`1 instantiation.
BufferListObject* NewBufferList(const char* className)
{
    Class* klass = covane::ClassFromFullName(className);
    auto* list = static_cast<BufferListObject*>(covane::NewObjectConstructed(klass, nullptr));
    if (list == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A buffer list could not be made");
    return list;
}
}

namespace
{
using namespace covane;

// The script rows: the element's size and kind come from the instantiation.
struct Slots
{
    // These three are initialised in the order they are declared, and each is worked out from the
    // one before it, so the order must stay.
    BufferListObject* list;
    Class* element;
    size_t elementSize;

    explicit Slots(covane::Object* target)
        : list(static_cast<BufferListObject*>(target)), element(Game::BufferListElementClass(list)),
          elementSize(ClassGetElementSize(element))
    {
    }
    // Does no bounds check. The buffer is read from the list on each call, so an address taken
    // after growth lies in the new storage, while one taken before it still points into the old.
    char* At(int32_t index) { return ArrayElementAddress(list->buffer, static_cast<size_t>(index), elementSize); }
    // Values arrive by address, references as the reference itself.
    const void* Argument(void*& arg) const { return element->isValueType ? arg : static_cast<const void*>(&arg); }
    // References match by identity. Values are compared float by float, so a 12-byte element takes
    // three comparisons; 0 equals -0, and an element holding NaN matches nothing, not even itself.
    bool Equal(const char* slot, const void* item) const
    {
        if (!element->isValueType)
            return *reinterpret_cast<covane::Object* const*>(slot) == *static_cast<covane::Object* const*>(item);
        const float* a = reinterpret_cast<const float*>(slot);
        const float* b = static_cast<const float*>(item);
        for (size_t i = 0; i < elementSize / sizeof(float); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }
    // The limit is the capacity: with 3 items in 32 slots, index 31 passes and 32 raises. A list
    // without storage raises for any index.
    void CheckCapacity(int32_t index)
    {
        if (list->buffer == nullptr || index < 0 || index >= list->Capacity())
            Game::RaiseIndexOutOfRange();
    }
    void GrowWhenFull()
    {
        if (list->buffer == nullptr || list->size == list->Capacity())
            Game::BufferListGrow(list, element);
    }
    void Append(const void* item)
    {
        // Growth comes first because it replaces the buffer that At then addresses.
        GrowWhenFull();
        std::memcpy(At(list->size), item, elementSize);
        ++list->size;
    }
    // The caller must pass an index below the count. Removing index 1 from a, b, c lowers the
    // count to 2 and copies c down to slot 1; slot 2 keeps its c, now beyond the count. The zeroed
    // slot stays zero only when the last item is removed, since then nothing moves down over it.
    void RemoveSlot(int32_t index)
    {
        --list->size;
        std::memset(At(index), 0, elementSize);
        for (int32_t i = index; i < list->size; ++i)
            std::memcpy(At(i), At(i + 1), elementSize);
    }
};

covane::Object* BoxBool(bool value)
{
    static Class* klass = ClassFromFullName("System.Boolean");
    return BoxValue(klass, &value);
}

// Sets nothing up: a new list has no storage, and the first Add or Insert allocates it.
covane::Object* Construct(const Method* method, covane::Object*, void**)
{
    FrameScope frame(method);
    return nullptr;
}

covane::Object* GetItem(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    const int32_t index = *static_cast<int32_t*>(args[0]);
    slots.CheckCapacity(index);
    // A reference is returned as it stands, while a value is boxed because the raw call returns an
    // object.
    if (!slots.element->isValueType)
        return *reinterpret_cast<covane::Object**>(slots.At(index));
    return BoxValue(slots.element, slots.At(index));
}

// Writing beyond the count is allowed up to the capacity, but it does not raise the count, so such
// an element stays outside searches and is overwritten by a later Add.
covane::Object* SetItem(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    const int32_t index = *static_cast<int32_t*>(args[0]);
    slots.CheckCapacity(index);
    std::memcpy(slots.At(index), slots.Argument(args[1]), slots.elementSize);
    return nullptr;
}

covane::Object* Add(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    slots.Append(slots.Argument(args[0]));
    return nullptr;
}

covane::Object* Insert(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    const int32_t index = *static_cast<int32_t*>(args[0]);
    if (index < 0)
        return nullptr;
    const void* item = slots.Argument(args[1]);
    // An index past the end appends instead of leaving a gap: inserting at 10 into a list of 3
    // puts the item in slot 3.
    if (index >= slots.list->size)
    {
        slots.Append(item);
        return nullptr;
    }
    slots.GrowWhenFull();
    // Moves from the top down so that no element is overwritten before it is copied. Inserting at
    // 1 into a, b, c copies c to slot 3, then b to slot 2, which frees slot 1. The growth above
    // guarantees that the slot at the count exists.
    for (int32_t i = slots.list->size; i > index; --i)
        std::memcpy(slots.At(i), slots.At(i - 1), slots.elementSize);
    std::memcpy(slots.At(index), item, slots.elementSize);
    ++slots.list->size;
    return nullptr;
}

// Returns the first match among the used slots, or -1. Slots beyond the count are not searched
// even if they still hold old elements.
int32_t Find(Slots& slots, const void* item)
{
    if (slots.list->buffer == nullptr)
        return -1;
    for (int32_t i = 0; i < slots.list->size; ++i)
        if (slots.Equal(slots.At(i), item))
            return i;
    return -1;
}

covane::Object* Contains(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    return BoxBool(slots.list->size >= 1 && Find(slots, slots.Argument(args[0])) >= 0);
}

covane::Object* Remove(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    const int32_t found = Find(slots, slots.Argument(args[0]));
    if (found >= 0)
        slots.RemoveSlot(found);
    return nullptr;
}

covane::Object* RemoveAt(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    Slots slots(target);
    const int32_t index = *static_cast<int32_t*>(args[0]);
    // Unlike the indexers this is bounded by the count, and an index outside it is ignored rather
    // than raised.
    if (slots.list->buffer != nullptr && index >= 0 && index < slots.list->size)
        slots.RemoveSlot(index);
    return nullptr;
}

covane::Object* Clear(const Method* method, covane::Object* target, void**)
{
    FrameScope frame(method);
    // Only the count is reset. The old elements stay in the storage, readable by index and still
    // referenced, until they are overwritten or the storage is dropped.
    static_cast<BufferListObject*>(target)->size = 0;
    return nullptr;
}

covane::Object* Release(const Method* method, covane::Object* target, void**)
{
    FrameScope frame(method);
    auto* list = static_cast<BufferListObject*>(target);
    list->buffer = nullptr;
    list->size = 0;
    return nullptr;
}

covane::Object* Trim(const Method* method, covane::Object* target, void**)
{
    FrameScope frame(method);
    auto* list = static_cast<BufferListObject*>(target);
    Game::BufferListTrim(list, Game::BufferListElementClass(list));
    return nullptr;
}

// Hands out the list's own array, so later writes through the list show in it until growth or
// trimming gives the list another one. An empty list returns null.
covane::Object* ToArray(const Method* method, covane::Object* target, void**)
{
    FrameScope frame(method);
    auto* list = static_cast<BufferListObject*>(target);
    Game::BufferListTrim(list, Game::BufferListElementClass(list));
    return list->buffer;
}

// "!0" stands for the first generic parameter, so one set of rows serves each instantiation.
const char* const kIndex[] = {"System.Int32"};
const char* const kIndexItem[] = {"System.Int32", "!0"};
const char* const kItem[] = {"!0"};
constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(BufferListObject, buffer, "!0[]", kFieldPublic),
    COVANE_FIELD(BufferListObject, size, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_RAW0(".ctor", Construct, "System.Void", kMethodPublic),
    COVANE_METHOD_RAW("get_Item", GetItem, "!0", kIndex, kMethodPublic),
    COVANE_METHOD_RAW("set_Item", SetItem, "System.Void", kIndexItem, kMethodPublic),
    COVANE_METHOD_RAW("Add", Add, "System.Void", kItem, kMethodPublic),
    COVANE_METHOD_RAW("Insert", Insert, "System.Void", kIndexItem, kMethodPublic),
    COVANE_METHOD_RAW("Contains", Contains, "System.Boolean", kItem, kMethodPublic),
    COVANE_METHOD_RAW("Remove", Remove, "System.Void", kItem, kMethodPublic),
    COVANE_METHOD_RAW("RemoveAt", RemoveAt, "System.Void", kIndex, kMethodPublic),
    COVANE_METHOD_RAW0("Clear", Clear, "System.Void", kMethodPublic),
    COVANE_METHOD_RAW0("Release", Release, "System.Void", kMethodPublic),
    COVANE_METHOD_RAW0("Trim", Trim, "System.Void", kMethodPublic),
    COVANE_METHOD_RAW0("ToArray", ToArray, "!0[]", kMethodPublic),
};
KEMRA_GAME_CLASS(BufferListClass, [] {
    ClassDef def = With(Game::DeclareGameClass("BufferList`1", "System.Object", kTypePublic, sizeof(BufferListObject)),
        kFields, kMethods);
    // The count must match the `1 in the class name; it provides the argument that
    // BufferListElementClass reads.
    def.genericParamCount = 1;
    return def;
}())
}
