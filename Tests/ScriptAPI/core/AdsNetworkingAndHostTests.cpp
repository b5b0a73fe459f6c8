// The iOS advertisement and notification classes, the legacy networking
// value types and bit stream, and the master server's host record, over
// stand-in natives registered under the rows' names (the platform and
// networking natives are declared only).
#include <bit>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "ScriptAPI/core/AdsAndNotifications.h"
#include "ScriptAPI/networking/Networking.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"
#include "Tests/Support/LogCapture.h"

using namespace scriptapitests;
namespace KE = KemraEngine;
using KE::iOS::ADBannerView;
using KE::iOS::LocalNotification;

namespace
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Callbacks for the events.
struct AdProbe : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.AdProbe";
    static void First() { Calls().push_back("first"); }
    // Records itself before raising, so the trace proves that the callback ran and was not merely
    // skipped.
    static void Raising()
    {
        Calls().push_back("raising");
        covane::RaiseNew("System", "InvalidOperationException", "no");
    }
    static void Last() { Calls().push_back("last"); }
};
constexpr covane::MethodDef kAdProbeMethods[] = {
    COVANE_METHOD(AdProbe, First, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(AdProbe, Raising, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(AdProbe, Last, covane::kMethodPublic | covane::kMethodStatic),
};
constexpr covane::ClassDef kAdProbe = covane::WithMethods(covane::DeclareClass(kAssembly, "ScriptAPITests", "AdProbe",
    "System.Object", covane::kTypePublic, sizeof(AdProbe)), kAdProbeMethods);
COVANE_REGISTER_CLASS(AdProbe, kAdProbe)

covane::Delegate* Handler(const char* method)
{
    // Makes a new static delegate on every call, with a null target and a method that takes no
    // parameters. Two calls with the same name give distinct objects for the same method.
    return covane::DelegateNew(covane::ClassFromFullName("KemraEngine.iOS.ADBannerView/BannerWasLoadedDelegate"),
        nullptr, covane::ClassGetMethod(covane::ClassFromFullName(AdProbe::kScriptTypeName), method, 0));
}

// The stand-in notification: a fire date in seconds since the reference date.
double& StoredFireDate()
{
    static double s_Seconds = 0.0;
    return s_Seconds;
}
double StandInGetFireDate(ScriptingObjectPtr)
{
    return StoredFireDate();
}
void StandInSetFireDate(ScriptingObjectPtr, double seconds)
{
    StoredFireDate() = seconds;
}
void StandInInitWrapper(ScriptingObjectPtr)
{
    Calls().push_back("InitWrapper");
}

// The stand-in stream: reading answers 1 for a bool; writing records it.
bool& StreamReads()
{
    static bool s_Reading = true;
    return s_Reading;
}
// The bool crosses as a 32-bit integer passed by pointer, so the same call can fill the value in
// when reading or take it when writing.
void StandInSerializeb(ScriptingObjectPtr, int32_t* value)
{
    if (StreamReads())
        *value = 1;
    else
        Calls().push_back("wrote " + std::to_string(*value));
}
void StandInUnassigned(KE::NetworkViewID* value)
{
    *value = KE::NetworkViewID{};
}
bool StandInCompare(KE::NetworkViewID* lhs, KE::NetworkViewID* rhs)
{
    // Two identifiers are equal when all three fields match; a shared id alone is not enough.
    return lhs->levelPrefix == rhs->levelPrefix && lhs->id == rhs->id && lhs->type == rhs->type;
}
ScriptingObjectPtr StandInNullView()
{
    // Leaves a mark in the trace, because a null result alone would not show that this path was
    // taken.
    Calls().push_back("NullNetworkView");
    return nullptr;
}

class AdsNetworkingAndHostTests : public ScriptAPITest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the registrations and the static event below belong to
        // the script world that it prepares.
        ScriptAPITest::SetUp();
        static bool s_Installed = false;
        if (!s_Installed)
        {
            s_Installed = true;
            covane::RegisterInternalCallTyped("KemraEngine.iOS.LocalNotification::GetFireDate", &StandInGetFireDate);
            covane::RegisterInternalCallTyped("KemraEngine.iOS.LocalNotification::SetFireDate", &StandInSetFireDate);
            covane::RegisterInternalCallTyped("KemraEngine.iOS.LocalNotification::InitWrapper", &StandInInitWrapper);
            covane::RegisterInternalCallTyped("KemraEngine.BitStream::Serializeb", &StandInSerializeb);
            covane::RegisterInternalCallTyped("KemraEngine.NetworkViewID::INTERNAL_get_unassigned", &StandInUnassigned);
            covane::RegisterInternalCallTyped("KemraEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare", &StandInCompare);
            covane::RegisterInternalCallTyped("KemraEngine.NetworkMessageInfo::NullNetworkView", &StandInNullView);
        }
        Calls().clear();
        ADBannerView::onBannerWasLoaded = nullptr;
    }
    void TearDown() override
    {
        // The event is static, so a handler left on it would be called in the next test. It is
        // dropped before the base fixture tears down.
        ADBannerView::onBannerWasLoaded = nullptr;
        ScriptAPITest::TearDown();
    }

    static LocalNotification* NewNotification()
    {
        // Allocation and construction are separate steps. Construct is what calls InitWrapper, so
        // every notification made here adds that entry to the trace.
        auto* notification = KE::NewOf<LocalNotification>();
        notification->Construct();
        return notification;
    }
};

