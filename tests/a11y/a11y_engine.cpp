// The engine test double for the accessibility test: its recognition job runs until it is
// cancelled, so the wait dialog stays up until the test presses Cancel. The program under
// test loads it as its bin/libnsocr.so, where nothing calls the double's controls, so the
// job is set up when the library is loaded, after the double's own state (same file, so
// initialised in order).
#include "fake_engine.cpp"

namespace {
[[maybe_unused]] const bool g_jobUntilCancelled = [] {
    Fake_SetJob(0, -1);
    return true;
}();
}  // namespace
