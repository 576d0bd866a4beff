#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/oneCoreSpeech.hpp"
#include "core/uwpOcr.hpp"
#include "support/recording_host.hpp"

namespace ostrevan::testing {

// What callbacks received, in arrival order, with a bounded wait for more.
template <typename Call>
class Calls {
public:
    void add(Call call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        arrived_.notify_all();
    }

    // Waits up to five seconds for `count` calls; returns what has arrived by then.
    std::vector<Call> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
        return calls_;
    }

    std::vector<Call> all() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Call> calls_;
};

struct SpeechCall {
    std::optional<std::vector<std::uint8_t>> audio;  // empty when the pointer was NULL
    std::int32_t length;
    std::optional<Text> markers;  // empty when the pointer was NULL
    std::uint32_t thread;
};

struct OcrCall {
    std::optional<Text> json;  // empty when the pointer was NULL
    std::uint32_t thread;
};

class SpeechCalls : public Calls<SpeechCall> {
public:
    explicit SpeechCalls(ThreadIds& threads) : threads_(threads) {}
    SpeechCallback callback();

private:
    ThreadIds& threads_;
};

class OcrCalls : public Calls<OcrCall> {
public:
    explicit OcrCalls(ThreadIds& threads) : threads_(threads) {}
    OcrCallback callback();

private:
    ThreadIds& threads_;
};

}  // namespace ostrevan::testing
