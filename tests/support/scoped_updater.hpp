#pragma once
// Registers an updater as the application's for one scope, and puts back the
// one registered before. Only for suites that link the updater.
//
//   test_support::ScopedUpdater updater(std::make_shared<updater::Updater>(settings, version, target));

#include <memory>

#include "support/scoped.hpp"
#include "updater/registered_updater.hpp"

namespace test_support {

struct UpdaterSlot {
    using Value = std::shared_ptr<const updater::Updater>;
    Value installed() const { return updater::installed_updater(); }
    void install(Value updater) const { updater::register_updater(std::move(updater)); }
};

using ScopedUpdater = Scoped<UpdaterSlot>;

}  // namespace test_support