// 2020-01-01 10:00:00 in ticks.
constexpr int64_t kTicks20200101At10 = 637134696000000000;

// TZ set for the length of a scope.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* zone)
    {
        // The text is copied into a string before setenv runs, because the pointer from getenv may
        // not stay valid once the variable changes.
        const char* previous = getenv("TZ");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("TZ", zone, 1);
        // The C library caches the zone, so tzset makes it read the new value of TZ.
        tzset();
    }
    ~TimeZoneScope()
    {
        // A variable that was not set is removed again rather than set to an empty string, since
        // the two are different settings for the C library.
        if (m_HadPrevious)
            setenv("TZ", m_Previous.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this second call the restored variable would not reliably reach local time
        // conversions in later tests.
        tzset();
    }

private:
    bool m_HadPrevious = false;
    std::string m_Previous;
};
}

TEST_F(AdsNetworkingAndHostTests, AnEventWithoutCallbacksDoesNothingAndARaisingOneStopsTheRest)
{
    // Firing with no handler added must neither raise nor record anything.
    ADBannerView::FireBannerWasLoaded();
    EXPECT_TRUE(Calls().empty());
    ADBannerView::add_onBannerWasLoaded(Handler("First"));
    ADBannerView::add_onBannerWasLoaded(Handler("Raising"));
    ADBannerView::add_onBannerWasLoaded(Handler("Last"));
    // The handlers run in the order they were added, and the exception leaves the fire call at the
    // second one, so "last" is missing from the trace.
    const Raised raised = RaisedBy([] { ADBannerView::FireBannerWasLoaded(); });
    EXPECT_EQ("System.InvalidOperationException", raised.className);
    EXPECT_EQ((std::vector<std::string>{"first", "raising"}), Calls());
    // Handler builds a new delegate here, so removal has to match on the method and target and not
    // on object identity.
    ADBannerView::remove_onBannerWasLoaded(Handler("Raising"));
    Calls().clear();
    ADBannerView::FireBannerWasLoaded();
    EXPECT_EQ((std::vector<std::string>{"first", "last"}), Calls());
}

TEST_F(AdsNetworkingAndHostTests, AFireDateInUniversalTimeGoesAsSecondsSinceTheReferenceAndReadsBackUnspecified)
{
    LocalNotification* notification = NewNotification();
    EXPECT_EQ((std::vector<std::string>{"InitWrapper"}), Calls());
    EXPECT_EQ(631139040000000000, LocalNotification::m_NSReferenceDateTicks);
    notification->set_fireDate(covane::DateTime::FromTicks(kTicks20200101At10, covane::DateTime::kUtc));
    // The tick difference is 5995656000000000, and at ten million ticks a second that makes
    // 599565600 seconds.
    EXPECT_DOUBLE_EQ(599565600.0, StoredFireDate());
    const covane::DateTime back = notification->get_fireDate();
    EXPECT_EQ(kTicks20200101At10, back.Ticks());
    // Just a number of seconds is stored, so the universal kind given to the setter does not
    // survive the round trip.
    EXPECT_EQ(covane::DateTime::kUnspecified, back.GetKind());
}

TEST_F(AdsNetworkingAndHostTests, ALocalFireDateIsShiftedByTheLocalOffset)
{
    TimeZoneScope berlin("Europe/Berlin");
    LocalNotification* notification = NewNotification();
    // A date of unspecified kind is treated as local time. In both cases 10:00 in Berlin is 09:00
    // universal time, which gives 599562000 seconds.
    for (covane::DateTime::Kind kind : {covane::DateTime::kLocal, covane::DateTime::kUnspecified})
    {
        notification->set_fireDate(covane::DateTime::FromTicks(kTicks20200101At10, kind));
        EXPECT_DOUBLE_EQ(599565600.0 - 3600.0, StoredFireDate()) << "winter time is an hour ahead";
    }
    // 0.00123456789 seconds is 12345.6789 ticks, and the fraction is cut off, leaving 12345 ticks
    // after the reference date.
    StoredFireDate() = 1.23456789e-3;
    EXPECT_EQ(631139040000012345, notification->get_fireDate().Ticks()) << "truncated to whole ticks";
    // A NaN must not reach the integer conversion as it is; the expected result is an offset of
    // zero, the reference date itself.
    StoredFireDate() = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(631139040000000000, notification->get_fireDate().Ticks());
}

