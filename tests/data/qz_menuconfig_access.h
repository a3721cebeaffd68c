// The tests' access to the menu tree's count of walked nodes.
#pragma once

#include <cstdint>

#include "data/qz_menuconfig.h"

namespace quorl {

struct TMenuConfigTestAccess {
    // Nodes the searches and NodeIDs have looked at since the tree was made.
    static std::uint64_t NodesWalked(const TMenuConfig& AConfig) { return AConfig.FNodesWalked; }
};

}  // namespace quorl
