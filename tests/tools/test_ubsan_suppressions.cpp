// tools/ubsan.supp under the options ctest gives every test: the vptr check
// passes a shared pointer released through our copy of libstdc++'s release
// when its object comes from code without type information (WebKit's), and
// still stops the program at a bad downcast of our own.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/foreign_shared.h"

namespace {

constexpr bool kUndefinedSanitizer = std::string_view(KELPA_SANITIZE).find("undefined") != std::string_view::npos;

struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {
    int radius = 1;
    __attribute__((noinline)) int size() const { return radius; }
};
struct Square : Shape {};

__attribute__((noinline)) int sizeOfCircle(Shape* shape) { return static_cast<Circle*>(shape)->size(); }

// Released here, so that the executable's copy of the out-of-line release
// is this file's, instrumented, as mekko's is.
__attribute__((noinline)) void releaseOurs() {
    auto strong = std::make_shared<int>(1);
    std::weak_ptr<int> weak = strong;
    strong.reset();
}

class UbsanSuppressions : public testing::Test {
protected:
    void SetUp() override {
        if (!kUndefinedSanitizer) GTEST_SKIP() << "only an UndefinedBehaviorSanitizer build checks vptr";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* options = std::getenv("UBSAN_OPTIONS");
        saved = options ? options : "";
    }
    void TearDown() override {
        if (!saved.empty()) setenv("UBSAN_OPTIONS", saved.c_str(), 1);
    }
    // The threadsafe style starts the child anew, with this environment.
    void withoutSuppressions() { setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1); }

    std::string saved;
};

TEST_F(UbsanSuppressions, AForeignObjectReleasedThroughOurCopyPasses) {
    ASSERT_NE(saved.find("suppressions="), std::string::npos) << saved;
    ASSERT_NE(saved.find("halt_on_error=1"), std::string::npos) << saved;
    releaseOurs();
    EXPECT_EXIT(
        {
            testsupport::releaseForeignShared();
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("runtime error")));
}

// Without the file the same release stops: the pass above is the
// suppression's, not a path the check never sees.
TEST_F(UbsanSuppressions, TheForeignReleaseIsCheckedWithoutTheFile) {
    withoutSuppressions();
    EXPECT_DEATH(testsupport::releaseForeignShared(), "runtime error: member call .*invalid vptr");
}

TEST_F(UbsanSuppressions, ABadDowncastOfOursStillStops) {
    EXPECT_DEATH(
        {
            Square square;
            sizeOfCircle(&square);
        },
        "runtime error: downcast of address .* which does not point to an object of type 'Circle'");
}

}  // namespace
