// The streaming JSON writer against the JSON library the tool printed its
// documents with before: the same bytes for every string and every layout.

#include "cli/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using pv::cli::JsonWriter;

std::string libraryString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string writerString(const std::string& text) {
    std::ostringstream out;
    {
        JsonWriter json(out);
        json.value(text);
    }
    return out.str();
}

// Every string of one and two bytes, and of three and four bytes drawn from
// the bytes where UTF-8's rules change: controls, quote, backslash, DEL, the
// edges of the continuation ranges, leads that are never allowed, and the
// leads whose second byte is narrowed (E0, ED, F0, F4).
TEST(JsonWriterTest, EscapesEveryStringLikeTheLibrary) {
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        texts.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    const std::string edges(
        "\x00\x08\x0a\x1f\x22\x41\x5c\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xed\xef"
        "\xf0\xf1\xf4\xf5\xff",
        27);
    for (char a : edges) {
        for (char b : edges) {
            for (char c : edges) {
                texts.push_back({a, b, c});
                for (char d : edges) texts.push_back({a, b, c, d});
            }
        }
    }
    texts.push_back("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 caf\xe9 \xed\xa0\x80 \xe4\xb8");
    int mismatches = 0;
    for (const std::string& text : texts) {
        const std::string want = libraryString(text);
        const std::string got = writerString(text);
        if (got != want && ++mismatches <= 10) {
            ADD_FAILURE() << "for the bytes " << testing::PrintToString(text) << ": "
                          << testing::PrintToString(got) << " instead of "
                          << testing::PrintToString(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Nesting, empty containers, numbers at their limits and a document longer
// than the writer's buffer, laid out as the library lays them out.
TEST(JsonWriterTest, LaysOutDocumentsLikeTheLibrary) {
    nlohmann::json doc = nlohmann::json::object();
    doc["a"] = nlohmann::json::array();
    doc["b"] = nlohmann::json::object();
    doc["c"] = nlohmann::json::array({nlohmann::json::object(), nlohmann::json::array(), 0});
    doc["d"] = {{"max", INT64_MAX}, {"min", INT64_MIN}, {"neg", -1}};
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i) many.push_back({{"i", i}, {"s", "x\"y"}});
    doc["e"] = many;

    std::ostringstream out;
    {
        JsonWriter json(out);
        json.beginObject();
        json.key("a");
        json.beginArray();
        json.endArray();
        json.key("b");
        json.beginObject();
        json.endObject();
        json.key("c");
        json.beginArray();
        json.beginObject();
        json.endObject();
        json.beginArray();
        json.endArray();
        json.value(std::int64_t{0});
        json.endArray();
        json.key("d");
        json.beginObject();
        json.key("max");
        json.value(INT64_MAX);
        json.key("min");
        json.value(INT64_MIN);
        json.key("neg");
        json.value(std::int64_t{-1});
        json.endObject();
        json.key("e");
        json.beginArray();
        for (int i = 0; i < 20000; ++i) {
            json.beginObject();
            json.key("i");
            json.value(std::int64_t{i});
            json.key("s");
            json.value("x\"y");
            json.endObject();
        }
        json.endArray();
        json.endObject();
        json.newline();
    }
    EXPECT_EQ(out.str(), doc.dump(2) + "\n");
}

}  // namespace
