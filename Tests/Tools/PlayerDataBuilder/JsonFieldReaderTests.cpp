// Stored fields of engine objects set from JSON through each class's own
// transfer, in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

namespace
{
using Json = nlohmann::json;

// gtest runs SetUp once before the first test and TearDown after the last, so the tests below
// share one running object model. Each test therefore deletes the objects it makes; an ASSERT that
// fails returns early and leaves its object alive.
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};
// Registered during static initialisation, before any test runs. gtest takes ownership of the
// environment and deletes it, so this pointer must not be deleted here.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment());

// An object of the class as the builder makes one: created and Reset.
template<class T>
T* Make(int classID = T::kClassID)
{
    // Reset gives the object the start values that later checks count on, such as a transform's
    // scale of 1.
    Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    // The cast is not checked at run time, so a classID other than the default must name T or a
    // class derived from it.
    return static_cast<T*>(object);
}

// Runs the object's own transfer into a temporary buffer and returns a copy of what it wrote. Two
// results can be compared with ==, which covers the whole stored form and not just the fields that
// have getters.
std::vector<uint8_t> StoredBytes(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    // The cached write is completed before the buffer is copied; the copy must not move above this
    // line.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Json::parse throws on malformed text, so the fields given here must be valid JSON even where
// their values are meant to be refused. Without a resolver argument an empty one is passed on, and
// a reference that is not null is then refused with "references cannot be described here".
bool Read(Object& object, const char* fields, JsonFieldError& error, const JsonReferenceResolver& resolver = {})
{
    return ReadObjectFieldsFromJson(object, Json::parse(fields), resolver, error);
}
}

// Every registered class that can be made: its stored form is what its type
// tree describes, so the reader can walk each of them.
TEST(JsonFieldReaderTests, EveryEngineClassCanBeDescribed)
{
    // Names are collected and compared once at the end, so a single run lists every class that
    // fails and not just the first.
    std::vector<std::string> failing;
    int walked = 0;
    for (int classID = 0; classID < kMaxClassCount; ++classID)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(classID);
        // Ids without a class, abstract classes and classes without a factory cannot be made, so
        // they are passed over and not counted.
        if (rtti == nullptr || rtti->isAbstract || rtti->factory == nullptr)
            continue;
        Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
        // A class with a factory may still yield no object; it is left out of the count as well.
        if (object == nullptr)
            continue;
        object->Reset();
        if (!CanDescribeObjectFields(*object))
            failing.push_back(rtti->className);
        ++walked;
        DeleteObject(object);
    }
    // Without this floor the test would pass even if the loop had skipped every class and checked
    // nothing.
    EXPECT_GT(walked, 50);
    RecordProperty("walked", walked);
    EXPECT_EQ(std::vector<std::string>(), failing);
}

TEST(JsonFieldReaderTests, ATransformTakesItsPoseAndKeepsWhatIsLeftOut)
{
    Transform* transform = Make<Transform>();
    JsonFieldError error;
    // Both forms of a compound value are used: an array fills the fields in stored order, an
    // object sets just the ones it names. The rotation's x and z are left out and stay 0. The
    // rotation is also stored as given: (0, 0.5, 0, 0.75) has a length of about 0.9 and is not
    // normalised on the way in.
    ASSERT_TRUE(Read(*transform, R"({"m_LocalPosition": [0, 1.5, -2], "m_LocalRotation": {"y": 0.5, "w": 0.75},
        "m_LocalScale": {"x": 2}})", error))
        << error.key << ": " << error.message;
    EXPECT_EQ(Vector3f(0, 1.5f, -2), transform->GetLocalPosition());
    const Quaternionf rotation = transform->GetLocalRotation();
    EXPECT_EQ(0.0f, rotation.x);
    EXPECT_EQ(0.5f, rotation.y);
    EXPECT_EQ(0.0f, rotation.z);
    EXPECT_EQ(0.75f, rotation.w);
    // Reset's scale is 1: only x is described.
    EXPECT_EQ(Vector3f(2, 1, 1), transform->GetLocalScale());
    DeleteObject(transform);
}

