/*
 * Keeps PERMISSIONS in step with its file. read and write load the file on first use and read it
 * again when its identity differs from seen_; write also does so whenever trust is in question.
 * take merges each new reading with this process's own view over base_, and fail_closed or
 * keep_over_unparsable take over when the file is not believed or does not parse. save_now writes
 * under the file's lock through save_over, merging once more with what it finds there. The
 * state-changing private methods run under the exclusive lock of mutex_, which write guards hold
 * for as long as they live.
 */
#include "engine/terminal/permissions/permissions_store.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/policy_merge.hpp"

namespace engine::terminal::permissions {
namespace {

// Compares only the text the file would hold.
bool same_in_file(const TerminalPermissions& a, const TerminalPermissions& b) {
    return to_file_text(a) == to_file_text(b);
}

// What lives only in memory goes on from one policy in effect to the next.
void carry_memory(TerminalPermissions& from, TerminalPermissions& to) {
    // The fields are moved out of `from`; both callers replace the old policy in effect right
    // afterwards.
    to.session_allowlist = std::move(from.session_allowlist);
    to.unsaved = std::move(from.unsaved);
    to.dropped = std::move(from.dropped);
}

std::string path_text() { return config_path().value_or("").string(); }

}  // namespace

PermissionsReadGuard PolicyStore::read() {
    for (;;) {
        {
            std::shared_lock lock(mutex_);
            if (in_effect_ && !file_changed()) return {std::move(lock), *in_effect_};
        }
        {
            // Read under the write lock, so concurrent users wait for one reading.
            std::unique_lock lock(mutex_);
            // Another thread may have loaded or read the file between the two locks, so both
            // conditions are checked again here.
            if (!in_effect_) {
                load_first();
            } else if (file_changed()) {
                logger()->info("Reading the terminal policy again from \"{}\": it changed", path_text());
                take_and_save(read_policy());
            }
        }
        // The exclusive lock is dropped before the shared one is taken, so a reset meanwhile
        // leaves in_effect_ empty and the loop starts over.
        std::shared_lock lock(mutex_);
        if (in_effect_) return {std::move(lock), *in_effect_};
    }
}

PermissionsWriteGuard PolicyStore::write() {
    std::unique_lock lock(mutex_);
    // save_change keeps `dropped` only when this flag is set again while this guard is held.
    dropped_at_this_change_ = false;
    if (!in_effect_) {
        load_first();
    } else {
        // The file's trust is checked again at every change: the user may have mended a file not
        // believed, and others may have been let change one that was. Either is then read anew.
        auto reading = read_policy();
        // When the policy was believed, still is, and the identity matches what was last seen, the
        // reading is discarded.
        if (in_effect_->distrusted || reading.distrusted || reading.identity != seen_)
            take_and_save(std::move(reading));
    }
    return {std::move(lock), *in_effect_};
}

bool PolicyStore::narrow(PermissionsWriteGuard& policy, const NarrowingChange& change) {
    if (!change.apply_to(*policy)) return false;
    // While failing closed, the change is also kept in held_back_ and applied to every later
    // reading until the file is believed again.
    if (set_aside_) held_back_.push_back(change);
    return true;
}

core::Result<void> PolicyStore::save_change(PermissionsWriteGuard& policy) {
    auto saved = save_now();
    if (!saved) {
        // The failure stays in the policy as its unsaved note until a later save succeeds.
        policy->unsaved = saved.error();
        return saved;
    }
    policy->unsaved.reset();
    // Changes dropped while this one was made are news still; older ones the saved change follows.
    if (!dropped_at_this_change_) policy->dropped.reset();
    return saved;
}

std::optional<std::string> PolicyStore::unsaved_change() {
    std::shared_lock lock(mutex_);
    if (!in_effect_) return std::nullopt;
    return in_effect_->not_in_file(in_effect_->unsaved);
}

// base_ and loads_ are kept: loads counts first accesses across resets, and load_first sets base_
// again.
void PolicyStore::reset() {
    std::unique_lock lock(mutex_);
    in_effect_.reset();
    set_aside_.reset();
    held_back_.clear();
    seen_.reset();
    read_a_policy_ = false;
}

std::uint64_t PolicyStore::loads() {
    // read also loads the policy if needed, so this is at least 1 afterwards.
    auto policy = read();  // holds the lock the count is written under
    return loads_;
}

// Under the write lock.
void PolicyStore::load_first() {
    ++loads_;
    base_ = TerminalPermissions::defaults();
    in_effect_ = base_;
    auto reading = read_policy();
    // The identity is recorded even for a file not believed or not parsed, so read skips it until
    // it changes.
    seen_ = reading.identity;
    if (reading.distrusted) return fail_closed(reading);
    if (!reading.policy) {
        if (reading.parse_error)
            logger()->warn("Failed to parse terminal permissions: {}", *reading.parse_error);
        logger()->info("Using default terminal permissions");
        // A missing file gives the defaults with no note; only a parse error marks the policy
        // unreadable.
        if (reading.parse_error) keep_over_unparsable(*reading.parse_error);
        return;
    }
    logger()->info("Loaded terminal permissions from \"{}\"", path_text());
    read_a_policy_ = true;
    base_ = std::move(*reading.policy);
    in_effect_ = base_;
    // A failed save of the merged default entries is only logged, not noted as unsaved.
    if (auto added = merge_new_default_entries(*in_effect_); added > 0) {
        logger()->info("Added {} new default commands to allowlist", added);
        if (auto saved = save_now(); !saved)
            logger()->warn("Failed to save updated permissions: {}", saved.error());
    }
}

bool PolicyStore::file_changed() const {
    const auto path = config_path();
    // Without a home folder nothing counts as changed.
    return path && core::identity_at(*path) != seen_;
}

void PolicyStore::fail_closed(const PolicyReading& reading) {
    auto closed = failed_closed(reading);
    carry_memory(*in_effect_, closed);
    // Only the first failure sets the view aside, so after repeated failures set_aside_ still
    // holds the policy last believed, not a closed one.
    if (!set_aside_) set_aside_ = std::move(*in_effect_);
    // Commands start where the policy last believed said, else in the default workspace; the
    // narrowing changes not yet in the file stay in effect.
    closed.default_cwd = set_aside_->default_cwd;
    // The closed policy is rebuilt from each reading, so both sets of changes are applied to it
    // every time.
    for (const auto& change : narrowing_changes(base_, *set_aside_)) change.apply_to(closed);
    for (const auto& change : held_back_) change.apply_to(closed);
    *in_effect_ = std::move(closed);
}

bool PolicyStore::take(PolicyReading reading) {
    const auto before = seen_;
    seen_ = reading.identity;
    if (reading.distrusted) {
        fail_closed(reading);
        return false;
    }
    if (reading.parse_error) {
        keep_over_unparsable(*reading.parse_error);
        return false;
    }
    // Only a file that was distrusted or unparsable until now can make take ask for a save.
    const bool recovering = set_aside_ || in_effect_->unreadable;
    if (!held_back_.empty())
        logger()->info(
            "The terminal policy file is trusted again; the {} changes made meanwhile are applied to it",
            held_back_.size());
    else if (in_effect_->unreadable)
        logger()->info("The terminal policy file {} parses again", path_text());
    read_a_policy_ = read_a_policy_ || reading.policy;
    // A file gone since it was read gives the defaults, as the next start would.
    auto fresh =
        reading.policy ? std::move(*reading.policy) : (before ? TerminalPermissions::defaults() : base_);
    // Changes whose save failed give way where they would widen what the file was given since.
    const auto same_value = in_effect_->unsaved ? SameValue::WideningGivesWay : SameValue::OursWins;
    // base_ is the file as last read, own_view holds this process's changes to it and fresh is the
    // file now; dropped lists the changes of ours that gave way.
    auto [merged, dropped] = merged_change(base_, own_view(), fresh, same_value);
    for (const auto& change : held_back_) change.apply_to(merged);
    carry_memory(*in_effect_, merged);
    if (!dropped.empty()) {
        merged.dropped = fmt::format(
            "changes whose save failed were dropped for the values the terminal policy file {} was given "
            "since: {}",
            path_text(), fmt::join(dropped, "; "));
        logger()->warn("{}", *merged.dropped);
        dropped_at_this_change_ = true;
    }
    held_back_.clear();
    set_aside_.reset();
    base_ = std::move(fresh);
    *in_effect_ = std::move(merged);
    // True only when recovering and the merge holds something the new file lacks, such as a
    // blocklist fragment added while the file was distrusted.
    return recovering && !same_in_file(*in_effect_, base_);
}

void PolicyStore::keep_over_unparsable(const std::string& error) {
    const bool read_before = read_a_policy_ || set_aside_;
    auto why = fmt::format(
        "the terminal policy file {} does not parse ({}): {}, and nothing is saved over the file until it "
        "parses again",
        path_text(), error,
        read_before ? "the policy in effect stays as it was" : "the default policy is in effect");
    // Warns only when the sentence changes, so repeated readings of one broken file do not repeat
    // it.
    if (in_effect_->unreadable != why) logger()->warn("{}", why);
    in_effect_->distrusted.reset();
    in_effect_->unreadable = std::move(why);
}

void PolicyStore::take_and_save(PolicyReading reading) {
    // A failed save is noted in the policy and logged, not returned.
    if (!take(std::move(reading))) return;
    if (auto saved = save_now(); !saved) {
        in_effect_->unsaved = saved.error();
        logger()->warn("Failed to save terminal permissions: {}", saved.error());
    } else {
        in_effect_->unsaved.reset();
    }
}

core::Result<void> PolicyStore::save_now() {
    const auto written = save_over(
        [this](PolicyReading now) -> core::Result<TerminalPermissions> {
            take(std::move(now));
            if (const auto& why = in_effect_->widening_refused()) return core::fail("Not saved: " + *why);
            return *in_effect_;
        },
        &own_view(), options_);
    if (!written) return core::fail(written.error());
    // Recording the written identity keeps file_changed from reading the file back, and base_
    // becomes what was written, so later merges start from it.
    seen_ = *written;
    base_ = *in_effect_;
    read_a_policy_ = true;
    return {};
}

PermissionsReadGuard get_permissions() { return PERMISSIONS.read(); }
PermissionsWriteGuard get_permissions_mut() { return PERMISSIONS.write(); }
bool narrow(PermissionsWriteGuard& policy, const NarrowingChange& change) {
    return PERMISSIONS.narrow(policy, change);
}
core::Result<void> save_change(PermissionsWriteGuard& policy) { return PERMISSIONS.save_change(policy); }
void reset_permissions() { PERMISSIONS.reset(); }

}  // namespace engine::terminal::permissions
