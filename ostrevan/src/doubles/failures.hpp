#pragma once

#include <exception>
#include <map>
#include <mutex>

namespace ostrevan::doubles {

// Operations of a double that a test has told to fail, with what each throws.
template <typename Operation>
class Failures {
public:
    void set(Operation operation, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        errors_[operation] = std::move(error);
    }

    void clear(Operation operation) {
        std::lock_guard lock(mutex_);
        errors_.erase(operation);
    }

    // Throws what was set for the operation, if anything.
    void check(Operation operation) const {
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            if (const auto found = errors_.find(operation); found != errors_.end()) error = found->second;
        }
        if (error) std::rethrow_exception(error);
    }

private:
    mutable std::mutex mutex_;
    std::map<Operation, std::exception_ptr> errors_;
};

}  // namespace ostrevan::doubles
