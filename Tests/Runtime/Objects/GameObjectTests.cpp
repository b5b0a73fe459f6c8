/*
 * Exercises game objects in three ways: repairing component lists as loading leaves them,
 * switching and moving hierarchies while the active lists are kept in order, and sending messages
 * and streaming state. Lists with faults are put together by hand with Bare and Append, while
 * ordinary objects come from Make. Probe components write what they are told into the shared log
 * ProbeEvents, which tests clear just before the step they measure. Order matters in many
 * expectations, both in that log and in the active lists, where children stand before their
 * parents.
 */
#include <functional>

#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The helpers are public because the test cases below call Bare through a GameObjectTests
// reference. Each TEST_F body belongs to a derived class, which may not reach protected members
// through a reference to its base.
class GameObjectTests : public SceneTest
{
public:
    GameObject& Bare(const char* name)
    {
        // The object starts with no components, not even a transform, so a test decides the whole
        // list. Its pointer and its ID are recorded together, which keeps the two root lists in
        // step.
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->SetName(name);
        m_Roots.push_back(gameObject);
        m_RootIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static Component* NewComponent(int classID)
    {
        return static_cast<Component*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Appends an entry as loading would: stored class and owner link as given.
    static void Append(GameObject& gameObject, int classID, Component* component, GameObject* owner)
    {
        // Writes to the container directly, so none of the checks of the normal add path apply.
        // The owner may differ from the game object that holds the entry, or be null, which is how
        // broken links are built. With a null component there is no owner to set.
        ComponentPair pair;
        pair.classID = classID;
        pair.component = ResolvedPPtr<Component>(component);
        gameObject.GetComponentContainerInternal().push_back(pair);
        if (component != nullptr)
            component->SetGameObjectInternal(owner);
    }
    static std::vector<int> ClassIDs(const GameObject& gameObject)
    {
        // Keeps list order, so a single comparison checks both which entries survived and where
        // they stand.
        std::vector<int> ids;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            ids.push_back(gameObject.GetComponentClassIDAtIndex(i));
        return ids;
    }
};
}

TEST_F(GameObjectTests, CheckConsistencyRepairsLoadedComponentLists)
{
    // One faulty list: build makes it, logs holds the messages the repair must write, and check
    // looks at the result. An empty logs means the repair has to be silent.
    struct Case
    {
        const char* name;
        std::function<void(GameObjectTests&, GameObject&)> build;
        std::vector<std::string> logs;
        std::function<void(GameObject&)> check;
    };
    const Case cases[] = {
        {"duplicate entry",
            [](GameObjectTests&, GameObject& g) {
                Transform* t = static_cast<Transform*>(NewComponent(4));
                Component* probe = NewComponent(ProbeComponent::kClassID);
                Append(g, 4, t, &g);
                Append(g, ProbeComponent::kClassID, probe, &g);
                // The same pointer is listed twice with a correct owner, so the entry is surplus
                // but the component is good. One of the two entries stays.
                Append(g, ProbeComponent::kClassID, probe, &g);
            },
            {"Object GameObject (named 'g') has multiple entries of the same ProbeComponent component. Removing it!"},
            [](GameObject& g) { EXPECT_EQ((std::vector<int>{4, ProbeComponent::kClassID}), ClassIDs(g)); }},
        {"missing component of an unregistered class",
            [](GameObjectTests&, GameObject& g) {
                Append(g, 4, NewComponent(4), &g);
                // Class 17 is not registered, so the empty entry is dropped without a message. The
                // next case does the same with the registered class 20, and that one is reported.
                Append(g, 17, nullptr, nullptr);
            },
            {},
            [](GameObject& g) { EXPECT_EQ((std::vector<int>{4}), ClassIDs(g)); }},
        {"missing component",
            [](GameObjectTests&, GameObject& g) {
                Append(g, 4, NewComponent(4), &g);
                Append(g, 20, nullptr, nullptr);
            },
            {"Component Camera could not be loaded when loading game object. Cleaning up!"},
            [](GameObject& g) { EXPECT_EQ((std::vector<int>{4}), ClassIDs(g)); }},
        {"foreign owner and broken owner",
            [](GameObjectTests& test, GameObject& g) {
                GameObject& other = test.Bare("other");
                Append(g, 4, NewComponent(4), &g);
                Component* foreign = NewComponent(ProbeComponent::kClassID);
                // The component names other as its owner, so g gives up its entry. The MeshFilter
                // added below has no owner at all, which conflicts with nobody, so it is kept and
                // pointed at g.
                Append(g, ProbeComponent::kClassID, foreign, &other);
                Append(other, ProbeComponent::kClassID, foreign, &other);
                Append(g, 33, NewComponent(33), nullptr);
            },
            {"Failed to load component (ProbeComponent)! Removing it!",
                "Component (MeshFilter) has a broken GameObject reference. Fixing!"},
            [](GameObject& g) {
                EXPECT_EQ((std::vector<int>{4, 33}), ClassIDs(g));
                EXPECT_EQ(&g, g.GetComponentAtIndex(1).GetGameObjectPtr());
            }},
        {"transform at index 2",
            [](GameObjectTests&, GameObject& g) {
                // The transform has to end up at index 0 with the rest in their old order. Probe,
                // 33, 4 becomes 4, Probe, 33; swapping the first and last entries would give 4,
                // 33, Probe instead.
                Append(g, ProbeComponent::kClassID, NewComponent(ProbeComponent::kClassID), &g);
                Append(g, 33, NewComponent(33), &g);
                Append(g, 4, NewComponent(4), &g);
            },
            {},
            [](GameObject& g) { EXPECT_EQ((std::vector<int>{4, ProbeComponent::kClassID, 33}), ClassIDs(g)); }},
        {"transform then rect transform",
            [](GameObjectTests& test, GameObject& g) {
                Transform* t = static_cast<Transform*>(NewComponent(4));
                // Values that differ from the defaults, so a merge that did not copy them would be
                // noticed. The rotation has unit length: 0.36 + 0.64 = 1.
                t->SetLocalTRSInternal(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
                GameObject& child = test.Bare("child");
                Transform* childTransform = static_cast<Transform*>(NewComponent(4));
                Append(child, 4, childTransform, &child);
                // A parent link has two halves, the child's parent pointer and the parent's child
                // list. Both are set by hand because SetParent is not used here.
                childTransform->SetParentInternal(t);
                t->GetChildrenInternal().push_back(childTransform);
                Append(g, 4, t, &g);
                Append(g, ProbeComponent::kClassID, NewComponent(ProbeComponent::kClassID), &g);
                Append(g, 224, NewComponent(224), &g);
            },
            {"GameObject has multiple Transform components! Merged into single one."},
            [](GameObject& g) {
                // Of the two transforms the RectTransform survives, and it takes index 0. The
                // assertion stops the check early if the list is wrong, since the lines below cast
                // the kept transform to RectTransform.
                ASSERT_EQ((std::vector<int>{224, ProbeComponent::kClassID}), ClassIDs(g));
                Transform& kept = *g.GetTransformComponent();
                EXPECT_EQ(Vector3f(1, 2, 3), kept.GetLocalPosition());
                EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), kept.GetLocalRotation());
                EXPECT_EQ(Vector3f(2, 2, 2), kept.GetLocalScale());
                ASSERT_EQ(1, kept.GetChildrenCount());
                // The child's own pointer has to be redirected as well, or it would still name the
                // transform that was merged away.
                EXPECT_EQ(&kept, kept.GetChild(0).GetParent());
                // The anchored position takes x and y of the copied local position (1, 2, 3).
                EXPECT_EQ(Vector2f(1, 2), static_cast<RectTransform&>(kept).GetAnchoredPosition());
            }},
        {"no transform",
            [](GameObjectTests&, GameObject& g) { Append(g, 33, NewComponent(33), &g); },
            {"Transform component could not be found on game object. Adding one!"},
            [](GameObject& g) { EXPECT_EQ((std::vector<int>{4, 33}), ClassIDs(g)); }},
    };
    for (const Case& c : cases)
    {
        GameObject& g = Bare("g");
        c.build(*this, g);
        // Started after the list is built, so messages from building it are not counted as
        // messages of the repair.
        LogCapture log;
        g.CheckConsistency();
        // The totals are compared as well as the texts, so an unexpected extra message fails the
        // case.
        EXPECT_EQ(c.logs.size(), log.Count()) << c.name;
        for (const std::string& text : c.logs)
        {
            EXPECT_EQ(1u, log.CountContaining(text)) << c.name << ": " << text;
            // Finds the entry that carries the text in order to check its mode: each expected
            // repair message must have the error bit set.
            for (const LogCapture::Entry& entry : log.Entries())
            {
                if (entry.message.find(text) != std::string::npos)
                {
                    EXPECT_EQ(kLogModeError, entry.mode & kLogModeError) << c.name;
                }
            }
        }
        c.check(g);
    }
}

