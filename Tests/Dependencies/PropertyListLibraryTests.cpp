/*
 * Exercises three small libraries: a plist dictionary goes to binary and back, a random UUID is
 * printed in upper case, and an HTTP server on its own thread parses a multipart form.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <plist/plist.h>
#include <uuid.h>

TEST(PropertyListLibraryTests, BinaryRoundTrip)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "code", plist_new_uint(1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, "bplist00", 8));
    plist_t back = nullptr;
    plist_from_memory(bytes, length, &back);
    plist_to_bin_free(bytes);
    ASSERT_NE(nullptr, back);
    uint64_t code = 0;
    plist_get_uint_val(plist_dict_get_item(back, "code"), &code);
    EXPECT_EQ(1u, code);
    plist_free(back);
    plist_t broken = nullptr;
    // The header is well formed but what follows is not, so no tree may come back.
    plist_from_memory("bplist00garbage", 15, &broken);
    EXPECT_EQ(nullptr, broken);
}

TEST(PropertyListLibraryTests, UuidTextIsUpperCase)
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    EXPECT_EQ(36u, std::strlen(text));
    EXPECT_EQ('-', text[8]);
    for (char c : std::string(text))
        EXPECT_FALSE(c >= 'a' && c <= 'z');
}

TEST(PropertyListLibraryTests, HttpServerParsesMultipart)
{
    httplib::Server server;
    std::string name;
    server.Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        name = req.get_file_value("a").content;
        res.set_content("ok", "text/plain");
    });
    // Binding happens before the thread starts, so the port is already known when the client is
    // built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    httplib::MultipartFormDataItems items = {{"a", "value", "", ""}};
    auto result = client.Post("/", items);
    // The thread is stopped and joined before the asserts, because an early return with it still
    // joinable would terminate the process. After the join, name can be read without a race.
    server.stop();
    thread.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(200, result->status);
    EXPECT_EQ("value", name);
}