TEST_F(AdsNetworkingAndHostTests, ABoolCrossesTheStreamAsOneOrZero)
{
    auto* stream = KE::NewOf<KE::BitStream>();
    bool value = false;
    // When reading, the stream overwrites the value, which starts as false so that the change to
    // true is visible.
    StreamReads() = true;
    stream->SerializeBool(&value);
    EXPECT_TRUE(value);
    StreamReads() = false;
    value = false;
    stream->SerializeBool(&value);
    value = true;
    stream->SerializeBool(&value);
    // The earlier read adds nothing to the trace, so the two entries are exactly the two writes,
    // false as 0 and true as 1.
    EXPECT_EQ((std::vector<std::string>{"wrote 0", "wrote 1"}), Calls());
    // Comparing the bit pattern pins the constant exactly, with no tolerance and no rounding of a
    // decimal literal in the test.
    EXPECT_EQ(0x3727C5ACu, std::bit_cast<uint32_t>(KE::BitStream::kDefaultMaxDelta));
}

TEST_F(AdsNetworkingAndHostTests, PlayersCompareByIndexAndAreNeverViewIdentifiers)
{
    EXPECT_EQ(-1, KE::NetworkPlayer::get_unassigned().index);
    const KE::NetworkPlayer a{7};
    const KE::NetworkPlayer b{7};
    EXPECT_TRUE(KE::NetworkPlayer::op_Equality(a, b));
    // Equal players must hash alike, or hashed collections would fail to find one by the other.
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_EQ("7", Utf8(a.ToString()));
    covane::Object* boxedPlayer = covane::BoxValue(covane::ClassFromFullName("KemraEngine.NetworkPlayer"), &b);
    EXPECT_TRUE(a.Equals(boxedPlayer));
    // The view carries the player's number 7 on purpose, so the comparisons with the other boxed
    // type can fail on type alone.
    const KE::NetworkViewID view{0, 7, 0};
    EXPECT_FALSE(view.Equals(boxedPlayer));
    covane::Object* boxedView = covane::BoxValue(covane::ClassFromFullName("KemraEngine.NetworkViewID"), &view);
    EXPECT_TRUE(view.Equals(boxedView));
    EXPECT_FALSE(a.Equals(boxedView));
    // The hash is the exclusive or of the three fields: 2 ^ 5 is 7, and 7 ^ 1 is 6.
    EXPECT_EQ(int32_t(2 ^ 5 ^ 1), (KE::NetworkViewID{2, 5, 1}).GetHashCode());
    {
        LogCapture capture;
        KE::NetworkPlayer made{};
        // Constructing from an address and port logs one message and leaves the index at 0. The
        // inner scope ends this capture before the next one begins.
        made.Construct(Text("10.0.0.1"), 25000);
        EXPECT_EQ(0, made.index);
        EXPECT_EQ(1u, capture.Count());
    }
    LogCapture capture;
    const KE::NetworkMessageInfo info{1.5, a, KE::NetworkViewID{}};
    EXPECT_EQ(nullptr, info.get_networkView());
    EXPECT_EQ((std::vector<std::string>{"NullNetworkView"}), Calls());
    EXPECT_EQ(1u, capture.Count());
}

TEST_F(AdsNetworkingAndHostTests, ANewHostRecordIsEmptyAndItsFlagsReadAnyNonZeroAsTrue)
{
    auto* host = KE::NewOf<KE::HostData>();
    host->Construct();
    EXPECT_FALSE(host->get_natAssisted());
    EXPECT_EQ(nullptr, host->get_gameType());
    EXPECT_EQ(nullptr, host->get_gameName());
    EXPECT_EQ(0, host->get_connectedPlayers());
    EXPECT_EQ(0, host->get_playerLimit());
    EXPECT_EQ(nullptr, host->get_ipAddresses());
    EXPECT_EQ(0, host->get_port());
    EXPECT_FALSE(host->get_passwordProtected());
    EXPECT_EQ(nullptr, host->get_comment());
    EXPECT_EQ(nullptr, host->get_hostTag());
    // The flag is an integer field and is written directly here, since a value such as 7 cannot be
    // passed through a bool setter.
    host->passwordProtected = 7;
    EXPECT_TRUE(host->get_passwordProtected());
    host->set_natAssisted(true);
    // The field is read directly to show that the setter stores exactly 1 or 0, which the bool
    // getter would hide.
    EXPECT_EQ(1, host->natAssisted);
    host->set_natAssisted(false);
    EXPECT_EQ(0, host->natAssisted);
}
