#pragma once
// One budget for all the work of judging one command line: reading it, the
// values its words expand to, brace and pattern expansions, option clusters,
// path walks, repository reads. It holds a fixed multiple of the line's
// length (with a floor, so short lines never run short), so the judgement
// takes time and memory in proportion to the line whatever its shape; a wait
// for another program (git reading a repository) is paid by the time it takes.
// Once it is spent, or the run is stopped, every later charge fails: the rest
// of the line is unknown. A reading that cannot follow the text for another
// reason (nested beyond what it follows) notes that here too, so the verdict
// knows the line was not read to its end.
//
//   ReadingBudget budget(line.size(), run_stop);
//   if (!budget.charge(path.size())) return "unknown";

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace engine::terminal::permissions {

class ReadingBudget {
public:
    // Units of work (about a byte copied or scanned) each byte of the line may cost.
    static constexpr std::size_t kUnitsPerLineByte = 64;
    // What any line may cost, however short.
    static constexpr std::size_t kFloorUnits = std::size_t{1} << 22;
    // A question to the file system, beside the bytes of the path it names.
    static constexpr std::size_t kFileLookupUnits = 256;
    // A millisecond spent waiting for another program: the floor pays for two
    // seconds of waiting, as much as for the rest of a short line's work.
    static constexpr std::size_t kUnitsPerWaitMillisecond = kFloorUnits / 2000;

    // Told of each charge before it is paid, with the units asked for, and of
    // each look at the stop: what watches the judgement's steps as it goes
    // (and may stop it at one of them).
    using Watch = std::function<void(std::size_t units)>;

    explicit ReadingBudget(std::size_t line_bytes, std::stop_token stop = {}, Watch watch = {});

    // Pays for `units` of work; false, now and from then on, once the budget
    // is spent or the run stopped.
    bool charge(std::size_t units);
    // A question to the file system about `path_bytes` of path.
    bool charge_lookup(std::size_t path_bytes) { return charge(kFileLookupUnits + path_bytes); }
    // Pays for the time spent waiting for another program, a wait held to
    // affordable_wait() at most what is left.
    bool charge_wait(std::chrono::nanoseconds waited);
    // The longest wait what is left of the budget pays for.
    std::chrono::milliseconds affordable_wait() const;
    bool spent() const { return spent_; }
    // Whether the run was stopped: then, as after a charge that found it
    // stopped, every later charge fails and the line was not read to its end.
    // A step that costs nothing asks this as it goes (the watch is told of it
    // as of a charge of nothing).
    bool stopped();

    // The reading could not follow the text to its end; the first reason stays.
    void cut_short(std::string reason);
    // Why the line was not read to its end, when it was not.
    const std::optional<std::string>& cut_short_reason() const { return cut_short_; }

    std::size_t charged() const { return charged_; }
    std::size_t limit() const { return limit_; }

private:
    bool stop_seen();

    std::size_t limit_;
    std::size_t charged_ = 0;
    bool spent_ = false;
    std::stop_token stop_;
    Watch watch_;
    std::optional<std::string> cut_short_;
};

// Pays for one pass over a text as it goes, a stretch at a time, so that no
// long text is read without a payment (and a look at the stop) on the way.
//
//   PaidPass pass(budget, start);
//   for (auto i = start; i < text.size(); ++i) if (!pass.reached(i)) return std::nullopt;
class PaidPass {
public:
    // The bytes read between two payments.
    static constexpr std::size_t kStretch = 4096;

    // `budget` may be none: then the pass is free.
    PaidPass(ReadingBudget* budget, std::size_t from) : budget_(budget), paid_to_(from) {}

    // The pass got to `at`: pays for the stretch behind once it is long
    // enough; false once the budget cannot pay.
    bool reached(std::size_t at) { return !budget_ || at < paid_to_ + kStretch || paid_up_to(at); }
    // Pays for all up to `at`.
    bool paid_up_to(std::size_t at) {
        if (!budget_ || at <= paid_to_) return true;
        return budget_->charge(at - std::exchange(paid_to_, at));
    }

private:
    ReadingBudget* budget_;
    std::size_t paid_to_;
};

}  // namespace engine::terminal::permissions
