// The front end the build embedded, against the files it was built from.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/embedded_assets.hpp"
#include "platform/shell/script_hash.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace context {
namespace {

namespace fs = std::filesystem;

// The table the build generated from frontend/dist.
const fs::path kDist = test_support::build_dir() / "frontend" / "dist";

std::set<std::string> dist_paths() {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
        if (entry.is_regular_file()) paths.insert("/" + fs::relative(entry.path(), kDist).generic_string());
    }
    return paths;
}

TEST(EmbeddedAssets, EveryBuiltFileRoundTripsThroughTheTable) {
    std::set<std::string> embedded;
    for (const platform::shell::EmbeddedFile& file : embedded_assets().list()) {
        embedded.insert(std::string(file.path));
        const auto content = embedded_assets().lookup(file.path);
        ASSERT_TRUE(content.has_value()) << file.path;
        EXPECT_EQ(*content, test_support::read_file(kDist / std::string(file.path).substr(1))) << file.path;
    }
    EXPECT_EQ(embedded, dist_paths());
    EXPECT_EQ(embedded_assets().list().front().path, "/index.html");
}

TEST(EmbeddedAssets, TheLoadingPageReferencesOnlyFilesOfTheTable) {
    const std::string page = *embedded_assets().lookup("/index.html");
    EXPECT_NE(page.find("Starting Vestrel..."), std::string::npos);
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);

    const std::regex reference(R"re((?:src|href)="([^"]+)")re");
    int references = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1];
        EXPECT_TRUE(embedded_assets().lookup(target).has_value()) << target;
        ++references;
    }
    EXPECT_GE(references, 3);  // bundle, style sheet, icon
}

TEST(EmbeddedAssets, ScriptHashesMatchTheBundleAndTheInlineScript) {
    std::vector<std::string> bundles;
    for (const std::string& path : dist_paths()) {
        if (path.ends_with(".js")) bundles.push_back(path);
    }
    ASSERT_EQ(bundles.size(), 1u);
    const std::string bundle = *embedded_assets().lookup(bundles.front());
    const std::string hash = platform::shell::script_hash_source(bundle);

    const auto hashes = embedded_assets().script_hashes_for("/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0], hash);
    EXPECT_EQ(hashes[0].size(), 53u);

    const std::string page = *embedded_assets().lookup("/index.html");
    const std::size_t open = page.find("<script>");
    const std::size_t close = page.find("</script>", open);
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(hashes[1], platform::shell::script_hash_source(page.substr(open + 8, close - open - 8)));

    std::string changed = bundle;
    changed.back() = changed.back() == ';' ? ' ' : ';';
    EXPECT_NE(platform::shell::script_hash_source(changed), hash);
}

}  // namespace
}  // namespace context
