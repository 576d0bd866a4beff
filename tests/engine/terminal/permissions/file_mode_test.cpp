// chmod modes compared by the permission bits they grant.
#include "engine/terminal/permissions/file_mode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine::terminal::permissions {
namespace {

TEST(FileMode, OctalAndSymbolicSpellingsGiveTheirBits) {
    struct Case {
        std::string mode;
        std::optional<unsigned> bits;
    };
    const Case cases[] = {
        {"777", 0777},
        {"0777", 0777},
        {"000777", 0777},
        {"1777", 0777},  // the sticky bit is not a permission
        {"755", 0755},
        {"0", 0},
        {"a+rwx", 0777},
        {"ugo+rwx", 0777},
        {"a=rwx", 0777},
        {"+rwx", 0777},  // no class: all three, whatever the umask leaves out
        {"u=rwx,g=rwx,o=rwx", 0777},
        {"u=rwx,go=u", 0777},
        {"u+rwX,g+rwx,o+rwxt", 0777},
        {"a+rwx,o-w", 0775},
        {"u=rw,go=r", 0644},
        {"go-w", 0},
        {"a+rwx-x", 0666},
        // Not modes
        {"", std::nullopt},
        {"8", std::nullopt},
        {"77777", std::nullopt},
        {"777a", std::nullopt},
        {"u", std::nullopt},
        {"a+rwx,", std::nullopt},
        {"x+r", std::nullopt},
        {"/etc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(permission_bits(c.mode), c.bits);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