TEST_F(GameObjectTests, AForeignComponentIsHiddenWhenRemoved)
{
    GameObject& g = Bare("g");
    GameObject& other = Bare("other");
    Append(g, 4, NewComponent(4), &g);
    Component* foreign = NewComponent(33);
    Append(g, 33, foreign, &other);
    // The component is listed by its real owner too. The flags checked below are written to the
    // component itself, so they also show through that owner.
    Append(other, 33, foreign, &other);
    LogCapture log;
    g.CheckConsistency();
    EXPECT_EQ(61, foreign->GetHideFlags());
}

// A component read from disk whose game object does not list it would outlive
// that game object's destruction with its address: it lets go of it.
TEST_F(GameObjectTests, ALoadedComponentItsGameObjectDoesNotListLetsGoOfIt)
{
    // Two conditions have to meet before the component lets go: its game object does not list it,
    // and it was read from disk. Each of the other two rows breaks one of them.
    struct Row
    {
        const char* name;
        bool listed;
        AwakeFromLoadMode mode;
        bool keepsGameObject;
    };
    const Row rows[] = {
        {"listed, read from disk", true, kDidLoadFromDisk, true},
        {"not listed, read from disk", false, kDidLoadFromDisk, false},
        {"not listed, made by code", false, kDefaultAwakeFromLoad, true},
    };
    for (const Row& row : rows)
    {
        GameObject& g = Bare("g");
        Append(g, 4, NewComponent(4), &g);
        Component* filter = NewComponent(33);
        if (row.listed)
            Append(g, 33, filter, &g);
        else
            filter->SetGameObjectInternal(&g);
        LogCapture log;
        filter->AwakeFromLoad(row.mode);
        EXPECT_EQ(row.keepsGameObject ? &g : nullptr, filter->GetGameObjectPtr()) << row.name;
        EXPECT_EQ(row.keepsGameObject ? 0u : 1u,
            log.CountContaining("Component (MeshFilter) is not listed by its GameObject. Removing the reference!"))
            << row.name;
        if (!row.listed)
        {
            // An unlisted component is not reached through the component list of g, so the test
            // deletes it itself. The link is cleared first because the row made by code still
            // points at g.
            filter->SetGameObjectInternal(nullptr);
            DeleteObject(filter);
        }
    }
}

