// A program of its own: its start-up registers test handlers and duplicate
// identifiers between the steps where the engine's classes would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One handled message as a test handler saw it. The handler name points to a string literal, so it
// stays valid.
struct Delivery
{
    const char* handler;
    int messageID;
    intptr_t data;
};
std::vector<Delivery> s_Deliveries;
// Start-up runs before the first test, so its log is saved here for the tests that check what was
// reported.
std::vector<LogCapture::Entry> s_LateLog;

void OnComponent(void*, int messageID, MessageData& data)
{
    s_Deliveries.push_back({"Component", messageID, data.data});
}
void OnTransform(void*, int messageID, MessageData& data)
{
    s_Deliveries.push_back({"Transform", messageID, data.data});
}
// Handler for the classes registered with a check callback. It takes whatever message it is
// handed, unlike the two above, which are registered for named messages.
void Generic(void*, int messageID, MessageData& data)
{
    s_Deliveries.push_back({"Generic", messageID, data.data});
}
// Refuses every message, yet the classes using it still show support for the script messages, so
// support is not decided by this answer.
bool CheckNothing(void*, int)
{
    return false;
}

// Same names as built-ins, defined otherwise.
MessageIdentifier s_OtherParameter("OnLayersChanged", MessageIdentifier::kNoOptions, 1);
// The parameter class may agree and the definitions still conflict, because the script type name
// is compared too.
MessageIdentifier s_OtherScriptType("OnPlayerConnected", MessageIdentifier::kSendToScripts, 100000, "NetworkView");
// Equal text at another address: not a conflict.
const char kNetworkPlayerCopy[] = "NetworkPlayer";
// Has its own array so that comparing pointers would wrongly report a conflict; the names have to
// be compared as text.
MessageIdentifier s_SameScriptType("OnServerInitialized", MessageIdentifier::kSendToScripts, 100000, kNetworkPlayerCopy);
// Differs in its options alone, which is reported with a message of its own.
MessageIdentifier s_OtherOptions("OnBecameVisible", MessageIdentifier::kNoOptions);

void RegisterTestHandlers()
{
    // What the classes' initialise callbacks would register.
    MessageRegistry::RegisterMessageCallback(2, kTransformChanged, OnComponent, 100000);
    // Transform derives from Component, so this handler is nearer than the one registered for
    // class 2 and should replace it for transforms.
    MessageRegistry::RegisterMessageCallback(4, kTransformChanged, OnTransform, 100000);
    MessageRegistry::RegisterMessageCallback(2, kDidAddComponent, OnComponent, 0);
    // Deliberately the wrong parameter type, 5 where the message uses 100000.
    MessageRegistry::RegisterMessageCallback(82, kTransformChanged, OnComponent, 5);
    // Type 0 is accepted for a message that has a parameter; the mismatch report is for a
    // differing type other than 0.
    MessageRegistry::RegisterMessageCallback(21, kTransformChanged, OnComponent, 0);
    MessageRegistry::RegisterMessageCheckCallback(114, Generic, CheckNothing);
    // A leaf outside Component inherits no specific handler.
    MessageRegistry::RegisterMessageCheckCallback(1, Generic, CheckNothing);
    // This message gets no ID, so the registration has nothing to attach to and is logged.
    MessageRegistry::RegisterMessageCallback(2, kDestroyedComponent, OnComponent, 0);
    MessageRegistry::RegisterMessageCallback(327, kTransformChanged, OnComponent, 0);
}

// Runs once before the tests and fixes the order of start-up: built-in identifiers, then the
// conflicting copies, then the base class's start-up with the test handlers. The registry is
// global and closed afterwards, so the tests share its one state.
class MessageStartup : public ObjectsStartup
{
public:
    MessageStartup() : ObjectsStartup(RegisterTestHandlers) {}
    void SetUp() override
    {
        // After the built-ins, which the runtime table appends.
        GetRuntimeInitializeCleanupTable().ExecuteInitializations();
        // Added after the built-ins so that the built-in definitions come first and are the ones
        // that stand.
        for (MessageIdentifier* extra : {&s_OtherParameter, &s_OtherScriptType, &s_SameScriptType, &s_OtherOptions})
            RegisterMessageIdentifier(extra);
        // The capture surrounds the base start-up, where conflicts and mismatched handlers are
        // reported.
        LogCapture log;
        ObjectsStartup::SetUp();
        s_LateLog = log.Entries();
    }
};

// Registered during static initialisation, ahead of the test run. The test framework takes
// ownership of the object.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new MessageStartup());

// Counts entries, not occurrences: each comparison adds 0 or 1, so a text found twice in one entry
// counts once.
size_t CountLogged(const std::vector<LogCapture::Entry>& entries, const std::string& text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : entries)
        count += entry.message.find(text) != std::string::npos;
    return count;
}

// Asks about each numbered message in turn, so the result is the number of messages the class
// supports, its inherited ones included.
int SupportBits(int classID)
{
    int bits = 0;
    for (int m = 0; m < GetMessageRegistry()->GetMessageCount(); ++m)
        bits += GetMessageRegistry()->HasMessageCallback(classID, GetMessageRegistry()->GetMessageIdentifier(m));
    return bits;
}
}

