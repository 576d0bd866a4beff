#include <string>
#include <vector>

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "context/built_in_context.hpp"

namespace context {
namespace {

std::string base64_decode(const std::string& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return out;
}

TEST(BuiltInContext, CarriesTheWindowPackageAndFrontEnd) {
    const Context& context = built_in_context();
    ASSERT_EQ(context.app.windows.size(), 1u);
    const auto& window = context.app.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1200, 720));
    EXPECT_EQ(std::pair(window.min_width, window.min_height), std::pair(std::optional(800), std::optional(600)));

    EXPECT_EQ(context.package_info.version, (SemanticVersion{0, 0, 1}));
    EXPECT_EQ(context.package_info.authors, "Dorvan");
    EXPECT_EQ(context.app.default_window_icon.rgba.size(), 16u * 16u * 4u);
    EXPECT_EQ(context.updater.windows_install_mode, "passive");
}

TEST(BuiltInContext, UpdaterKeyIsABase64MinisignPublicKeyFile) {
    const std::string& pubkey = built_in_context().updater.pubkey;
    ASSERT_EQ(pubkey.size(), 152u);
    const std::string file = base64_decode(pubkey);

    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_TRUE(file.starts_with(prefix)) << file;
    ASSERT_TRUE(file.ends_with("\n"));
    const std::size_t line_end = file.find('\n');
    const std::string key_id_text = file.substr(prefix.size(), line_end - prefix.size());
    const std::string key = base64_decode(file.substr(line_end + 1, file.size() - line_end - 2));

    ASSERT_EQ(key.size(), 42u);  // algorithm, key id, Ed25519 key
    EXPECT_EQ(key.substr(0, 2), "Ed");
    // The comment names the key id as hexadecimal of the little-endian number.
    std::string key_id;
    for (int i = 9; i >= 2; --i) key_id += fmt::format("{:02X}", static_cast<unsigned char>(key[i]));
    EXPECT_EQ(key_id_text, key_id);
}

TEST(SemanticVersion, ParsesOnlyThreeDecimalNumbers) {
    const std::vector<std::pair<std::string, std::optional<SemanticVersion>>> cases = {
        {"0.0.1", SemanticVersion{0, 0, 1}},
        {"1.20.300", SemanticVersion{1, 20, 300}},
        {"0.10.0", SemanticVersion{0, 10, 0}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"a.b.c", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parse_semantic_version(text);
        if (expected) {
            ASSERT_TRUE(parsed.has_value()) << text;
            EXPECT_EQ(*parsed, *expected) << text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << text;
        }
    }
    EXPECT_LT(*parse_semantic_version("0.0.1"), *parse_semantic_version("0.0.2"));
    EXPECT_LT(*parse_semantic_version("0.9.9"), *parse_semantic_version("0.10.0"));
}

}  // namespace
}  // namespace context
