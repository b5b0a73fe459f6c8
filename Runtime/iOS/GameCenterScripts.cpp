/*
 * Carries native game-service records into script calls. CallGameCenterScript hands its arguments
 * to the object behind s_Calls, by default ScriptRuntimeCalls, which sets up an invocation by
 * method name and passes it to Invoke. Invoke keeps one ScriptRecord per argument on its stack,
 * AddArgument converts each argument by its kind, and a Fill overload writes struct fields by
 * name. A script field that isn't found is skipped and stays zero, and an array whose class isn't
 * found is passed as null. s_Calls is shared without a lock, so calls and replacements belong on
 * the same thread.
 */
#include "Runtime/iOS/GameCenterScripts.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr const char* kNamespace = "KemraEngine.SocialPlatforms.GameCenter";
// Every record fits: seven reference or 8-byte fields at most.
constexpr size_t kMaxRecordBytes = 128;

// A record's bytes as the script struct lays them out: the fields the class
// registers, found by name. Lives on the stack, where the collector finds
// the script strings it refers to.
class ScriptRecord
{
public:
    explicit ScriptRecord(const char* className)
        : m_Class(FindScriptingClassQuiet("KemraEngine.dll", kNamespace, className))
    {
        // Fields that no Fill sets, or that Slot refuses, reach the script as zero or null rather
        // than as stack garbage.
        std::memset(m_Bytes, 0, sizeof(m_Bytes));
    }
    ScriptingClassPtr GetClass() const { return m_Class; }
    size_t GetSize() const
    {
        // The instance size counts the object header, which a struct's bytes lack, so it is taken
        // off. A class above 128 bytes gives 0, like a missing one: Slot then refuses every field
        // and CopyTo copies nothing, so m_Bytes can't be overrun.
        if (m_Class == nullptr)
            return 0;
        const size_t size = ScriptingClassGetInstanceSize(m_Class) - covane::kObjectHeaderSize;
        return size <= kMaxRecordBytes ? size : 0;
    }
    void* GetData() { return m_Bytes; }

    template<class T>
    void Set(const char* field, T value)
    {
        // The width written is that of T, not of the script's field, so T must match the field's
        // declaration. The Fill overloads therefore name T explicitly, and flags go out as int32_t
        // 0 or 1 instead of bool.
        if (void* slot = Slot(field, sizeof(T)))
            std::memcpy(slot, &value, sizeof(T));
    }
    void SetText(const char* field, const GKText& text)
    {
        // Absent text becomes a null string, while text that is present but empty becomes an empty
        // one, so scripts can tell them apart.
        Set<ScriptingStringPtr>(field, text.present ? ScriptingStringNew(text.value.c_str()) : nullptr);
    }
    void SetTexture(const char* field, Texture2D* texture)
    {
        Set<ScriptingObjectPtr>(field, ScriptingObjectFromNative(texture));
    }
    void CopyTo(void* target) const { std::memcpy(target, m_Bytes, GetSize()); }

private:
    void* Slot(const char* name, size_t size)
    {
        ScriptingFieldPtr field = m_Class != nullptr ? ScriptingClassGetFieldByName(m_Class, name) : nullptr;
        if (field == nullptr)
            return nullptr;
        // Field offsets count from the start of the object, header included. Were the header 16
        // bytes, a field at 24 would land at byte 8 here.
        const int offset = ScriptingFieldGetOffset(field) - (int)covane::kObjectHeaderSize;
        // The whole field must fit: in a 40-byte record an 8-byte field passes at 32 (32 + 8 = 40)
        // and is refused at 36.
        if (offset < 0 || (size_t)offset + size > GetSize())
            return nullptr;
        return m_Bytes + offset;
    }

    ScriptingClassPtr m_Class;
    alignas(8) uint8_t m_Bytes[kMaxRecordBytes];
};

void Fill(ScriptRecord& record, const GcUserProfileRecord& profile)
{
    record.SetText("m_UserName", profile.userName);
    record.SetText("m_UserID", profile.userID);
    record.Set<int32_t>("m_IsFriend", profile.isFriend ? 1 : 0);
    record.SetTexture("m_Image", profile.image);
}

