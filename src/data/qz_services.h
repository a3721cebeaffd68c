// The program-wide objects: made by the start-up code and handed down to the windows that use them,
// never read from globals. Any of them may be null (in tests, or before it has loaded).
#pragma once

#include <memory>

namespace quorl {

class TAdBlocker;
class TQuorlDB;
class TTrancoList;

struct TProgramServices {
    std::shared_ptr<TQuorlDB> Database;
    std::shared_ptr<TAdBlocker> Blocker;
    std::shared_ptr<TTrancoList> Tranco;
};

}  // namespace quorl
