/*
 * Builds managed probe objects with known field values and turns expected values into bytes to
 * compare with. The fixture adds the test assembly to the running script manager. The builders
 * find classes by name, so they are called after its SetUp.
 */
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/CRC32.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"

// What the script-field writer and reader tests share: the fixture and the
// probe values.
namespace kemratests
{
// The tests' script manager with "KemraTests.dll" loaded too, so its
// serializable classes nest.
class ScriptFieldFixture : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        m_Manager->images.push_back(ScriptingOpenAssemblyImage(kAssembly));
        CallbackEvents().clear();
    }
    void TearDown() override
    {
        // An allocation failure armed by a test must not reach the base teardown or the next test.
        covane::FailNthNewObjectForTests(0);
        ScriptingFixture::TearDown();
    }
};

// The cast is unchecked: T must mirror the layout of the class called name.
template<class T>
inline T* NewProbe(const char* name)
{
    return static_cast<T*>(ScriptingNewObject(FieldProbeClass(name)));
}

inline covane::Class* Core(const char* fullName)
{
    return covane::ClassFromFullName(fullName);
}

inline covane::Array* NewArray(const char* elementClass, size_t length)
{
    return covane::ArrayNew(Core(elementClass), (int64_t)length);
}

// Copies raw bytes, so sizeof(T) must equal the element size of elementClass.
template<class T>
inline covane::Array* ArrayOf(const char* elementClass, std::initializer_list<T> values)
{
    covane::Array* array = NewArray(elementClass, values.size());
    // An empty list may have a null begin(), which memcpy must not be given even for zero bytes.
    if (values.size() != 0)
        std::memcpy(covane::ArrayElements(array), values.begin(), values.size() * sizeof(T));
    return array;
}

// A List<float> whose backing array has `capacity` slots, the first ones `values`.
inline covane::ListObject* FloatList(size_t capacity, std::initializer_list<float> values)
{
    covane::ListObject* list = covane::ListNew(Core("System.Collections.Generic.List`1<System.Single>"));
    // The capacity must be at least values.size(), or the copy overruns. With 8 and {1, 2, 3},
    // _size becomes 3 and five slots stay spare.
    list->_items = NewArray("System.Single", capacity);
    if (values.size() != 0)
        std::memcpy(covane::ArrayElements(list->_items), values.begin(), values.size() * sizeof(float));
    list->_size = (int32_t)values.size();
    return list;
}

inline uint32_t Crc(const std::vector<uint8_t>& bytes, size_t count)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), bytes.data(), count));
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline std::vector<uint8_t> Int32Bytes(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// className may also name a class derived from WriteProbe, such as BulkProbe; fields not set here
// keep what construction gave them.
inline WriteProbe* MakeWriteProbe(const char* className = "WriteProbe")
{
    WriteProbe* probe = NewProbe<WriteProbe>(className);
    probe->byteValue = 0x7F;
    probe->intValue = 0x11223344;
    probe->shortValue = 0x5566;
    probe->flag = true;
    probe->text = covane::StringNew("abc");
    probe->floats = ArrayOf<float>("System.Single", {1, 2, 3});
    probe->list = FloatList(8, {1, 2, 3});
    probe->position = KemraEngine::Vector3{1, 2, 3};
    probe->tint = KemraEngine::Color32{1, 2, 3, 4};
    auto* target = static_cast<KemraEngine::Object*>(ScriptingNewObject(monotests::EngineClass("Object")));
    // The ID is set by hand, with no native object made for it; tests that need a live reference
    // replace target.
    target->instanceID = 1234;
    probe->target = target;
    return probe;
}
}
