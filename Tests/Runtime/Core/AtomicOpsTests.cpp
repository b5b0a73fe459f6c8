/*
 * Checks the 16-byte pointer-and-tag word: its layout, compare-exchange and plain exchange.
 * Callers raise the tag with each replacement, so a word whose pointer has come back still differs
 * from an older read.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/AtomicOps.h"

#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "the tests expect cmpxchg16b"
#endif

TEST(AtomicOpsTests, WordsHaveTheDoubleWordLayout)
{
    EXPECT_EQ(16u, sizeof(AtomicTaggedWord));
    // cmpxchg16b faults on an operand that is not 16-byte aligned, so alignment matters as much as
    // size.
    EXPECT_EQ(16u, alignof(AtomicTaggedWord));
    EXPECT_EQ(32u, sizeof(AtomicNode));
    EXPECT_EQ(16u, alignof(AtomicNode));
}

TEST(AtomicOpsTests, CompareExchangeFromStaleReadFailsOnceTheTagMoved)
{
    int a = 0;
    int b = 0;
    AtomicTaggedWord word = MakeTaggedWord(&a, 5);
    AtomicTaggedWord stale = AtomicLoadTagged(&word);

    // Another thread replaces the pointer and brings the same one back.
    AtomicTaggedWord current = stale;
    ASSERT_TRUE(AtomicCompareExchangeTagged(&word, current, MakeTaggedWord(&b, 6)));
    current = MakeTaggedWord(&b, 6);
    ASSERT_TRUE(AtomicCompareExchangeTagged(&word, current, MakeTaggedWord(&a, 7)));

    // The pointer is &a again, but the tag went from 5 to 7, so the exchange fails. The failed
    // call also writes the word it found into stale, which is why stale now reads &a and 7.
    EXPECT_FALSE(AtomicCompareExchangeTagged(&word, stale, MakeTaggedWord(nullptr, 6)));
    EXPECT_EQ(&a, stale.pointer);
    EXPECT_EQ(7u, stale.tag);
    AtomicTaggedWord now = AtomicLoadTagged(&word);
    EXPECT_EQ(&a, now.pointer);
    EXPECT_EQ(7u, now.tag);
}

TEST(AtomicOpsTests, TagReachesAndWrapsAtTwoToTheThirtyTwo)
{
    int a = 0;
    AtomicTaggedWord word = MakeTaggedWord(&a, 0xFFFFFFFEu);
    AtomicTaggedWord expected = AtomicLoadTagged(&word);
    ASSERT_TRUE(AtomicCompareExchangeTagged(&word, expected, MakeTaggedWord(&a, expected.tag + 1)));
    EXPECT_EQ(0xFFFFFFFFu, AtomicLoadTagged(&word).tag);

    expected = AtomicLoadTagged(&word);
    // Adding 1 to 0xFFFFFFFF gives tag 0.
    ASSERT_TRUE(AtomicCompareExchangeTagged(&word, expected, MakeTaggedWord(nullptr, expected.tag + 1)));
    AtomicTaggedWord wrapped = AtomicLoadTagged(&word);
    EXPECT_EQ(0u, wrapped.tag);
    EXPECT_EQ(nullptr, wrapped.pointer);
    // A carry out of the tag would show up here.
    EXPECT_EQ(0u, wrapped.padding);
}

TEST(AtomicOpsTests, ExchangeReturnsThePreviousWord)
{
    int a = 0;
    AtomicTaggedWord word = MakeTaggedWord(&a, 3);
    // No expected value is passed, so the tag may jump from 3 to 9.
    AtomicTaggedWord previous = AtomicExchangeTagged(&word, MakeTaggedWord(nullptr, 9));
    EXPECT_EQ(&a, previous.pointer);
    EXPECT_EQ(3u, previous.tag);
    EXPECT_EQ(9u, AtomicLoadTagged(&word).tag);
}
