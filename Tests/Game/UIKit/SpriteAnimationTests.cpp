// Sprite flip-books, text lists and typewriter text in player frames.
#include <string>
#include <vector>

#include "Game/UIKit/TypewriterEffect.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UISpriteAnimation.h"
#include "Game/UIKit/UITextList.h"
#include "ScriptAPI/physics/Physics.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::Rect;
using KemraEngine::Vector3;

// Checks a sprite flip-book, a scrolling text list and a typewriter effect by running player
// frames or calling the components directly, then reading back the name or text that the widget
// shows. The first two fixtures have a Make helper that builds the objects, keeps the widget in a
// member for Shown() and returns the component, so Shown() needs that call first. Settings are
// mostly written to fields after the component is added, so a test runs a frame or calls a method
// before it checks their effect. The typewriter test builds its own label and times letters by
// frame number.
std::string Text(covane::String* text)
{
    return covane::StringToUTF8(text);
}

class UISpriteAnimationTest : public UIKitTest
{
protected:
    // A sprite on the kit's first record of an atlas holding `names`, with
    // a flip-book over `prefix` at `fps`.
    UISpriteAnimation* MakeAnimation(const std::vector<const char*>& names, const char* prefix, int32_t fps,
        bool loop)
    {
        auto* atlas = MakeWith<UIAtlas>("Atlas");
        atlas->spriteMaterial = MaterialWithTexture(64, 64);
        for (const char* name : names)
        {
            UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
            entry->name = covane::StringNew(name);
            // The tests compare names and frame counts, so one 8 by 8 rectangle serves every
            // entry.
            entry->outer = entry->inner = Rect{0.0f, 0.0f, 8.0f, 8.0f};
            covane::ListAdd(atlas->spriteList, &entry);
        }
        m_Sprite = MakeWith<UISprite>("Sprite");
        m_Sprite->SetAtlas(atlas);
        // The sprite starts on the first name even when the prefix does not match it. The list
        // must not be empty, since front() on an empty vector is undefined.
        m_Sprite->SetSpriteName(covane::StringNew(names.front()));
        auto* animation = m_Sprite->get_gameObject()->AddComponent<UISpriteAnimation>();
        animation->namePrefix = covane::StringNew(prefix);
        animation->framesPerSecond = fps;
        animation->loop = loop;
        return animation;
    }

    std::string Shown() { return Text(m_Sprite->GetSpriteName()); }

    UISprite* m_Sprite = nullptr;
};

TEST_F(UISpriteAnimationTest, FramesAreThePrefixedNamesSorted)
{
    // The atlas holds walk2 ahead of walk0 and walk1, so the order checked below has to come from
    // sorting. Walk9 drops out because the prefix match respects case.
    UISpriteAnimation* animation = MakeAnimation({"walk2", "idle", "walk0", "walk1", "Walk9"}, "walk", 10, true);
    RunFrames(1);
    ASSERT_EQ(3, animation->GetFrames());
    EXPECT_EQ("walk0", Text(animation->NameAt(0)));
    EXPECT_EQ("walk1", Text(animation->NameAt(1)));
    EXPECT_EQ("walk2", Text(animation->NameAt(2)));
    // An empty prefix takes every sprite.
    animation->SetNamePrefix(covane::StringNew(""));
    // No frame runs between the prefix change and this count, so the list is rebuilt without
    // waiting for an Update.
    EXPECT_EQ(5, animation->GetFrames());
}

TEST_F(UISpriteAnimationTest, APrefixMatchingOneSpriteDoesNotAnimate)
{
    UISpriteAnimation* animation = MakeAnimation({"anim0", "solo", "anim1"}, "solo", 60, true);
    // MakeAnimation leaves the sprite on anim0, the first name, so solo is put on show by hand
    // before any frame runs.
    m_Sprite->SetSpriteName(covane::StringNew("solo"));
    RunFrames(30);
    EXPECT_EQ(1, animation->GetFrames());
    EXPECT_EQ("solo", Shown());
    // A single frame gives nothing to step to, yet that does not count as the end of the run: the
    // animation still reports that it is playing.
    EXPECT_TRUE(animation->GetIsPlaying());
}

TEST_F(UISpriteAnimationTest, ANonLoopingRunStopsOnItsLastFrame)
{
    // 10 frames a second over frames of 1/64 s: a step every seventh frame.
    UISpriteAnimation* animation = MakeAnimation({"anim0", "anim1", "anim2", "anim3"}, "anim", 10, false);
    // Eight frames are 0.125 s, enough for one step of 0.1 s but not for two.
    RunFrames(8);
    EXPECT_EQ("anim1", Shown());
    // Three steps are left to pass anim2 and anim3 and reach the end. At seven frames a step, the
    // whole run needs at most 28 of the 68 frames.
    RunFrames(60);
    EXPECT_FALSE(animation->GetIsPlaying());
    // The index has wrapped to 0 while the sprite still shows anim3, so after a finished run the
    // index does not name the visible frame.
    EXPECT_EQ(0, animation->index);
    EXPECT_EQ("anim3", Shown());
    animation->Reset();
    EXPECT_TRUE(animation->GetIsPlaying());
}