TEST(MessageRegistryTests, MessagesAreNumberedInByteOrderOfTheirNames)
{
    const MessageRegistry& registry = *GetMessageRegistry();
    EXPECT_EQ(70, registry.GetMessageCount());
    EXPECT_EQ(321, registry.GetClassCount());
    EXPECT_EQ(0, kForceRecreateCollider.messageID);
    EXPECT_EQ(59, kTransformChanged.messageID);
    EXPECT_EQ(69, kOnWillRenderObject.messageID);
    // A message that was never registered as an identifier keeps -1.
    EXPECT_EQ(-1, kDestroyedComponent.messageID);
    EXPECT_EQ(17, kOnCollisionEnter.messageID);
    // A name that is a prefix of another sorts before it, so the 2D variant directly follows.
    EXPECT_EQ(18, kOnCollisionEnter2D.messageID);
    EXPECT_STREQ("OnTransformChanged", registry.GetMessageName(59));
    EXPECT_EQ(100000, registry.GetMessageParameterClass(59));
    EXPECT_EQ(59, registry.GetMessageIdentifier(59).messageID);
    EXPECT_EQ(-1, registry.FindMessageID("OnDestroyedComponent"));
    int scripted = 0;
    for (int m = 0; m < registry.GetMessageCount(); ++m)
    {
        scripted += (registry.GetMessageIdentifier(m).options & MessageIdentifier::kSendToScripts) != 0;
        if (m > 0)
        {
            // Strictly less, so this also proves that no name appears twice despite the added
            // copies.
            EXPECT_LT(std::string(registry.GetMessageName(m - 1)), std::string(registry.GetMessageName(m)));
        }
    }
    EXPECT_EQ(46, scripted);
    // The copies added under built-in names gave every copy the same ID.
    EXPECT_EQ(kLayerChanged.messageID, s_OtherParameter.messageID);
}

TEST(MessageRegistryTests, ConflictingDefinitionsAreLoggedAndTheFirstStands)
{
    EXPECT_EQ(1u, CountLogged(s_LateLog, "There are conflicting definitions of the message: OnLayersChanged. The "
                                         "parameter of one message has to be the same across all definitions of "
                                         "that message."));
    EXPECT_EQ(1u, CountLogged(s_LateLog, "There are conflicting definitions of the message: OnPlayerConnected."));
    EXPECT_EQ(0u, CountLogged(s_LateLog, "OnServerInitialized"));
    EXPECT_EQ(1u, CountLogged(s_LateLog, "There are conflicting options of the message: OnBecameVisible"));
    // The built-in has parameter class 0 and the later copy 1, so 0 shows that the first
    // definition was kept.
    EXPECT_EQ(0, GetMessageRegistry()->GetMessageParameterClass(kLayerChanged.messageID));
}

TEST(MessageRegistryTests, AGenericHandlerSupportsExactlyTheScriptMessages)
{
    EXPECT_EQ(46, SupportBits(1));
    // The two extra are Component's handlers for kTransformChanged and kDidAddComponent, which are
    // not script messages. The one for kDestroyedComponent adds nothing because that message has
    // no ID.
    EXPECT_EQ(46 + 2, SupportBits(114));
    EXPECT_TRUE(GetMessageRegistry()->HasMessageCallback(114, kOnApplicationQuit));
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(114, kLayerChanged));
    // 114 also inherits Component's handlers through Behaviour.
    EXPECT_TRUE(GetMessageRegistry()->HasMessageCallback(114, kTransformChanged));
}

TEST(MessageRegistryTests, HandlersAreInheritedAndTheNearestWins)
{
    Object* component = CreateObjectFromClassID(2, 0, kMemBaseObject, kCreateObjectDefault);
    Object* transform = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    Object* rect = CreateObjectFromClassID(224, 0, kMemBaseObject, kCreateObjectDefault);
    Object* audioSource = CreateObjectFromClassID(82, 0, kMemBaseObject, kCreateObjectDefault);
    const MessageRegistry& registry = *GetMessageRegistry();
    s_Deliveries.clear();
    MessageData data;
    data.type = 100000;
    data.data = 7;
    EXPECT_TRUE(registry.HandleMessage(component, kTransformChanged, data));
    EXPECT_TRUE(registry.HandleMessage(transform, kTransformChanged, data));
    // Neither RectTransform nor Transform has a test handler for this message, so Component's is
    // reached two levels up.
    EXPECT_TRUE(registry.HandleMessage(rect, kDidAddComponent, data));
    // RectTransform registers its own handler, nearer than Transform's.
    EXPECT_TRUE(registry.HandleMessage(rect, kTransformChanged, data));
    // Four messages were handled but three recorded: the last went to RectTransform's own handler,
    // which does not write to this list.
    ASSERT_EQ(3u, s_Deliveries.size());
    EXPECT_STREQ("Component", s_Deliveries[0].handler);
    EXPECT_EQ(59, s_Deliveries[0].messageID);
    EXPECT_EQ(7, s_Deliveries[0].data);
    EXPECT_STREQ("Transform", s_Deliveries[1].handler);
    EXPECT_STREQ("Component", s_Deliveries[2].handler);
    EXPECT_TRUE(registry.HasMessageCallback(4, kTransformChanged));
    EXPECT_FALSE(registry.HasMessageCallback(1, kTransformChanged));
    // AudioSource's own handler has the wrong type: it gets nothing, not even the inherited one.
    EXPECT_FALSE(registry.HandleMessage(audioSource, kTransformChanged, data));
    // Still three, so the refused message did not fall through to Component's handler.
    EXPECT_EQ(3u, s_Deliveries.size());
    for (Object* object : {component, transform, rect, audioSource})
        DeleteObject(object);
}

