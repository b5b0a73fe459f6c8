#include <gtest/gtest.h>
#include <sparsehash/dense_hash_map>

// Integer keys as the engine's tables use them: -1 marks empty slots and -2
// erased ones, so neither can ever be a key.
TEST(SparsehashTests, DenseHashMapWithReservedKeys)
{
    google::dense_hash_map<int, int> map;
    map.set_empty_key(-1);
    map.set_deleted_key(-2);

    for (int key = 0; key < 1000; ++key)
        map[key * 2] = key;
    for (int key = 0; key < 1000; key += 2)
        EXPECT_EQ(map.erase(key * 2), 1u);

    EXPECT_EQ(map.size(), 500u);
    EXPECT_EQ(map.find(0), map.end());
    ASSERT_NE(map.find(2), map.end());
    EXPECT_EQ(map.find(2)->second, 1);
    EXPECT_EQ(map.find(1998)->second, 999);
    EXPECT_EQ(map.count(3), 0u);

    // Erased slots are reused without disturbing the entries around them.
    map[0] = 42;
    EXPECT_EQ(map[0], 42);
    EXPECT_EQ(map.size(), 501u);
    long sum = 0;
    for (const auto& entry : map)
        sum += entry.second;
    EXPECT_EQ(sum, 42 + 250000);  // 1 + 3 + ... + 999 = 250000
}
