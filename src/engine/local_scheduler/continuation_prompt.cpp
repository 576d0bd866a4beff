/*
 * Builds the texts of a scheduled continuation run: a long English date in the local time zone, a
 * follow-up line that starts with that date, and the request whose objective, plan and name are
 * made from the automation's name, its last completion message and the follow-up.
 */
#include "engine/local_scheduler/continuation_prompt.hpp"

#include <fmt/format.h>

#include <array>
#include <ctime>

#include "core/utf8.hpp"

namespace engine::local_scheduler {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

}  // namespace

std::string english_long_date(core::time::Instant t) {
    // Truncates the instant to the system clock's resolution and then to whole seconds before the
    // conversion to local time.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // The result has the form "Weekday, Month day, year"; tm_year counts from 1900, and the day is
    // not zero-padded.
    return fmt::format("{}, {} {}, {}", kWeekdays.at(static_cast<std::size_t>(tm.tm_wday)),
                       kMonths.at(static_cast<std::size_t>(tm.tm_mon)), tm.tm_mday, tm.tm_year + 1900);
}

std::string follow_up_request(std::string_view date, const std::optional<std::string>& prompt) {
    // An absent prompt and one that trims to nothing both give "Continue this run."; a prompt of "
    // check inbox " becomes "(Today's date is D). check inbox".
    const std::string_view trimmed = prompt ? core::utf8::trim(*prompt) : std::string_view();
    return fmt::format("(Today's date is {}). {}", date, trimmed.empty() ? "Continue this run." : trimmed);
}

ContinuationRequest continuation_request(std::int64_t automation_id, std::int64_t execution_run_id,
                                         std::string_view automation_name,
                                         const std::optional<std::string>& completion_message,
                                         std::string follow_up) {
    // objective reads follow_up before it is moved into the last field, because designated
    // initializers are evaluated in declaration order; an absent completion message puts "No
    // previous completion message" into the plan.
    return {.automation_id = automation_id,
            .execution_run_id = execution_run_id,
            .objective = fmt::format("Continue '{}' - {}", automation_name, follow_up),
            .plan = fmt::format(
                "Previous completion: {}\n\nContinue executing this task with today's date context.",
                completion_message.value_or("No previous completion message")),
            .name = fmt::format("{} (Scheduled Continuation)", automation_name),
            .follow_up = std::move(follow_up)};
}

}  // namespace engine::local_scheduler
