#pragma once
// The front end compiled into the program. The build generates its definition
// from the front end's dist/ folder (tools/embed_assets) into the library
// vestrel_assets, which only the program and the tests and benchmarks that read
// the real front end link: nothing else waits for the front end's build.

#include "platform/shell/asset_table.hpp"

namespace context {

const platform::shell::AssetTable& embedded_assets();

}  // namespace context