TEST_F(UISpriteAnimationTest, AtMostOneFrameAdvancesPerUpdate)
{
    UISpriteAnimation* animation = MakeAnimation({"anim0", "anim1", "anim2", "anim3"}, "anim", 1000, true);
    RunFrames(1);
    // The index is read after a first frame, so the check does not depend on where that frame
    // leaves it.
    const int32_t before = animation->index;
    RunFrames(2);
    // At 1000 a second, two frames of 1/64 s cover about 31 steps, and 31 % 4 is 3. An index only
    // 2 further on shows that surplus time does not cause extra steps.
    EXPECT_EQ((before + 2) % 4, animation->index);
}

class UITextListTest : public UIKitTest
{
protected:
    // A list object with a label child of scale 10 printing the whole
    // fixture font, 4 lines visible.
    UITextList* MakeList(int32_t style = UITextList::Text)
    {
        auto* font = MakeWith<UIFont>("Font");
        font->bmFont = fontfixture::MakeData(true);
        UITextList* list = MakeWith<UITextList>("List");
        m_Label = MakeWith<UILabel>("Label", list->get_gameObject());
        m_Label->SetFont(font);
        TransformOf(m_Label)->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
        list->textLabel = m_Label;
        list->maxWidth = 1000.0f;
        // A height of 40 over a label scale of 10 gives the 4 visible lines. The width of 1000 is
        // ample for the short lines of AddLines, so each paragraph there stays one line.
        list->maxHeight = 40.0f;
        list->style = style;
        return list;
    }

    void AddLines(UITextList* list, int count)
    {
        for (int i = 1; i <= count; ++i)
            list->Add(covane::StringNew(("line" + std::to_string(i)).c_str()));
    }

    std::string Shown() { return Text(m_Label->GetText()); }

    UILabel* m_Label = nullptr;
};

TEST_F(UITextListTest, AwakeTakesTheChildLabelZeroesItsWidthAndSizesFromTheCollider)
{
    auto* font = MakeWith<UIFont>("Font");
    KemraEngine::GameObject* object = MakeObject("List");
    auto* box = object->AddComponent<KemraEngine::BoxCollider>();
    box->set_size(Vector3(200.0f, 40.0f, 1.0f));
    TransformOf(object)->set_localScale(Vector3(2.0f, 2.0f, 1.0f));
    UILabel* label = MakeWith<UILabel>("Label", object);
    label->SetFont(font);
    label->SetLineWidth(300);
    // The list is added last because it looks for its label and collider as it is added; both must
    // already be in place.
    auto* list = object->AddComponent<UITextList>();
    EXPECT_EQ(label, list->textLabel.Get());
    EXPECT_EQ(0, label->GetLineWidth());
    // The collider's own 200 by 40 is used as it is. Multiplying by the object's scale of 2 would
    // give 400 by 80.
    EXPECT_FLOAT_EQ(200.0f, list->maxWidth);
    EXPECT_FLOAT_EQ(40.0f, list->maxHeight);
}

TEST_F(UITextListTest, AtItsLimitTheOldestParagraphGoes)
{
    UITextList* list = MakeList();
    list->maxEntries = 2;
    AddLines(list, 3);
    ASSERT_EQ(2, list->ParagraphCount());
    EXPECT_EQ("line2", Text(list->ParagraphAt(0)->text));
    EXPECT_EQ("line3", Text(list->ParagraphAt(1)->text));
    EXPECT_EQ("line2\nline3", Shown());
}

TEST_F(UITextListTest, ALimitBelowOneKeepsTheNewestParagraph)
{
    UITextList* list = MakeList();
    // Even with a limit of 0, the paragraph just added survives, so the list never ends an Add
    // empty here.
    list->maxEntries = 0;
    AddLines(list, 3);
    ASSERT_EQ(1, list->ParagraphCount());
    EXPECT_EQ("line3", Shown());
}