TEST_F(GameObjectTests, DeactivationRunsDeepestFirstAndActivationAwakensDescendantsFirst)
{
    GameObject& parent = Make("P");
    GameObject& child = Make("C", &T(parent));
    GameObject& grandchild = Make("G", &T(child));
    AddProbe(parent);
    AddProbe(child);
    AddProbe(grandchild);
    // Drops what creating the objects and adding the probes may have logged, so the log holds the
    // deactivation alone.
    ProbeEvents().clear();

    // One call on the root switches the whole chain P, C, G, and the deepest object is told first.
    // Turning it on again uses the same order.
    parent.SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"G:Deactivate0", "C:Deactivate0", "P:Deactivate0"}), Filter(ProbeEvents(), "Deactivate"));
    for (GameObject* g : {&parent, &child, &grandchild})
    {
        EXPECT_FALSE(g->IsActiveInHierarchy());
        // An inactive object is also unlinked from its active list, not just flagged.
        EXPECT_FALSE(g->GetActiveGONode().IsInList());
    }

    ProbeEvents().clear();
    parent.SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"G:Awake8", "C:Awake8", "P:Awake8"}), Filter(ProbeEvents(), "Awake"));
    EXPECT_TRUE(grandchild.IsActiveInHierarchy());
    EXPECT_TRUE(grandchild.GetActiveGONode().IsInList());
}