// A particle system's inline settings and its module records, read back
// through its own transfer with the clamps its read applies.
TEST(JsonFieldReaderTests, AParticleSystemTakesItsSettingsAndModules)
{
    ParticleSystem* system = Make<ParticleSystem>();
    JsonFieldError error;
    // Nested objects follow the stored layout, so a burst is given through numbered fields:
    // m_BurstCount says how many are used, and cnt0 and cntmax0 belong to burst 0.
    ASSERT_TRUE(Read(*system, R"({"lengthInSec": 0, "looping": false, "startDelay": {"scalar": 0.5},
        "InitialModule": {"startLifetime": {"scalar": 2}, "maxNumParticles": 50},
        "EmissionModule": {"rate": {"scalar": 12}, "m_BurstCount": 1, "cnt0": 4, "cntmax0": 6},
        "CollisionModule": {"enabled": true}})", error))
        << error.key << ": " << error.message;
    // The description gives 0, but the transfer's read clamps it to 0.1. The values go through the
    // class's own read and are not poked into memory.
    EXPECT_EQ(0.1f, system->GetSettings().lengthInSec);
    EXPECT_FALSE(system->GetSettings().looping);
    EXPECT_EQ(0.5f, system->GetSettings().startDelay.GetScalar());
    EXPECT_EQ(2.0f, system->GetInitialModule().GetLifeTimeCurve().GetScalar());
    EXPECT_EQ(50, system->GetInitialModule().GetMaxNumParticles());
    EXPECT_EQ(12.0f, system->GetEmissionModule().GetRate().GetScalar());
    EXPECT_EQ(1, system->GetEmissionModule().GetBurstCount());
    EXPECT_EQ(6, system->GetEmissionModule().GetBurstMax(0));
    EXPECT_TRUE(system->GetCollisionModule().GetEnabled());
    // The shape module is not described and keeps the enabled state it had after Reset, while the
    // collision module above was switched on by its field.
    EXPECT_TRUE(system->GetShapeModule().GetEnabled());
    // An unknown key inside a module is reported with its dotted path from the object's root, not
    // just its last name.
    EXPECT_FALSE(Read(*system, R"({"EmissionModule": {"rates": 1}})", error));
    EXPECT_EQ("EmissionModule.rates", error.key);
    DeleteObject(system);
}

// Arrays of text and maps keyed by text, with persistent pointers the
// resolver answers.
TEST(JsonFieldReaderTests, ArraysMapsAndReferencesTakeTheirDescribedEntries)
{
    TagManager* tags = Make<TagManager>();
    JsonFieldError error;
    ASSERT_TRUE(Read(*tags, R"({"tags": ["Coin", "Enemy"]})", error)) << error.key << ": " << error.message;
    // User tags are numbered in array order: the first entry gets kFirstUserTag and the second the
    // number after it.
    EXPECT_EQ(TagManager::kFirstUserTag, tags->StringToTag("Coin"));
    EXPECT_EQ(TagManager::kFirstUserTag + 1, tags->StringToTag("Enemy"));
    DeleteObject(tags);

    ResourceManager* resources = Make<ResourceManager>();
    Transform* target = Make<Transform>();
    std::vector<std::string> asked;
    // Answers a reference with the instance ID of target, or fails with a problem text. Every
    // question is recorded as the compact JSON of the reference followed by the class name asked
    // for. The lookup of "ref" on a const Json needs the key to exist, so each reference in this
    // test has one.
    const JsonReferenceResolver resolver = [&](const Json& reference, const std::string& className, int32_t& id,
                                               std::string& problem) {
        asked.push_back(reference.dump() + " " + className);
        if (reference["ref"] != "Target")
        {
            problem = "names nothing";
            return false;
        }
        id = target->GetInstanceID();
        return true;
    };
    ASSERT_TRUE(Read(*resources, R"({"m_Container": {"ui/a": {"ref": "Target"}, "ui/b": null}})", error, resolver))
        << error.key << ": " << error.message;
    ASSERT_EQ(2u, resources->GetContainer().size());
    auto first = resources->GetContainer().find("ui/a");
    ASSERT_TRUE(first != resources->GetContainer().end());
    EXPECT_EQ(target->GetInstanceID(), first->second.GetInstanceID());
    // A null reference is stored as instance ID 0 without asking the resolver, which is why the
    // list checked next has one entry for two map entries.
    EXPECT_EQ(0, resources->GetContainer().find("ui/b")->second.GetInstanceID());
    // The class name is that of the pointer type the map stores, Object, and not the class of the
    // target, Transform.
    EXPECT_EQ(std::vector<std::string>{"{\"ref\":\"Target\"} Object"}, asked);

    // Map entries are addressed by position and pair member, so the failing value is [0].second
    // and not "ui/c". The resolver's own text arrives unchanged as the error message.
    EXPECT_FALSE(Read(*resources, R"({"m_Container": {"ui/c": {"ref": "Other"}}})", error, resolver));
    EXPECT_EQ("m_Container[0].second", error.key);
    EXPECT_EQ("names nothing", error.message);
    DeleteObject(resources);
    DeleteObject(target);
}