void Fill(ScriptRecord& record, const GcAchievementRecord& achievement)
{
    record.SetText("m_Identifier", achievement.identifier);
    record.Set<double>("m_PercentCompleted", achievement.percentCompleted);
    record.Set<int32_t>("m_Completed", achievement.completed ? 1 : 0);
    record.Set<int32_t>("m_Hidden", achievement.hidden ? 1 : 0);
    record.Set<int32_t>("m_LastReportedDate", achievement.lastReportedDate);
}

void Fill(ScriptRecord& record, const GcAchievementDescriptionRecord& description)
{
    record.SetText("m_Identifier", description.identifier);
    record.SetText("m_Title", description.title);
    // The native record carries no image, so scripts get null here.
    record.Set<ScriptingObjectPtr>("m_Image", nullptr);
    record.SetText("m_AchievedDescription", description.achievedDescription);
    record.SetText("m_UnachievedDescription", description.unachievedDescription);
    record.Set<int32_t>("m_Hidden", description.hidden ? 1 : 0);
    record.Set<int32_t>("m_Points", description.points);
}

void Fill(ScriptRecord& record, const GcScoreRecord& score)
{
    record.SetText("m_Category", score.leaderboardIdentifier);
    record.Set<int64_t>("m_Value", score.value);
    record.Set<int32_t>("m_Date", score.date);
    record.SetText("m_FormattedValue", score.formattedValue);
    record.SetText("m_PlayerID", score.playerID);
    record.Set<int32_t>("m_Rank", score.rank);
}

