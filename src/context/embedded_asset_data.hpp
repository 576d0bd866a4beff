#pragma once
// Implemented by the source file that the build generates from the front end's
// dist/ folder (tools/embed_assets).

#include "context/asset_table.hpp"

namespace context {

const AssetTableData& embedded_asset_data();

}  // namespace context
