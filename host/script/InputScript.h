// The host's timed-input scripts, read from a file (--script) or the
// command line (--input). A library of its own, so that a fuzz target can
// read scripts without the host.
//
// One event a line (or ';' between events), '#' starts a comment; times
// are milliseconds from the first presented frame, positions are points in
// the window:
//   T tap X Y [HOLD_MS]        began, then ended HOLD_MS later (default 80)
//   T down X Y | T move X Y | T up X Y
//   T drag X1 Y1 X2 Y2 [MS] [STEPS]   began, STEPS moves over MS, ended
//   T resign | T active | T background | T foreground | T terminate
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KelpaHost {

struct ScriptEvent {
    enum Kind { Down, Move, Up, Resign, Active, Background, Foreground, Terminate };
    int64_t atMs = 0;
    Kind kind = Down;
    double x = 0, y = 0;
};

// The most events a script may hold (a drag is up to 1002): enough for
// hours of play, and a few megabytes at most.
constexpr size_t kMaxScriptEvents = 100000;

// Where a script's text comes from, and so how a message names a bad
// event: a file's by its line, the command line's by its place.
enum class ScriptSource { File, CommandLine };

// Appends the script's events to *events (null: reads only); false with a
// message naming the event for bad input, also for an event that takes
// *events past kMaxScriptEvents, and *events is left as it was.
bool parseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error,
                 ScriptSource source = ScriptSource::File);

// The bound on a script's numbers either way.
constexpr double kScriptNumberBound = 1e12;
// A plain decimal number ([+-] digits [. digits] [e [+-] digits]) of at
// most kScriptNumberBound either way; one too small to hold reads as 0 (or
// the nearest). A plain decimal beyond the bound sets *outOfRange.
bool parseScriptNumber(const std::string& word, double* out, bool* outOfRange = nullptr);

}  // namespace KelpaHost
