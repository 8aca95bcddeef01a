// Built with -fno-rtti (tests/CMakeLists.txt): its control block's vtable
// carries no type information, which is what the vptr check cannot read.
#include "tests/support/foreign_shared.h"

#include <memory>

namespace testsupport {

namespace {
struct Foreign {
    int value = 7;
};
}  // namespace

void releaseForeignShared() {
    auto strong = std::make_shared<Foreign>();
    std::weak_ptr<Foreign> weak = strong;
    strong.reset();
}

}  // namespace testsupport