TEST_F(GameObjectTests, AnInactiveChildStaysOutOfTheWalk)
{
    GameObject& parent = Make("P");
    GameObject& child = Make("C", &T(parent));
    AddProbe(child);
    // Turned off by its own flag, which the parent's later switching off and on must not override.
    // The prefix "C:" then finds nothing in the log for either switch.
    child.SetActive(false);
    ProbeEvents().clear();
    parent.SetActive(false);
    parent.SetActive(true);
    EXPECT_TRUE(Filter(ProbeEvents(), "C:").empty());
    EXPECT_FALSE(child.IsActiveInHierarchy());
}

// The names at the end of an active list, first to last.
std::vector<std::string> ListTail(GameObjectList& list, size_t count)
{
    std::vector<std::string> names;
    for (GameObjectList::iterator it = list.begin(); it != list.end(); ++it)
        names.push_back(it->GetData()->GetName());
    // The count is capped at the number of names, so asking for more than the list holds returns
    // the whole list instead of reaching before its start.
    return std::vector<std::string>(names.end() - (std::ptrdiff_t)std::min(count, names.size()), names.end());
}

TEST_F(GameObjectTests, AMovedSubtreeIsWalkedChildrenFirstWhetherOrNotItsStateChanges)
{
    GameObject& active = Make("Q");
    GameObject& otherActive = Make("Q2");
    GameObject& inactive = Make("R");
    GameObject& otherInactive = Make("R2");
    inactive.SetActive(false);
    otherInactive.SetActive(false);
    GameObject& p = Make("P");
    GameObject& a = Make("a", &T(p));
    GameObject& b = Make("b", &T(p));
    // Inactive by its own flag, so b is missing from every expected list below, whatever parent P
    // is moved to.
    b.SetActive(false);
    GameObject& c = Make("c", &T(p));
    // The tag puts c in the tagged list, which is why it is checked there and not among the
    // untagged names.
    c.SetTag(20000);
    GameObject& d = Make("d", &T(p));
    GameObject& e = Make("e", &T(d));
    // Created after the subtree, so f stands behind it in the untagged list until the first move
    // brings the subtree to the end.
    Make("f");
    for (GameObject* g : {&p, &a, &b, &c, &d, &e})
        AddProbe(*g);
    ActiveGameObjectLists& lists = *GetActiveGameObjectLists();

    struct Step
    {
        GameObject* parent;
        std::vector<std::string> deactivated;
        std::vector<std::string> awakened;
    };
    // Moves that change no state tell nobody, and still append the active
    // game objects again, children before their parents.
    const Step steps[] = {
        {&active, {}, {}},
        {&inactive, {"a:Deactivate0", "c:Deactivate0", "e:Deactivate0", "d:Deactivate0", "P:Deactivate0"}, {}},
        {&otherInactive, {}, {}},
        {&active, {}, {"a:Awake8", "c:Awake8", "e:Awake8", "d:Awake8", "P:Awake8"}},
        {&otherActive, {}, {}},
    };
    // The steps run in order on the same subtree, each starting from the parent the last one left:
    // active, inactive, inactive, active, active. Probes are told something just at the second and
    // fourth step, where the state of the subtree changes.
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        ProbeEvents().clear();
        ASSERT_TRUE(T(p).SetParent(&T(*step.parent), 0));
        EXPECT_EQ(step.deactivated, Filter(ProbeEvents(), "Deactivate"));
        EXPECT_EQ(step.awakened, Filter(ProbeEvents(), "Awake"));
        EXPECT_FALSE(b.IsActiveInHierarchy());
        EXPECT_FALSE(b.GetActiveGONode().IsInList());
        // The moved objects take on the state of their new parent, b excepted.
        const bool now = step.parent->IsActiveInHierarchy();
        for (GameObject* g : {&p, &a, &c, &d, &e})
        {
            EXPECT_EQ(now, g->IsActiveInHierarchy()) << g->GetName();
            EXPECT_EQ(now, g->GetActiveGONode().IsInList()) << g->GetName();
            // The mark that a walk is running has to be gone again afterwards, even on steps that
            // change no state.
            EXPECT_FALSE(g->IsActivating()) << g->GetName();
        }
        if (now)
        {
            // The walk visits a, then e before its parent d, and P last. It passes over b, which
            // is inactive, and sends c to the other list.
            EXPECT_EQ((std::vector<std::string>{"a", "e", "d", "P"}), ListTail(lists.untagged, 4));
            EXPECT_EQ(std::vector<std::string>{"c"}, ListTail(lists.tagged, 1));
        }
    }
}