TEST(MessageRegistryTests, AMismatchedHandlerTypeIsLoggedAndClearsTheBit)
{
    EXPECT_EQ(1u, CountLogged(s_LateLog, "The message: OnTransformChanged in the class with classID: 82 uses a "
                                         "parameter type that is different from the message's parameter type: 5 != "
                                         "100000."));
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(82, kTransformChanged));
    EXPECT_TRUE(GetMessageRegistry()->HasMessageCallback(21, kTransformChanged));
}

TEST(MessageRegistryTests, MessagesWithoutAnIDRouteNowhere)
{
    EXPECT_EQ(1u, CountLogged(s_LateLog, "The message OnDestroyedComponent has no ID"));
    EXPECT_EQ(1u, CountLogged(s_LateLog, "Message handlers of class 327 are ignored"));
    Object* component = CreateObjectFromClassID(2, 0, kMemBaseObject, kCreateObjectDefault);
    MessageData data;
    s_Deliveries.clear();
    // Component did register a handler for this message, so the refusal comes from the absent ID
    // and not from an absent handler.
    EXPECT_FALSE(GetMessageRegistry()->HandleMessage(component, kDestroyedComponent, data));
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(2, kDestroyedComponent));
    MessageIdentifier unnumbered("OnNeverRegistered", MessageIdentifier::kSendToScripts);
    EXPECT_FALSE(GetMessageRegistry()->HandleMessage(component, unnumbered, data));
    // Class IDs beyond the table and below zero are answered with false instead of being used as
    // an index.
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(1011, kTransformChanged));
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(-1, kTransformChanged));
    EXPECT_TRUE(s_Deliveries.empty());
    DeleteObject(component);
}

TEST(MessageRegistryTests, RegistrationAfterInitializeIsRefused)
{
    LogCapture log;
    MessageRegistry::RegisterMessageCallback(1, kLayerChanged, OnComponent, 0);
    MessageRegistry::RegisterMessageCheckCallback(18, Generic, CheckNothing);
    // One report for each form of registration, specific and generic.
    EXPECT_EQ(2u, log.CountContaining("registered outside start-up"));
    // The log alone would not show that the table was left as it was.
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(1, kLayerChanged));
    EXPECT_FALSE(GetMessageRegistry()->HasMessageCallback(18, kOnApplicationQuit));
}

TEST(MessageRegistryTests, AMessageIsRoutedByAnyClassExactlyWhenSomeClassSupportsIt)
{
    const MessageRegistry& registry = *GetMessageRegistry();
    int routed = 0;
    int unrouted = 0;
    for (int m = 0; m < registry.GetMessageCount(); ++m)
    {
        bool anyClass = false;
        // Stops at the first supporting class. The answer worked out this way class by class must
        // equal the one the registry gives directly.
        for (int classID = 0; classID < registry.GetClassCount() && !anyClass; ++classID)
            anyClass = registry.HasMessageCallback(classID, registry.GetMessageIdentifier(m));
        EXPECT_EQ(anyClass, registry.IsRoutedByAnyClass(m)) << registry.GetMessageName(m);
        (anyClass ? routed : unrouted) += 1;
    }
    // Both answers occur: a specific handler and the generic handlers' script
    // messages route, messages nobody registered do not.
    EXPECT_TRUE(registry.IsRoutedByAnyClass(kTransformChanged.messageID));
    EXPECT_TRUE(registry.IsRoutedByAnyClass(kBeforeTransformParentChanged.messageID));
    // Without these two checks the comparison could pass on a registry that gives every message
    // the same answer.
    EXPECT_GT(unrouted, 0);
    EXPECT_GT(routed, 0);
    // Nothing without an ID, or past the last one.
    MessageIdentifier unnumbered("OnNeverRegistered", MessageIdentifier::kSendToScripts);
    EXPECT_FALSE(registry.IsRoutedByAnyClass(unnumbered.messageID));
    EXPECT_FALSE(registry.IsRoutedByAnyClass(kDestroyedComponent.messageID));
    // IDs run from 0 to the count minus one, so the count itself is the first invalid one.
    EXPECT_FALSE(registry.IsRoutedByAnyClass(registry.GetMessageCount()));
}