// Each fault names the field and leaves the object as it was.
TEST(JsonFieldReaderTests, BadValuesNameTheirFieldAndChangeNothing)
{
    // Each row holds one fault, the full key expected for it and a part of the message. 1e39 is
    // valid JSON but lies above the largest float, about 3.4e38, and its key names x although an
    // array was given. The row with a good m_LocalPosition before a bad m_LocalScale shows that
    // valid fields are not applied when another one fails. In "tags": [1] the number stands where
    // text is stored, and text is itself described as an array, hence the wording of that message.
    const struct
    {
        int classID;
        const char* fields;
        const char* key;
        const char* message;
    } rows[] = {
        {Transform::kClassID, R"({"m_LocalPositio": [0, 0, 0]})", "m_LocalPositio", "no stored field of this name in Transform"},
        {Transform::kClassID, R"({"m_LocalPosition": "up"})", "m_LocalPosition", "is an object of its fields or an array of 3 values, not a JSON string"},
        {Transform::kClassID, R"({"m_LocalPosition": [1, 2]})", "m_LocalPosition", "is 3 values in field order, not 2"},
        {Transform::kClassID, R"({"m_LocalPosition": {"x": true}})", "m_LocalPosition.x", "a float is a number, not a JSON boolean"},
        {Transform::kClassID, R"({"m_LocalPosition": {"w": 1}})", "m_LocalPosition.w", "stores no such field"},
        {Transform::kClassID, R"({"m_LocalPosition": [1e39, 0, 0]})", "m_LocalPosition.x", "1e+39 is out of the range of a float"},
        {Transform::kClassID, R"({"m_Father": null})", "m_Father", "the builder sets this field from the hierarchy"},
        {Transform::kClassID, R"({"m_LocalPosition": [0, 0, 0], "m_LocalScale": [1, 1]})", "m_LocalScale", "is 3 values"},
        {TagManager::kClassID, R"({"tags": "Coin"})", "tags", "an array is a JSON array, not a JSON string"},
        {TagManager::kClassID, R"({"tags": [1]})", "tags[0]", "an array is a JSON array, not a JSON number"},
        {ResourceManager::kClassID, R"({"m_Container": {"a": 5}})", "m_Container[0].second", "a reference is null"},
        {ResourceManager::kClassID, R"({"m_Container": {"a": {"ref": "X"}}})", "m_Container[0].second", "references cannot be described here"},
    };
    for (const auto& row : rows)
    {
        Object* object = CreateObjectFromClassID(row.classID, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        // Taken after Reset and before the read, so the comparison below sees any change the
        // refused description made to a stored field.
        const std::vector<uint8_t> before = StoredBytes(*object);
        JsonFieldError error;
        EXPECT_FALSE(Read(*object, row.fields, error)) << row.fields;
        EXPECT_EQ(row.key, error.key) << row.fields;
        // The message is searched for the expected part, so a row may give only its telling words;
        // the key above has to match in full.
        EXPECT_NE(std::string::npos, error.message.find(row.message)) << row.fields << "\n" << error.message;
        EXPECT_TRUE(before == StoredBytes(*object)) << row.fields;
        DeleteObject(object);
    }
}

// Whole numbers in the range of their stored type; 1-byte flags take
// true/false too.
TEST(JsonFieldReaderTests, WholeNumbersKeepToTheirStoredRange)
{
    // The columns are the JSON value, whether it is accepted, and the enabled state afterwards.
    // 255 is the largest value a byte holds, so 256 and -1 are refused, as are fractions, text and
    // null. Accepted numbers other than 0 read as enabled.
    const struct
    {
        const char* value;
        bool ok;
        bool enabled;
    } rows[] = {{"0", true, false}, {"1", true, true}, {"true", true, true}, {"false", true, false}, {"255", true, true},
        {"256", false, true}, {"-1", false, true}, {"0.5", false, true}, {"\"1\"", false, true}, {"null", false, true}};
    for (const auto& row : rows)
    {
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        // The behaviour has to start enabled: refused rows expect true at the end, which shows
        // that the failed read left the flag alone.
        ASSERT_TRUE(behaviour->GetEnabled());
        JsonFieldError error;
        // The value is pasted into the text as it stands, so the row "\"1\"" becomes the JSON
        // string "1" and not the number 1.
        EXPECT_EQ(row.ok, Read(*behaviour, (std::string("{\"m_Enabled\": ") + row.value + "}").c_str(), error))
            << row.value;
        if (!row.ok)
        {
            EXPECT_EQ("m_Enabled", error.key) << row.value;

        }
        EXPECT_EQ(row.enabled, behaviour->GetEnabled()) << row.value;
        DeleteObject(behaviour);
    }
}

// The fields a description may give, read back from a new object's stored
// form: what the content guide's component tables show.
TEST(JsonFieldReaderTests, AClassIsDescribedByItsStoredFieldsAndStartValues)
{
    Transform* transform = Make<Transform>();
    std::vector<JsonFieldDescription> fields;
    // Fields come in stored order, so index 0 is the rotation, 1 the position and 2 the scale; the
    // checks below index the list on that basis.
    ASSERT_TRUE(DescribeObjectFields(*transform, fields));
    std::vector<std::string> names;
    for (const JsonFieldDescription& field : fields)
        names.push_back(field.name);
    // A transform's father and children are the hierarchy's, not a description's.
    EXPECT_EQ((std::vector<std::string>{"m_LocalRotation", "m_LocalPosition", "m_LocalScale"}), names);
    EXPECT_EQ("Vector3f", fields[2].type);
    // The dumped text is compared, so the order of the keys counts too. The rotation below lists w
    // after z, which is stored order and not alphabetical.
    EXPECT_EQ(R"({"x":1.0,"y":1.0,"z":1.0})", fields[2].value.dump());
    EXPECT_EQ(R"({"x":0.0,"y":0.0,"z":0.0,"w":1.0})", fields[0].value.dump());

    // Set values read back as they were given, floats in their shortest form.
    JsonFieldError error;
    ASSERT_TRUE(Read(*transform, R"({"m_LocalPosition": [0.3, -2, 1e6]})", error)) << error.message;
    // The same vector is passed again and must be refilled, not appended to: otherwise index 1
    // would still hold the old position of zeros.
    ASSERT_TRUE(DescribeObjectFields(*transform, fields));
    // 0.3 has no exact float; widened to a double it would print as 0.30000001192..., so the text
    // 0.3 shows the shortest form that still reads back as the same float.
    EXPECT_EQ(R"({"x":0.3,"y":-2.0,"z":1000000.0})", fields[1].value.dump());
    DeleteObject(transform);
}