TEST_F(GameObjectTests, AMovedSubtreeEndsItsActiveListInWalkOrderWhateverCameAfterIt)
{
    GameObject& first = Make("Q");
    GameObject& second = Make("Q2");
    GameObject& p = Make("P");
    for (const char* name : {"x", "y", "z"})
        Make(name, &T(p));
    // Joins the list after P and its children, so the first move has something to overtake.
    Make("g");
    GameObjectList& untagged = GetActiveGameObjectLists()->untagged;
    const std::vector<std::string> kWalked = {"x", "y", "z", "P"};

    // Each step: whether a game object joins the list before the move.
    for (bool joinsFirst : {false, false, true, false, true})
    {
        SCOPED_TRACE(joinsFirst);
        if (joinsFirst)
            Make("h");
        // Switches between the two active parents, so each step is a real move. P starts under
        // neither of them and therefore goes to the first.
        GameObject& parent = T(p).GetParent() == &T(first) ? second : first;
        // Measured after a possible new object has joined but before the move, so a move that
        // listed an object twice or lost one would change the count.
        const size_t count = untagged.size_slow();
        ASSERT_TRUE(T(p).SetParent(&T(parent), 0));
        EXPECT_EQ(kWalked, ListTail(untagged, 4));
        EXPECT_EQ(count, untagged.size_slow());
    }
    // The two entries named h come from the third and fifth steps. Both stay ahead of the subtree,
    // because a move follows each of them.
    EXPECT_EQ((std::vector<std::string>{"Q", "Q2", "g", "h", "h", "x", "y", "z", "P"}), ListTail(untagged, 9));
}

