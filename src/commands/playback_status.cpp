#include "commands/playback_status.hpp"

namespace commands::playback_status {

nlohmann::json playback_status(bool is_playing, const nlohmann::json& progress, std::string_view message) {
    return {{"isPlaying", is_playing}, {"progress", progress}, {"statusMessage", message}};
}

nlohmann::json stopped_playback_status() { return playback_status(false, 0.0, "Automation stopped"); }

}  // namespace commands::playback_status
