// Program services for a window under test that borrow objects the test owns.
#pragma once

#include <memory>

#include "data/qz_services.h"

namespace quorl {

// Not owning: the test keeps `ADatabase` alive longer than the window.
inline TProgramServices BorrowedServices(TQuorlDB* ADatabase) {
    return {std::shared_ptr<TQuorlDB>(std::shared_ptr<TQuorlDB>(), ADatabase), nullptr, nullptr};
}

}  // namespace quorl