// A subtree moved again with nothing changed below it keeps its place at
// the end of the list; any change below it between the moves is found by
// the next move as a walk would find it.
TEST_F(GameObjectTests, AMoveAfterAChangeBelowFindsTheChange)
{
    GameObject& first = Make("Q");
    GameObject& second = Make("Q2");
    GameObject& p = Make("P");
    GameObject& x = Make("x", &T(p));
    GameObject& y = Make("y", &T(p));
    GameObject& z = Make("z", &T(p));
    GameObject& w = Make("w", &T(z));
    for (GameObject* g : {&p, &x, &y, &z, &w})
        AddProbe(*g);
    GameObjectList& untagged = GetActiveGameObjectLists()->untagged;
    // Clears the log after the change and before the move, so each step sees just what the move
    // reported. It flips P between two active parents. A failed ASSERT inside the lambda leaves
    // the lambda alone, not the test.
    auto move = [&] {
        ProbeEvents().clear();
        ASSERT_TRUE(T(p).SetParent(&T(T(p).GetParent() == &T(first) ? second : first), 0));
    };

    struct Step
    {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> tail;
        std::vector<std::string> deactivated;
        std::vector<std::string> awakened;
    };
    // The rows build on each other and cannot be reordered: the flag that one row turns off is
    // turned on by the next, and y keeps its new place among its siblings in the last row.
    const Step steps[] = {
        {"nothing", [] {}, {"x", "y", "w", "z", "P"}, {}, {}},
        {"again nothing", [] {}, {"x", "y", "w", "z", "P"}, {}, {}},
        // Turned off without a walk of its own: the move's walk deactivates it.
        {"own flag", [&] { x.SetSelfActiveInternal(false); }, {"y", "w", "z", "P"}, {"x:Deactivate0"}, {}},
        {"own flag back", [&] { x.SetSelfActiveInternal(true); }, {"x", "y", "w", "z", "P"}, {}, {"x:Awake8"}},
        // A child moved out and back comes last among its siblings.
        {"child moved back",
            [&] {
                // Leaving and returning changes the sibling order from x, y, z to x, z, y. With w
                // walked before its parent z, the tail becomes x, w, z, y, P.
                ASSERT_TRUE(T(y).SetParent(&T(first), 0));
                ASSERT_TRUE(T(y).SetParent(&T(p), 0));
            },
            {"x", "w", "z", "y", "P"}, {}, {}},
        {"nothing after", [] {}, {"x", "w", "z", "y", "P"}, {}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        move();
        // Asks for as many names as the row expects, since the subtree has four active objects
        // instead of five while x is off.
        EXPECT_EQ(step.tail, ListTail(untagged, step.tail.size()));
        EXPECT_EQ(step.deactivated, Filter(ProbeEvents(), "Deactivate"));
        EXPECT_EQ(step.awakened, Filter(ProbeEvents(), "Awake"));
        // Both possible parents are active and so is P, so once the move has run, the state of x
        // in the hierarchy depends on its own flag alone.
        EXPECT_EQ(x.IsSelfActive(), x.IsActiveInHierarchy());
        EXPECT_EQ(x.IsSelfActive(), x.GetActiveGONode().IsInList());
    }
}

TEST_F(GameObjectTests, AWalkStartedInsideAWalkIsRefused)
{
    GameObject& g = Make("g");
    AddProbe(g);
    // The handler runs inside the deactivation walk of g and tries to start a second walk on the
    // same object.
    ProbeComponent::onDeactivate = [](ProbeComponent& probe) { probe.GetGameObject().ActivateAwakeRecursivelyInternal(0); };
    LogCapture log;
    g.SetActive(false);
    EXPECT_EQ(1u, log.CountContaining("GameObject is already being activated or deactivated."));
    // The refusal concerns the inner walk alone. The outer one still finishes, leaving g inactive
    // and no longer marked as being in a walk.
    EXPECT_FALSE(g.IsActiveInHierarchy());
    EXPECT_FALSE(g.IsActivating());
}

TEST_F(GameObjectTests, LayersAboveThirtyOneAreRefused)
{
    GameObject& g = Make("g");
    AddProbe(g);
    ProbeEvents().clear();
    {
        // The block ends this capture before the next begins, so the message about layer 32 is
        // counted on its own.
        LogCapture log;
        g.SetLayer(31);
        EXPECT_EQ(0u, log.Count());
    }
    EXPECT_EQ(31u, g.GetLayer());
    EXPECT_EQ((std::vector<std::string>{"g:OnLayersChanged"}), ProbeEvents());
    LogCapture log;
    g.SetLayer(32);
    EXPECT_EQ(1u, log.CountContaining("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(31u, g.GetLayer());
    // Still the one event from the change to layer 31: a refused layer keeps the old value and
    // tells no component.
    EXPECT_EQ(1u, ProbeEvents().size());
}

TEST_F(GameObjectTests, TagChangesMoveBetweenTheActiveLists)
{
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    ActiveGameObjectLists& lists = *GetActiveGameObjectLists();
    EXPECT_EQ(&b, lists.untagged.back()->GetData());
    a.SetTag(20000);
    EXPECT_EQ(&a, lists.tagged.back()->GetData());
    a.SetTag(0);
    // Coming back from the tagged list, a is appended behind b and does not return to its earlier
    // place.
    EXPECT_EQ(&a, lists.untagged.back()->GetData());
    EXPECT_EQ(0u, lists.tagged.size_slow());
}

TEST_F(GameObjectTests, PersistentGameObjectsAreNeverActive)
{
    GameObject& g = Make("g", nullptr, Transform::kClassID, false);
    g.SetIsPersistent(1);
    // The object's own flag is on, yet being persistent outweighs it and keeps the object inactive
    // in the hierarchy.
    g.SetSelfActiveInternal(true);
    EXPECT_FALSE(g.IsActiveInHierarchy());
    g.SetIsPersistent(0);
}

TEST_F(GameObjectTests, ResetKeepsTheActiveStateAndHideFlagsReachComponents)
{
    GameObject& g = Make("g");
    AddProbe(g);
    g.SetLayer(5);
    // The layer goes back to 0, while the active state is left as it was both on the object itself
    // and in the hierarchy.
    g.Reset();
    EXPECT_EQ(0u, g.GetLayer());
    EXPECT_TRUE(g.IsSelfActive());
    EXPECT_TRUE(g.IsActiveInHierarchy());
    g.SetHideFlags(4);
    for (int i = 0; i < g.GetComponentCount(); ++i)
        EXPECT_EQ(4, g.GetComponentAtIndex(i).GetHideFlags());
}

TEST_F(GameObjectTests, RemovingAComponentClearsItsOwnerAndUpdatesTheMask)
{
    GameObject& g = Make("g");
    ProbeComponent& probe = AddProbe(g);
    // The probe handles OnTransformChanged, so the transform now listens.
    EXPECT_EQ(8u, g.GetSupportedMessages());
    EXPECT_TRUE(T(g).GetHasChangeListener());
    // Takes the component out of the list without destroying it, so the pointer stays valid for
    // the checks below and the test has to delete the probe at the end.
    g.RemoveComponentAtIndex(g.GetComponentIndex(&probe));
    EXPECT_EQ(nullptr, probe.GetGameObjectPtr());
    EXPECT_EQ(0u, g.GetSupportedMessages());
    EXPECT_FALSE(T(g).GetHasChangeListener());
    DeleteObject(&probe);
}

TEST_F(GameObjectTests, AHandlerMayDestroyItsOwnGameObjectMidMessage)
{
    GameObject& g = Make("g");
    AddProbe(g);
    // Past the rules (one probe per game object), as loading could.
    Component* second = static_cast<Component*>(CreateObjectFromClassID(ProbeComponent::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g.AddComponentInternal(second);
    // Destroys the game object while its SendMessage is still on the stack, so the loop over the
    // components must not go on to the second probe.
    ProbeComponent::onMessage = [](ProbeComponent& probe, int) { DestroyTree(probe.GetGameObject()); };
    // Saved beforehand because g must not be touched once the message has been sent. Looking up
    // the ID then shows that the object is gone.
    int32_t id = g.GetInstanceID();
    ProbeEvents().clear();
    MessageData data;
    g.SendMessage(kLayerChanged, data);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // The second probe was destroyed with the game object and heard nothing.
    EXPECT_EQ(1u, ProbeEvents().size());
}

// A game object keeps which messages its components' classes take; a
// component that joins, however it joins, is heard from the next message on,
// and one that leaves is not.
TEST_F(GameObjectTests, AReceiverThatJoinsAfterARefusedMessageHearsTheNext)
{
    // One way for a probe to get into the component list, with the messages it is expected to hear
    // at the next move.
    struct Case
    {
        const char* name;
        std::function<void(GameObject&)> join;
        std::vector<std::string> heard;
    };
    const std::string before = "leaf:OnBeforeTransformParentChanged", parent = "leaf:OnTransformParentChanged";
    const Case cases[] = {
        // Added with its awakening: the mask update makes the transform a listener too.
        {"added", [](GameObject& g) { AddProbe(g); }, {before, "leaf:OnTransformChanged:12b", parent}},
        {"appended", [](GameObject& g) { g.AddComponentInternal(NewComponent(ProbeComponent::kClassID)); },
            {before, parent}},
        {"written into the list",
            [](GameObject& g) { Append(g, ProbeComponent::kClassID, NewComponent(ProbeComponent::kClassID), &g); },
            {before, parent}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& a = Make("a");
        GameObject& b = Make("b");
        // The leaf sits one level below the object that moves, so its messages come from the move
        // of an ancestor.
        GameObject& top = Make("top", &T(a));
        GameObject& leaf = Make("leaf", &T(top));
        ProbeEvents().clear();
        // This move happens while leaf has no component that listens. It gives the game object the
        // chance to settle on an answer of "nobody", which the join that follows has to overturn.
        T(top).SetParent(&T(b), 0);
        ASSERT_TRUE(ProbeEvents().empty());

        c.join(leaf);
        // Joining may log events of its own, so they are dropped before the move that counts.
        ProbeEvents().clear();
        T(top).SetParent(&T(a), 0);
        EXPECT_EQ(c.heard, ProbeEvents());

        // The ways of joining do not hand back the probe, so it is looked up by its class.
        Component* probe = leaf.QueryComponentByExactClassID(ProbeComponent::kClassID);
        ASSERT_NE(nullptr, probe);
        leaf.RemoveComponentAtIndex(leaf.GetComponentIndex(probe));
        DeleteObject(probe);
        ProbeEvents().clear();
        // With the probe gone, the same kind of move has to be silent again, so the stored answer
        // is also renewed on removal.
        T(top).SetParent(&T(b), 0);
        EXPECT_TRUE(ProbeEvents().empty());
    }
}

TEST_F(GameObjectTests, TheComponentListStreamsACountAndSixteenBytesAnEntry)
{
    GameObject& g = Make("g");
    // With this flag the component list is left out, which gives the size of the other fields to
    // measure against.
    size_t withoutList = WriteObject(g, kCopyThroughMemory).size();
    // A new game object has one component, its transform: 4 bytes for the count and 16 for the
    // entry.
    EXPECT_EQ(withoutList + 4 + 16, WriteObject(g).size());
    AddProbe(g);
    ASSERT_NE(nullptr, AddComponent(g, 33, nullptr, nullptr));
    // Transform, probe and the component of class 33 make three entries, so the list takes 4 + 3 *
    // 16 = 52 bytes.
    EXPECT_EQ(withoutList + 4 + 3 * 16, WriteObject(g).size());
    EXPECT_EQ(withoutList, WriteObject(g, kCopyThroughMemory).size());
    // Layer 4, name "g" (4 + 1 + 3 padding), tag 2, active flag 1.
    EXPECT_EQ(4u + 8 + 2 + 1, withoutList);
}

TEST_F(GameObjectTests, AStreamedGameObjectReadsBack)
{
    GameObject& source = Make("source");
    source.SetLayer(7);
    source.SetTag(20001);
    dynamic_array<uint8_t> bytes = WriteObject(source);
    // The target starts without components, so the single entry found after reading must come from
    // the stream.
    GameObject& target = Bare("x");
    ReadObject(target, bytes);
    EXPECT_STREQ("source", target.GetName());
    EXPECT_EQ(7u, target.GetLayer());
    EXPECT_EQ(20001, target.GetTag());
    EXPECT_TRUE(target.IsSelfActive());
    ASSERT_EQ(1, target.GetComponentCount());
    EXPECT_EQ(4, target.GetComponentClassIDAtIndex(0));
    // The entry refers to the source's transform and does not carry a copy, so both game objects
    // now list the same component.
    EXPECT_EQ(source.GetTransformComponent(), target.GetComponentPtrAtIndex(0));
    // The list is the source's; the copy must not delete its transform.
    target.GetComponentContainerInternal().clear();
}

namespace
{
// A game object as a build of type version `version` stored it, without its
// component list.
struct StoredGameObject
{
    // Gives the type the same name as the real class, so the stored tree describes a GameObject.
    static const char* GetTypeString() { return "GameObject"; }
    // The version is a field and not a constant so that one type can write the data of several
    // builds.
    int version = 4;
    uint32_t layer = 9;
    EngineString name = "stored";
    uint16_t tag = 2;
    bool active = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(layer, "m_Layer");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(active, "m_IsActive");
    }
};
}

TEST_F(GameObjectTests, AnAssetStoredBeforeVersion4ReadsActive)
{
    // The stored flag is overridden for one combination: a version below 4 and a persistent
    // target. Version 3 with a stored false reads as true when persistent and as false when not,
    // while version 4 keeps the stored false even when persistent.
    struct Case
    {
        int version;
        bool persistent;
        bool storedActive;
        bool expected;
    };
    const Case cases[] = {
        {3, true, false, true},
        {2, true, false, true},
        {3, true, true, true},
        {3, false, false, false},
        {4, true, false, false},
        {4, false, true, true},
    };
    for (const Case& c : cases)
    {
        StoredGameObject stored;
        stored.version = c.version;
        stored.active = c.storedActive;
        TypeTree tree;
        // The tree is made from this very record, so it carries the version set for the case, and
        // the reader can tell an old layout from a current one.
        GenerateRecordTree(stored, tree);
        const std::vector<uint8_t> bytes = WriteBytes(stored);

        GameObject& target = Bare("x");
        // Has to come before the read, because the result depends on whether the target is
        // persistent while its data is being read.
        target.SetIsPersistent(c.persistent ? 1 : 0);
        // The reader reports how far it got; equality with the full size shows that no field was
        // skipped or read short.
        EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, target));
        EXPECT_EQ(c.expected, target.IsSelfActive()) << c.version << " " << c.persistent << " " << c.storedActive;
        EXPECT_STREQ("stored", target.GetName());
        EXPECT_EQ(9u, target.GetLayer());
        EXPECT_EQ(2, target.GetTag());
        // Put back once the checks are done, so the object is not left persistent when the fixture
        // finishes.
        target.SetIsPersistent(0);
    }
}
