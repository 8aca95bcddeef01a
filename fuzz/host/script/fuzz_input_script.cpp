// Fuzz entry: the timed-input script reader, as a script file and as the
// command line's events. Whatever the text, it reads within the bounds or
// says why not in one short line that names the event, and a refused
// script leaves the events read before it as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/script/InputScript.h"

namespace {

using namespace KelpaHost;

void check(const std::string& text, ScriptSource source) {
    static const ScriptEvent kBefore{7, ScriptEvent::Up, 1, 2};
    std::vector<ScriptEvent> events{kBefore};
    std::string error;
    if (parseScript(text, &events, &error, source)) {
        if (!error.empty() || events.empty() || events.size() > kMaxScriptEvents) std::abort();
        for (const ScriptEvent& e : events) {
            if (e.atMs < 0 || e.kind < ScriptEvent::Down || e.kind > ScriptEvent::Terminate) std::abort();
            if (!(e.x >= -kScriptNumberBound && e.x <= kScriptNumberBound)) std::abort();
            if (!(e.y >= -kScriptNumberBound && e.y <= kScriptNumberBound)) std::abort();
        }
        return;
    }
    if (events.size() != 1 || events[0].atMs != kBefore.atMs || events[0].kind != kBefore.kind) std::abort();
    const char* place = source == ScriptSource::File ? "script line " : "input event ";
    if (error.rfind(place, 0) != 0 || error.size() > 300) std::abort();
    // The script's own bytes are echoed escaped: they cannot break the line.
    for (char c : error) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(text, ScriptSource::File);
    check(text, ScriptSource::CommandLine);
    return 0;
}