TEST_F(UITextListTest, WrappedTextSplitsAtTheSeparators)
{
    UITextList* list = MakeList();
    // 100 units wrap at 16 glyphs of 6: two words of ten do not share a line.
    list->maxWidth = 100.0f;
    list->Add(covane::StringNew("aaaaaaaaaa bbbbbbbbbb"));
    // The two words and their space need 21 glyphs, more than the 16 that fit. totalLines counts
    // wrapped lines, so one paragraph adds two.
    ASSERT_EQ(2, list->totalLines);
    EXPECT_EQ(2u, covane::ArrayLength(list->ParagraphAt(0)->lines));
}

TEST_F(UITextListTest, ScrollingIsClampedToTheEndAndChatCountsFromTheNewest)
{
    struct Case
    {
        int32_t style;
        float scroll;
        float clamped;
        const char* shown;
    };
    // Ten lines with four visible leave 10 - 4 = 6 as the largest scroll, so 20 becomes 6. Text
    // counts down from the oldest line: scroll 2 starts at line3. Chat counts up from the newest:
    // scroll 2 ends at line8.
    const Case cases[] = {
        {UITextList::Text, 20.0f, 6.0f, "line7\nline8\nline9\nline10"},
        {UITextList::Text, 2.0f, 2.0f, "line3\nline4\nline5\nline6"},
        {UITextList::Chat, 0.0f, 0.0f, "line7\nline8\nline9\nline10"},
        {UITextList::Chat, 2.0f, 2.0f, "line5\nline6\nline7\nline8"},
    };
    for (const Case& c : cases)
    {
        // Every case builds a new list, and m_Label moves to the new label, so Shown() reads the
        // list under test.
        UITextList* list = MakeList(c.style);
        AddLines(list, 10);
        list->scroll = c.scroll;
        // Writing the scroll field refreshes nothing by itself. This call clamps the value, stores
        // it back and rebuilds the label's text.
        list->UpdateVisibleText();
        EXPECT_FLOAT_EQ(c.clamped, list->scroll) << c.style << " " << c.scroll;
        EXPECT_EQ(c.shown, Shown()) << c.style << " " << c.scroll;
    }
}

TEST_F(UITextListTest, TheWheelScrollsOnlyWhileTheListIsSelected)
{
    UITextList* list = MakeList(UITextList::Chat);
    AddLines(list, 10);
    list->OnScroll(0.2f);
    EXPECT_FLOAT_EQ(0.0f, list->scroll);
    EXPECT_EQ("line7\nline8\nline9\nline10", Shown());
    list->OnSelect(true);
    list->OnScroll(0.2f);
    // A wheel delta of 0.2 scrolls two lines, a factor of 10, and in Chat style a positive delta
    // moves towards older lines.
    EXPECT_FLOAT_EQ(2.0f, list->scroll);
    EXPECT_EQ("line5\nline6\nline7\nline8", Shown());
}

class TypewriterEffectTest : public UIKitTest
{
};

TEST_F(TypewriterEffectTest, AFullStopWaitsFourDelaysAndTheEffectRemovesItselfWhenDone)
{
    auto* font = MakeWith<UIFont>("Font");
    font->bmFont = fontfixture::MakeData(true);
    UILabel* label = MakeWith<UILabel>("Label");
    label->SetFont(font);
    label->SetText(covane::StringNew("ab.ab"));
    auto* typewriter = label->get_gameObject()->AddComponent<TypewriterEffect>();
    typewriter->charsPerSecond = 10;
    std::vector<int> shownAt;
    // The cap of 200 frames ends the loop if the text stops growing. Five letters need far fewer:
    // three normal delays and one fourfold delay come to about 45 frames.
    for (int frame = 0; frame < 200 && shownAt.size() < 5; ++frame)
    {
        RunFrames(1);
        const size_t length = static_cast<size_t>(covane::StringLength(label->GetText()));
        // Entry i holds the frame at which at least i + 1 letters were first seen, with at most
        // one entry per frame.
        if (length > shownAt.size())
            shownAt.push_back(frame);
    }
    ASSERT_EQ(5u, shownAt.size());
    EXPECT_EQ("ab.ab", Text(label->GetText()));
    // A delay is 0.1 s, 6.4 frames of 1/64 s; after the full stop, 25.6.
    const int afterLetter = shownAt[1] - shownAt[0];
    // Entry 2 is the full stop and entry 3 the letter after it, so this gap is the long wait.
    const int afterStop = shownAt[3] - shownAt[2];
    EXPECT_GE(afterLetter, 6);
    EXPECT_LE(afterLetter, 7);
    EXPECT_GE(afterStop, 25);
    EXPECT_LE(afterStop, 27);
    // Ten frames outlast one more delay of 6.4, which gives the effect time to notice the end of
    // the text and remove itself.
    RunFrames(10);
    EXPECT_EQ(nullptr, label->get_gameObject()->GetComponent<TypewriterEffect>());
}
}
}
