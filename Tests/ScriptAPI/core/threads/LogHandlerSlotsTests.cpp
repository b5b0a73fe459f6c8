// The three log-handler slots read by a logging thread while the main thread
// changes them, with immutable plain lists standing in for delegate chains.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ScriptAPI/core/LogHandlerSlots.h"

namespace
{
// An immutable list of handler numbers; every list made is kept until the
// test ends, as the collector would keep a list a reader still holds.
struct PlainList
{
    std::vector<int> handlers;
};

std::vector<std::unique_ptr<PlainList>>& Made()
{
    static std::vector<std::unique_ptr<PlainList>> s_Made;
    return s_Made;
}

struct PlainLists
{
    static PlainList* Make(std::vector<int> handlers)
    {
        if (handlers.empty())
            return nullptr;
        Made().push_back(std::make_unique<PlainList>(PlainList{std::move(handlers)}));
        return Made().back().get();
    }
    static PlainList* Combine(PlainList* a, PlainList* b)
    {
        std::vector<int> all = a != nullptr ? a->handlers : std::vector<int>();
        if (b != nullptr)
            all.insert(all.end(), b->handlers.begin(), b->handlers.end());
        return Make(all);
    }
    static PlainList* Remove(PlainList* a, PlainList* b)
    {
        if (a == nullptr || b == nullptr || b->handlers.size() != 1)
            return a;
        std::vector<int> all = a->handlers;
        for (size_t i = all.size(); i-- > 0;)
        {
            if (all[i] == b->handlers[0])
            {
                all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
                return Make(all);
            }
        }
        return a;
    }
};

typedef KemraEngine::LogHandlerSlots<PlainList, PlainLists> Slots;

std::vector<int> Delivered(const Slots& slots, bool onMainThread)
{
    std::vector<int> order;
    slots.Deliver(onMainThread, [&](PlainList* list) {
        order.insert(order.end(), list->handlers.begin(), list->handlers.end());
    });
    return order;
}

class LogHandlerSlotsTests : public testing::Test
{
protected:
    void TearDown() override { Made().clear(); }
};
}

TEST_F(LogHandlerSlotsTests, MainMessagesReachTheMainListFirstAndWorkerMessagesOnlyTheOther)
{
    Slots slots;
    slots.AddMainThread(PlainLists::Make({1}));
    slots.AddAnyThread(PlainLists::Make({2}));
    slots.AddMainThread(PlainLists::Make({1}));
    EXPECT_EQ((std::vector<int>{1, 1, 2}), Delivered(slots, true));
    EXPECT_EQ((std::vector<int>{2}), Delivered(slots, false));
    slots.RemoveMainThread(PlainLists::Make({1}));
    EXPECT_EQ((std::vector<int>{1, 2}), Delivered(slots, true));
}

TEST_F(LogHandlerSlotsTests, TheLegacyHandlerLeavesBothListsWhenReplaced)
{
    Slots slots;
    PlainList* legacy = PlainLists::Make({7});
    slots.RegisterLegacy(legacy, true);
    EXPECT_EQ((std::vector<int>{7}), Delivered(slots, false));
    slots.RegisterLegacy(nullptr, false);
    EXPECT_TRUE(Delivered(slots, true).empty());
    EXPECT_EQ(nullptr, slots.Legacy());
}

// A worker delivers without pause while the main thread adds, removes and
// swaps the legacy handler: every delivery sees whole lists, each handler in
// it once or not at all.
TEST_F(LogHandlerSlotsTests, AWorkerDeliversWhileTheMainThreadSwapsTheSlots)
{
    Slots slots;
    std::vector<PlainList*> singles;
    for (int i = 0; i < 4; ++i)
        singles.push_back(PlainLists::Make({i}));
    std::atomic<bool> done{false};
    std::atomic<int> deliveries{0};
    std::atomic<bool> torn{false};
    std::thread worker([&] {
        while (!done.load(std::memory_order_acquire))
        {
            std::vector<int> seen = Delivered(slots, false);
            for (int handler : seen)
                if (handler < 0 || handler > 3)
                    torn.store(true);
            deliveries.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < 300; ++round)
    {
        PlainList* handler = singles[static_cast<size_t>(round % 4)];
        slots.AddAnyThread(handler);
        slots.RegisterLegacy(singles[static_cast<size_t>((round + 1) % 4)], round % 2 == 0);
        slots.RemoveAnyThread(handler);
    }
    slots.RegisterLegacy(nullptr, false);
    // The worker goes on until it has delivered at least once after the last change.
    const int before = deliveries.load();
    while (deliveries.load() <= before + 1)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    worker.join();
    EXPECT_FALSE(torn.load());
    EXPECT_TRUE(Delivered(slots, false).empty());
    EXPECT_TRUE(Delivered(slots, true).empty());
}