template<class Record>
ScriptingArrayPtr MakeRecordArray(const char* className, const std::vector<Record>& records)
{
    // Used only to find the class before the array is made. With no records the result is an array
    // of length zero; null means the class wasn't found or the array couldn't be made.
    ScriptRecord probe(className);
    if (probe.GetClass() == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingNewArray(probe.GetClass(), (int)records.size());
    for (size_t i = 0; i < records.size() && array != nullptr; ++i)
    {
        // A new record for each element, so nothing carries over from the one before.
        ScriptRecord record(className);
        Fill(record, records[i]);
        // The size without header is also the step between elements: 40-byte records put element 2
        // at 80 bytes into the data.
        record.CopyTo(ScriptingArrayElementAddress(array, (int)i, (int)record.GetSize()));
    }
    return array;
}

// Script values of the arguments: the records live in `records` until the call returned.
void AddArgument(ScriptingArguments& arguments, const GameCenterArgument& argument, ScriptRecord& record)
{
    switch (argument.kind)
    {
        case GameCenterArgument::kInt: arguments.AddInt((int32_t)argument.number); break;
        case GameCenterArgument::kBoolean: arguments.AddBoolean(argument.number != 0); break;
        // For example, 3000000000 is added as -1294967296, which a UInt32 parameter reads as
        // 3000000000 again.
        case GameCenterArgument::kUnsigned:
            // The same 32 bits as an int: the kind a UInt32 parameter takes.
            arguments.AddInt((int32_t)(uint32_t)argument.number);
            break;
        case GameCenterArgument::kString:
        {
            // The pointer itself must not be null; missing text is told by `present` and passed as
            // a null reference, as SetText does for fields.
            const GKText* text = static_cast<const GKText*>(argument.pointer);
            if (text->present)
                arguments.AddString(text->value.c_str());
            else
                arguments.AddObject(nullptr);
            break;
        }
        case GameCenterArgument::kTexture:
            arguments.AddObject(ScriptingObjectFromNative(static_cast<Texture2D*>(const_cast<void*>(argument.pointer))));
            break;
        case GameCenterArgument::kUserProfile:
            Fill(record, *static_cast<const GcUserProfileRecord*>(argument.pointer));
            arguments.AddStruct(record.GetData());
            break;
        case GameCenterArgument::kAchievementDescription:
            Fill(record, *static_cast<const GcAchievementDescriptionRecord*>(argument.pointer));
            arguments.AddStruct(record.GetData());
            break;
        case GameCenterArgument::kScore:
            Fill(record, *static_cast<const GcScoreRecord*>(argument.pointer));
            arguments.AddStruct(record.GetData());
            break;
        // Arrays don't use `record`: MakeRecordArray builds its own for each element.
        case GameCenterArgument::kAchievements:
            arguments.AddArray(MakeRecordArray("GcAchievementData",
                *static_cast<const std::vector<GcAchievementRecord>*>(argument.pointer)));
            break;
        case GameCenterArgument::kScores:
            arguments.AddArray(MakeRecordArray("GcScoreData",
                *static_cast<const std::vector<GcScoreRecord>*>(argument.pointer)));
            break;
    }
}

// Names the struct class Invoke needs before AddArgument fills the record. A new struct kind needs
// a case in both places, and the class must own the field names its Fill writes. Null marks kinds
// whose record stays unused.
const char* RecordClassName(GameCenterArgument::Kind kind)
{
    switch (kind)
    {
        case GameCenterArgument::kUserProfile: return "GcUserProfileData";
        case GameCenterArgument::kAchievementDescription: return "GcAchievementDescriptionData";
        case GameCenterArgument::kScore: return "GcScoreData";
        default: return nullptr;
    }
}

void Invoke(ScriptingInvocation& invocation, const GameCenterArgument* arguments, int count)
{
    // At most two arguments; their records stay here until the call returned.
    ScriptRecord first(count > 0 ? RecordClassName(arguments[0].kind) : nullptr);
    ScriptRecord second(count > 1 ? RecordClassName(arguments[1].kind) : nullptr);
    ScriptRecord* records[] = {&first, &second};
    // The bound matches the two records above; arguments past the second would be dropped.
    for (int i = 0; i < count && i < 2; ++i)
        AddArgument(invocation.arguments, arguments[i], *records[i]);
    invocation.Invoke(nullptr, false);
}

class ScriptRuntimeCalls : public GameCenterScriptCalls
{
public:
    void CallStatic(const char* method, const GameCenterArgument* arguments, int count) override
    {
        ScriptingInvocation invocation("KemraEngine.dll", kNamespace, "GameCenterPlatform", method);
        Invoke(invocation, arguments, count);
    }
    void CallOwner(ScriptingObjectPtr owner, const char* method, const GameCenterArgument& argument) override
    {
        if (owner == nullptr)
            return;
        // The method is looked up on the owner's own class, and `object` must be set before Invoke
        // so that it runs on that instance. A null owner drops the call.
        ScriptingInvocation invocation(ScriptingObjectGetClass(owner), method);
        invocation.object = owner;
        Invoke(invocation, &argument, 1);
    }
};

ScriptRuntimeCalls s_ScriptRuntimeCalls;
// Never null, since the setter turns null into the default, so it is dereferenced unchecked. It
// doesn't own a replacement, which must outlive its use.
GameCenterScriptCalls* s_Calls = &s_ScriptRuntimeCalls;
}

GameCenterScriptCalls& GetGameCenterScriptCalls()
{
    return *s_Calls;
}

void SetGameCenterScriptCallsForTests(GameCenterScriptCalls* calls)
{
    s_Calls = calls != nullptr ? calls : &s_ScriptRuntimeCalls;
}

void CallGameCenterScript(const char* method)
{
    GetGameCenterScriptCalls().CallStatic(method, nullptr, 0);
}

void CallGameCenterScript(const char* method, const GameCenterArgument& argument)
{
    GetGameCenterScriptCalls().CallStatic(method, &argument, 1);
}

void CallGameCenterScript(const char* method, const GameCenterArgument& first, const GameCenterArgument& second)
{
    // CallStatic wants consecutive arguments, so both are copied side by side. The copies are
    // shallow: their pointers still refer to the caller's data.
    const GameCenterArgument arguments[] = {first, second};
    GetGameCenterScriptCalls().CallStatic(method, arguments, 2);
}
