#pragma once

namespace testsupport {

// Makes a shared object in code built without type information, as WebKit
// is, keeps a weak pointer to it and releases the last strong one. The
// release goes through libstdc++'s out-of-line _M_release_last_use_cold,
// whose copy in the executable is the first one linked: an instrumented
// test's, when the test itself releases a shared pointer.
void releaseForeignShared();

}  // namespace testsupport
