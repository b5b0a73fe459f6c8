/*
 * Covers the InputManager from key names to stored data. Key and joystick state goes in through
 * setters, ProcessInput combines the joysticks, GetAxis looks values up by name, and NextFrame
 * ends the frame. The later tests write the axes to bytes and read them back through the streamed,
 * type tree and byte-swapping readers, then compare by writing again. Expected key codes, sizes
 * and default axes are fixed numbers, so a change to the tables or the layout shows up here.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Owns each manager made through Create, so a test that needs a second one to read into never
// deletes it itself.
class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override { input = Create(); }
    void TearDown() override
    {
        // The list includes `input`, which therefore must not be deleted separately.
        for (InputManager* made : m_Made)
            DeleteObject(made);
    }
    InputManager* Create()
    {
        InputManager* made = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(made);
        return made;
    }
    InputAxis& Axis(const char* name)
    {
        for (InputAxis& axis : input->GetAxes())
            if (axis.GetName() == name)
                return axis;
        ADD_FAILURE() << name;
        return input->GetAxes()[0];
    }

    InputManager* input = nullptr;
    std::vector<InputManager*> m_Made;
};
}

TEST(KeyNames, FollowTheTableAndMatchExactly)
{
    const struct
    {
        const char* name;
        KeyCode code;
    } rows[] = {{"space", 32}, {"Space", 0}, {"", 0}, {"joystick 11 button 19", 569}, {"joystick 1 button 0", 350},
        {"joystick button 19", 349}, {"mouse 6", 329}, {"a", 97}, {"A", 0}, {"0", 48}, {"[0]", 256}, {"f15", 296},
        {"world 95", 255}, {"undo", 322}, {"\\", 92}, {"page down", 281}, {"nonsense", 0}};
    // Lookup is exact in case, and 0 stands for no key. Each joystick takes 20 codes from 350 on:
    // joystick 11 button 19 is 350 + 10 x 20 + 19 = 569.
    for (const auto& row : rows)
        EXPECT_EQ(row.code, StringToKeyCode(row.name)) << row.name;
    // 570 is one past the last code. Codes without a name, in range or not, give an empty string
    // and not null, which the loop below relies on when it reads the first character.
    EXPECT_STREQ("", KeyCodeToString(570));
    EXPECT_STREQ("", KeyCodeToString(37));
    EXPECT_STREQ("", KeyCodeToString(65));
    EXPECT_STREQ("", KeyCodeToString(-1));
    EXPECT_STREQ("joystick 2 button 0", KeyCodeToString(370));
    EXPECT_STREQ("return", KeyCodeToString(13));
    for (KeyCode code = 1; code < kKeyCodeCount; ++code)
    {
        if (KeyCodeToString(code)[0] != '\0')
        {
            // The round trip also shows that no two codes share a name, since the second would
            // come back as the first.
            EXPECT_EQ(code, StringToKeyCode(KeyCodeToString(code))) << code;
        }
    }
}

TEST(KeyNames, TheAxisHashIsTheEnginesFNV)
{
    // Axes are compared by this hash elsewhere, so its values are pinned here.
    EXPECT_EQ(0xf9ffccc3u, HashStringFNV("Horizontal"));
    EXPECT_EQ(0x5902879eu, HashStringFNV(""));
}

TEST_F(InputManagerTest, APressAndReleaseBetweenFramesReadsAsAllThreeForOneFrame)
{
    input->SetKeyState(32, 1);
    input->SetKeyState(32, 0);
    // The release is recorded but the key counts as held until NextFrame, so a tap shorter than a
    // frame is not lost.
    EXPECT_TRUE(input->GetKey(32));
    EXPECT_TRUE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKeyUp(32));
    input->NextFrame();
    EXPECT_FALSE(input->GetKey(32));
    EXPECT_FALSE(input->GetKeyDown(32));
    EXPECT_FALSE(input->GetKeyUp(32));
}

TEST_F(InputManagerTest, ARepeatedPressAndAReleaseOfAnUnheldKeyRecordNothing)
{
    input->SetKeyState(97, 1);
    input->NextFrame();
    // The key is already held, so a repeated press is not a new key-down.
    input->SetKeyState(97, 1);
    EXPECT_FALSE(input->GetKeyDown(97));
    EXPECT_TRUE(input->GetKey(97));
    input->SetKeyState(98, 0);
    EXPECT_FALSE(input->GetKeyUp(98));
    // Codes outside the table, at either end, are ignored.
    input->SetKeyState(570, 1);
    input->SetKeyState(-5, 1);
    EXPECT_FALSE(input->GetKey(570));
    // Mouse buttons are keys from 323 on, so 323 is button 0.
    input->SetKeyState(323, 1);
    EXPECT_TRUE(input->GetMouseButton(0));
}

TEST_F(InputManagerTest, JoystickRowZeroTakesTheLargestMagnitudeAndTheLowerJoystickOnTies)
{
    // On axis 0 the value -0.7 wins over 0.5 and keeps its sign; on axis 3 the magnitudes tie and
    // joystick 1 wins.
    input->SetJoystickAxis(1, 0, 0.5f);
    input->SetJoystickAxis(2, 0, -0.7f);
    input->SetJoystickAxis(1, 3, 0.5f);
    input->SetJoystickAxis(2, 3, -0.5f);
    // Joystick 12 and axis 28 lie outside the table: the writes are dropped and the reads answer
    // 0.
    input->SetJoystickAxis(12, 0, 1.0f);
    input->SetJoystickAxis(1, 28, 1.0f);
    input->ProcessInput(0.125f);
    EXPECT_FLOAT_EQ(-0.7f, input->GetJoystickAxis(0, 0));
    EXPECT_FLOAT_EQ(0.5f, input->GetJoystickAxis(0, 3));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(12, 0));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(1, 28));
    // Row 0 is rebuilt every frame.
    input->SetJoystickAxis(2, 0, 0.0f);
    input->ProcessInput(0.125f);
    // With joystick 2 back at rest, joystick 1's 0.5 is the largest. A maximum carried over from
    // the last frame would still answer -0.7.
    EXPECT_FLOAT_EQ(0.5f, input->GetJoystickAxis(0, 0));
}

TEST_F(InputManagerTest, GetAxisTakesTheLargestMagnitudeTheEarlierOnTiesAndZeroForUnknownNames)
{
    InputManager::Axes& axes = input->GetAxes();
    // The default axes also use these names and would take part in the comparison.
    axes.clear();
    axes.emplace_back("Horizontal");
    axes.back().SetValue(0.3f);
    axes.emplace_back("Horizontal");
    axes.back().SetValue(-0.3f);
    axes.emplace_back("Vertical");
    axes.back().SetValue(-0.2f);
    axes.emplace_back("Vertical");
    axes.back().SetValue(0.6f);
    LogCapture log;
    // 0.3 and -0.3 tie, so the first axis wins; for "Vertical" the later 0.6 beats -0.2.
    EXPECT_FLOAT_EQ(0.3f, input->GetAxis("Horizontal"));
    EXPECT_FLOAT_EQ(0.6f, input->GetAxis("Vertical"));
    EXPECT_EQ(0.0f, input->GetAxis("horizontal"));
    EXPECT_EQ(0.0f, input->GetAxis(""));
    // An unknown name answers 0 without logging anything.
    EXPECT_EQ(0u, log.Count());
}

TEST_F(InputManagerTest, GetAxisSeesEveryChangeToTheAxesMadeBetweenQueries)
{
    InputManager::Axes& axes = input->GetAxes();
    axes.clear();
    axes.emplace_back("Horizontal");
    axes.back().SetValue(0.3f);
    axes.emplace_back("Vertical");
    axes.back().SetValue(0.5f);
    // These queries, one hit and one miss, come before the changes so that anything a lookup
    // remembers is already filled when the axes change.
    EXPECT_FLOAT_EQ(0.3f, input->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, input->GetAxis("Fire1"));

    // Renamed in place: the count and the storage stay as they were.
    axes[1].SetName("Horizontal");
    // Two axes now have this name, and 0.5 beats the 0.3 of the first.
    EXPECT_FLOAT_EQ(0.5f, input->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, input->GetAxis("Vertical"));
    // A copy over an axis brings its name along.
    axes[0] = InputAxis("Fire1");
    axes[0].SetValue(-0.9f);
    // This name was a miss earlier and must be found now.
    EXPECT_FLOAT_EQ(-0.9f, input->GetAxis("Fire1"));
    EXPECT_FLOAT_EQ(0.5f, input->GetAxis("Horizontal"));
    // Added, then removed again.
    axes.emplace_back("Horizontal");
    axes.back().SetValue(-0.7f);
    EXPECT_FLOAT_EQ(-0.7f, input->GetAxis("Horizontal"));
    // Removes the 0.5 axis and moves the -0.7 one into its place, so a remembered index would be
    // out of date.
    axes.erase(axes.begin() + 1);
    EXPECT_FLOAT_EQ(-0.7f, input->GetAxis("Horizontal"));
    axes.pop_back();
    EXPECT_EQ(0.0f, input->GetAxis("Horizontal"));
    axes.clear();
    EXPECT_EQ(0.0f, input->GetAxis("Fire1"));
    // Many axes, so the table grows.
    for (int i = 0; i < 40; ++i)
    {
        axes.emplace_back(i % 2 == 0 ? "Even" : ("Odd" + std::to_string(i)).c_str());
        axes.back().SetValue(0.01f * float(i));
    }
    // "Even" belongs to twenty axes, i = 0 to 38, and the largest value is 0.01 x 38.
    EXPECT_FLOAT_EQ(0.38f, input->GetAxis("Even"));
    EXPECT_FLOAT_EQ(0.39f, input->GetAxis("Odd39"));
    EXPECT_FLOAT_EQ(0.01f, input->GetAxis("Odd1"));
}

TEST_F(InputManagerTest, GetAxisTellsApartNamesThatShareTheirEndsOrDifferOnlyInTheMiddle)
{
    // Every length from 1 to 24 and names equal but for one byte at the
    // front, the middle or the back: each answers its own value, and a
    // prefix, a longer name or one byte changed answers 0.
    const std::string base = "abcdefghijklmnopqrstuvwx";
    std::vector<std::string> names;
    for (size_t length = 1; length <= base.size(); ++length)
        names.push_back(base.substr(0, length));
    for (size_t at : {size_t(0), size_t(5), size_t(11), size_t(12), size_t(19), size_t(23)})
    {
        std::string changed = base;
        // '#' does not occur in the base string, so every changed name is new.
        changed[at] = '#';
        names.push_back(changed);
    }
    InputManager::Axes& axes = input->GetAxes();
    axes.clear();
    for (size_t i = 0; i < names.size(); ++i)
    {
        axes.emplace_back(names[i].c_str());
        // Values run from 0.01 to 0.30 and none repeats or is 0, so a match with the wrong name or
        // a miss cannot pass unnoticed.
        axes.back().SetValue(0.01f * float(i + 1));
    }
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_FLOAT_EQ(0.01f * float(i + 1), input->GetAxis(names[i].c_str())) << names[i];
    // None of these five is in the list: one is a byte too long, the others end in a byte that no
    // listed name has there.
    EXPECT_EQ(0.0f, input->GetAxis((base + "y").c_str()));
    EXPECT_EQ(0.0f, input->GetAxis("abcdefghijklmnopqrstuvw_"));
    EXPECT_EQ(0.0f, input->GetAxis("abcdefghijk_"));
    EXPECT_EQ(0.0f, input->GetAxis("abc_"));
    EXPECT_EQ(0.0f, input->GetAxis("_"));
}

TEST_F(InputManagerTest, NextFrameClearsTheFramesStateAndKeepsPositionAndHeldKeys)
{
    input->GetMouseDelta()[0] = 3.0f;
    input->GetMouseDelta()[3] = 1.0f;
    input->SetMousePosition(10.0f, 20.0f);
    input->m_InputString = "typed";
    input->SetKeyState(32, 1);
    input->SetJoystickAxis(1, 0, 0.5f);
    // Mouse movement and typed text belong to one frame and are dropped; position, held keys and
    // joystick values last until something changes them.
    input->NextFrame();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, input->GetMouseDelta()[i]);
    EXPECT_EQ(10.0f, input->GetMousePosition()[0]);
    EXPECT_EQ(20.0f, input->GetMousePosition()[1]);
    EXPECT_TRUE(input->m_InputString.empty());
    EXPECT_TRUE(input->GetKey(32));
    EXPECT_EQ(0.5f, input->GetJoystickAxis(1, 0));

    // Goes further than NextFrame: held keys and joystick values are dropped too, while the mouse
    // position stays.
    input->CheckConsistency();
    EXPECT_FALSE(input->GetKey(32));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(1, 0));
    EXPECT_EQ(10.0f, input->GetMousePosition()[0]);
}

TEST_F(InputManagerTest, TheDefaultAxesAreWrittenAsStoredAndReadBackEqualByEveryReader)
{
    const std::vector<uint8_t> bytes = WriteObjectBytes(*input);
    ASSERT_EQ(1420u, bytes.size());
    // Each string is a length word followed by its characters, padded to four bytes, so
    // "Horizontal" takes 4 + 10 + 2 = 16 bytes.
    std::vector<uint8_t> first = Bytes({0x0a, 0, 0, 0, 'H', 'o', 'r', 'i', 'z', 'o', 'n', 't', 'a', 'l', 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 4, 0, 0, 0, 'l', 'e', 'f', 't', 5, 0, 0, 0, 'r', 'i', 'g', 'h', 't', 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 1, 0,
        0, 0, 'd', 0, 0, 0, 0x00, 0x00, 0x40, 0x40, 0x6f, 0x12, 0x83, 0x3a, 0x00, 0x00, 0x40, 0x40, 0x01, 0x00, 0x00, 0x00,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(88u, first.size());
    EXPECT_EQ(Bytes({18, 0, 0, 0}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    // The count fills the first 4 bytes, so the first axis covers bytes 4 to 91.
    EXPECT_EQ(first, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 92));

    InputManager* streamed = Create();
    // Emptied first, so that equal bytes afterwards can only come from the read and not from the
    // defaults.
    streamed->GetAxes().clear();
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, *streamed));
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));
    // The hash is not among the stored fields, so loading has to compute it again from the name.
    EXPECT_EQ(input->GetAxes()[0].GetNameHash(), streamed->GetAxes()[0].GetNameHash());
    // Keys are stored by name and turned back into codes on loading.
    EXPECT_EQ(StringToKeyCode("right"), streamed->GetAxes()[0].positiveButton);

    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    InputManager* typed = Create();
    // Starting from two axes shows that the read replaces the list instead of adding to it.
    typed->GetAxes().resize(2);
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *typed));
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));
    // The current value is not stored either, so a loaded axis starts at rest.
    EXPECT_FLOAT_EQ(0.0f, typed->GetAxis("Horizontal"));
    EXPECT_EQ(HashStringFNV("Cancel"), typed->GetAxes()[17].GetNameHash());
}

TEST_F(InputManagerTest, TheStoredTreeNamesTheFieldsWithTheirFlags)
{
    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("InputManager", root.GetTypeName());
    EXPECT_EQ(2, root.GetNode().m_Version);
    TypeTreeIterator axes = FindTreeChild(root, "m_Axes");
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ("vector", axes.GetTypeName());
    EXPECT_EQ(0x800u, axes.GetNode().m_MetaFlag & 0x800u);
    // The element is not a direct child of the vector node; it is the second child one level
    // further down.
    TypeTreeIterator element = axes.FirstChild().FirstChild().NextSibling();
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("InputAxis", element.GetTypeName());
    EXPECT_EQ(3, element.GetNode().m_Version);
    const char* const fields[] = {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton", "positiveButton",
        "altNegativeButton", "altPositiveButton", "gravity", "dead", "sensitivity", "snap", "invert", "type", "axis",
        "joyNum"};
    TypeTreeIterator field = element.FirstChild();
    // Siblings are walked in step with the list, so the order of the fields counts as well as
    // their names.
    for (const char* name : fields)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.GetName());
        // The generator hands m_Axes's flag down to every field under it.
        EXPECT_EQ(0x800u, field.GetNode().m_MetaFlag & 0x800u) << name;
        field = field.NextSibling();
    }
}

TEST_F(InputManagerTest, VersionOneDataGainsSubmitAndCancelAndStoredNamesAreExact)
{
    InputManager::Axes& axes = input->GetAxes();
    axes.resize(1);
    axes[0].SetName("Only");
    axes[0].positiveButton = StringToKeyCode("space");
    std::vector<uint8_t> bytes = WriteObjectBytes(*input);
    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    // Only the version in the tree is changed; the bytes stay as the current code wrote them, so
    // the reader takes them for old data.
    tree.Nodes()[0].m_Version = 1;
    // "Space" differs from a table name only in case: it loads as no key.
    const std::vector<uint8_t> lower = Bytes({5, 0, 0, 0, 's', 'p', 'a', 'c', 'e'});
    auto at = std::search(bytes.begin(), bytes.end(), lower.begin(), lower.end());
    ASSERT_NE(bytes.end(), at);
    // The match begins with the four length bytes, so offset 4 is the first letter.
    at[4] = 'S';

    InputManager* read = Create();
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *read));
    // The one stored axis, plus two named "Submit" and one "Cancel" appended behind it.
    ASSERT_EQ(4u, read->GetAxes().size());
    EXPECT_EQ("Only", read->GetAxes()[0].GetName());
    EXPECT_EQ(0, read->GetAxes()[0].positiveButton);
    EXPECT_EQ("Submit", read->GetAxes()[1].GetName());
    EXPECT_EQ("Submit", read->GetAxes()[2].GetName());
    EXPECT_EQ("Cancel", read->GetAxes()[3].GetName());

    // The same bytes under version 2 gain nothing, so the added axes depend on the version and not
    // on which names are absent.
    tree.Nodes()[0].m_Version = 2;
    InputManager* current = Create();
    ReadObjectWithTypeTree(tree, bytes, *current);
    EXPECT_EQ(1u, current->GetAxes().size());
}

TEST_F(InputManagerTest, ResetBringsBackTheEighteenDefaults)
{
    input->GetAxes().clear();
    input->m_CompositionString = "composing";
    input->Reset();
    ASSERT_EQ(18u, input->GetAxes().size());
    EXPECT_TRUE(input->m_CompositionString.empty());
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
        "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(names[i], input->GetAxes()[i].GetName()) << i;
    // Picked by index because the name occurs twice: index 1 is the first "Vertical" and index 10
    // the joystick one.
    const InputAxis& vertical = input->GetAxes()[10];
    EXPECT_EQ(InputAxis::kJoystickAxis, vertical.type);
    EXPECT_TRUE(vertical.invert);
    EXPECT_EQ(1, vertical.axis);
    EXPECT_FLOAT_EQ(0.19f, vertical.dead);
    // The second of two axes named "Submit", at 15 and 16.
    const InputAxis& submit = input->GetAxes()[16];
    EXPECT_EQ(StringToKeyCode("enter"), submit.positiveButton);
    EXPECT_EQ(StringToKeyCode("space"), submit.altPositiveButton);
    EXPECT_EQ(1000.0f, submit.gravity);
    const InputAxis& mouseWheel = input->GetAxes()[8];
    EXPECT_EQ(0.0f, mouseWheel.dead);
    EXPECT_EQ(2, mouseWheel.axis);
}

namespace
{
// Reverses four bytes in place by swapping the outer pair and then the inner pair.
void SwapWord(std::vector<uint8_t>& bytes, size_t offset)
{
    std::swap(bytes[offset], bytes[offset + 3]);
    std::swap(bytes[offset + 1], bytes[offset + 2]);
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word;
    // Copied out because a byte offset need not be aligned for a 32-bit read. The word comes out
    // in the machine's own order, so callers read it before swapping it.
    std::memcpy(&word, &bytes[offset], 4);
    return word;
}

// The stored axes with every number byte-swapped, walking the layout:
// count, then per axis seven strings, three floats, two flags and padding,
// three integers.
std::vector<uint8_t> SwapAxes(std::vector<uint8_t> bytes)
{
    // Read before the swap below, which would turn a count of 18 into a huge one.
    const uint32_t count = WordAt(bytes, 0);
    SwapWord(bytes, 0);
    size_t at = 4;
    for (uint32_t axis = 0; axis < count; ++axis)
    {
        for (int string = 0; string < 7; ++string)
        {
            const uint32_t length = WordAt(bytes, at);
            SwapWord(bytes, at);
            // Skips the length word and the characters rounded up to four: a length of 10 takes 12
            // bytes, 4 takes 4 and 0 takes none.
            at += 4 + ((length + 3) & ~3u);
        }
        for (int number = 0; number < 3; ++number, at += 4)
            SwapWord(bytes, at);
        // The two flags are single bytes and have no byte order, so they and their padding are
        // passed over unswapped.
        at += 4;
        for (int number = 0; number < 3; ++number, at += 4)
            SwapWord(bytes, at);
    }
    // Ending exactly at the last byte confirms that the walk matched the stored layout.
    EXPECT_EQ(bytes.size(), at);
    return bytes;
}
}

TEST_F(InputManagerTest, ByteSwappedAxesReadTheSame)
{
    // Zero reads the same in either byte order, so two integers get values that would show a
    // missing swap, one of them negative.
    input->GetAxes()[3].joyNum = 7;
    input->GetAxes()[4].axis = -2;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*input);
    InputManager* swapped = Create();
    swapped->GetAxes().clear();
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedSwapReader>(SwapAxes(bytes), *swapped));
    // Writing uses the machine's own order again, so the result must equal the bytes from before
    // the swap.
    EXPECT_EQ(bytes, WriteObjectBytes(*swapped));
    EXPECT_EQ(7, swapped->GetAxes()[3].joyNum);
    EXPECT_EQ(HashStringFNV("Fire2"), swapped->GetAxes()[3].GetNameHash());
}
