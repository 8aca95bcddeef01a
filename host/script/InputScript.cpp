/*
 * Turns script text into timed ScriptEvents. parseScript splits the text into lines, splits each
 * line at ';' into events, cuts a '#' comment and splits what is left into words. A LineReader per
 * event checks the words and appends one or more events, choosing by the second word. Every number
 * goes through parseScriptNumber, which takes plain decimals within kScriptNumberBound. At the
 * first bad event the output is cut back to its length before the call, and the message names that
 * event.
 */
#include "host/script/InputScript.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "host/script/ShownValue.h"

namespace KelpaHost {

namespace {

// One line's words, read into events or a reason why not.
class LineReader {
public:
    explicit LineReader(const std::vector<std::string>& w) : w_(w) {}

    // Appends the line's events; "" when it reads, else why not.
    std::string read(std::vector<ScriptEvent>* out) {
        // The time is checked before the action, so a bad time is reported first even when the
        // action is unknown too; parseScript never passes an empty word list.
        if (std::string why = number(0); !why.empty()) return "the time " + why;
        if (w_.size() < 2) return "expected a time and an action";
        const std::string& verb = w_[1];
        if (verb == "tap") return tap(out);
        if (verb == "down" || verb == "move" || verb == "up") return point(out);
        if (verb == "drag") return drag(out);
        return lifecycle(out);
    }

private:
    // "" when word i is a number (then in n_[i]), else why not.
    // Appended: g++ 12 at -O3 takes `"..." + string` for an overlapping copy (-Werror=restrict).
    std::string number(size_t i) {
        bool outOfRange = false;
        if (parseScriptNumber(w_[i], &n_[i], &outOfRange)) return "";
        std::string s = "\"";
        s += shownValue(w_[i], 24);
        s += outOfRange ? "\" is out of range (at most 1e12 either way)" : "\" is not a number";
        return s;
    }
    // The arguments' count in [lo, hi] and every word but the action a
    // number; "" when so.
    std::string check(size_t lo, size_t hi, const char* usage) {
        // read has already made sure of at least two words, so this cannot wrap below zero.
        size_t args = w_.size() - 2;
        if (args < lo || args > hi) return w_[1] + usage;
        for (size_t i = 0; i < w_.size(); ++i) {
            if (i == 1) continue;
            if (std::string why = number(i); !why.empty()) return why;
        }
        // Negativity is tested on the parsed double, before truncation; at_ then drops the
        // fraction, e.g. 12.9 becomes 12.
        if (n_[0] < 0) return "the time is negative";
        at_ = int64_t(n_[0]);
        return "";
    }
    std::string tap(std::vector<ScriptEvent>* out) {
        std::string why = check(2, 3, " takes X Y [HOLD_MS]");
        if (!why.empty()) return why;
        // Told before it is made whole, as the time is: -0.5 is negative.
        if (w_.size() > 4 && n_[4] < 0) return "the hold time is negative";
        // "100 tap 5 5" gives Down at 100 and Up at 180; a hold of 0.5 truncates to 0, so both
        // land at 100.
        int64_t hold = w_.size() > 4 ? int64_t(n_[4]) : 80;
        out->push_back(ScriptEvent{at_, ScriptEvent::Down, n_[2], n_[3]});
        out->push_back(ScriptEvent{at_ + hold, ScriptEvent::Up, n_[2], n_[3]});
        return "";
    }
    std::string point(std::vector<ScriptEvent>* out) {
        std::string why = check(2, 2, " takes X Y");
        if (!why.empty()) return why;
        const std::string& verb = w_[1];
        ScriptEvent::Kind kind = verb == "down" ? ScriptEvent::Down : verb == "move" ? ScriptEvent::Move : ScriptEvent::Up;
        out->push_back(ScriptEvent{at_, kind, n_[2], n_[3]});
        return "";
    }
    std::string drag(std::vector<ScriptEvent>* out) {
        std::string why = check(4, 6, " takes X1 Y1 X2 Y2 [MS] [STEPS]");
        if (!why.empty()) return why;
        // Steps are checked after truncation, so 2.5 steps gives 2 and 0.5 gives 0, which is
        // refused; the duration's sign is checked on the untruncated value.
        int64_t ms = w_.size() > 6 ? int64_t(n_[6]) : 300;
        int64_t steps = w_.size() > 7 ? int64_t(n_[7]) : 10;
        if ((w_.size() > 6 && n_[6] < 0) || steps < 1 || steps > 1000) return "bad duration or step count";
        out->push_back(ScriptEvent{at_, ScriptEvent::Down, n_[2], n_[3]});
        // "0 drag 0 0 90 0 300 3" gives Down at 0, Moves at 100, 200 and 300 to x 30, 60 and 90,
        // then Up at 300 at x 90. The last Move lands on the end point. ms*i stays within int64,
        // since both factors are bounded (1e12 and 1000).
        for (int64_t i = 1; i <= steps; ++i) {
            double f = double(i) / double(steps);
            out->push_back(ScriptEvent{at_ + ms * i / steps, ScriptEvent::Move, n_[2] + (n_[4] - n_[2]) * f,
                                       n_[3] + (n_[5] - n_[3]) * f});
        }
        out->push_back(ScriptEvent{at_ + ms, ScriptEvent::Up, n_[4], n_[5]});
        return "";
    }
    std::string lifecycle(std::vector<ScriptEvent>* out) {
        static const struct {
            const char* name;
            ScriptEvent::Kind kind;
        } simple[] = {{"resign", ScriptEvent::Resign},         {"active", ScriptEvent::Active},
                      {"background", ScriptEvent::Background}, {"foreground", ScriptEvent::Foreground},
                      {"terminate", ScriptEvent::Terminate}};
        // These verbs take only the time; a verb matching none of them is reported as unknown.
        for (const auto& s : simple) {
            if (w_[1] != s.name) continue;
            std::string why = check(0, 0, " takes no arguments");
            if (!why.empty()) return why;
            ScriptEvent e;
            e.atMs = at_;
            e.kind = s.kind;
            out->push_back(e);
            return "";
        }
        return "unknown action \"" + shownValue(w_[1], 24) + "\"";
    }

    const std::vector<std::string>& w_;
    // Sized from w_, which is declared just above and so already bound when this runs. Each word
    // gets a slot, and the action's slot stays 0.
    std::vector<double> n_ = std::vector<double>(w_.size(), 0.0);
    int64_t at_ = 0;
};

}  // namespace

bool parseScriptNumber(const std::string& word, double* out, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    // Plain decimals only: [+-] digits [. digits] [e [+-] digits]; strtod
    // alone would also take hexadecimal, "inf", "nan" and leading spaces.
    size_t i = 0, n = word.size();
    // Consumes a run of ASCII digits and returns how many it took.
    auto digits = [&] {
        size_t from = i;
        while (i < n && word[i] >= '0' && word[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
    size_t whole = digits(), fraction = 0;
    if (i < n && word[i] == '.') {
        ++i;
        fraction = digits();
    }
    // At least one digit is needed on one side of the point: "5." and ".5" pass, while "." and "-"
    // fail.
    if (whole + fraction == 0) return false;
    if (i < n && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    // Anything left over, such as a space, a letter or a second point, refuses the word.
    if (i != n) return false;
    errno = 0;
    double v = std::strtod(word.c_str(), nullptr);
    // ERANGE is also an underflow, whose 0 or tiny result is the number
    // meant; an overflow's infinity is beyond the bound.
    if ((errno != 0 && errno != ERANGE) || !(v == v)) return false;
    // An overflowed strtod gives infinity, which lands here and is reported as out of range rather
    // than as not a number.
    if (v > kScriptNumberBound || v < -kScriptNumberBound) {
        if (outOfRange) *outOfRange = true;
        return false;
    }
    *out = v;
    return true;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error, ScriptSource source) {
    std::vector<ScriptEvent> scratch;
    // With no events vector, a local scratch one takes the events, so the call only validates.
    std::vector<ScriptEvent>* out = events ? events : &scratch;
    const size_t kept = out->size();
    std::istringstream lines(text);
    std::string line, event;
    int lineNo = 0, eventNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // A comment ends at the next ';', where the next event starts.
        std::istringstream pieces(line);
        while (std::getline(pieces, event, ';')) {
            size_t hash = event.find('#');
            if (hash != std::string::npos) event.resize(hash);
            std::istringstream words(event);
            std::vector<std::string> w;
            for (std::string s; words >> s;) w.push_back(s);
            if (w.empty()) continue;
            ++eventNo;
            std::string why = LineReader(w).read(out);
            // The limit is tested after the event has been appended, so a drag that crosses it is
            // refused whole.
            if (why.empty() && out->size() > kMaxScriptEvents) {
                why = "the script holds more than " + std::to_string(kMaxScriptEvents) + " events";
            }
            if (!why.empty()) {
                if (error) {
                    std::string place = source == ScriptSource::File ? "script line " + std::to_string(lineNo)
                                                                     : "input event " + std::to_string(eventNo);
                    *error = place + " (\"" + shownValue(event, 60) + "\"): " + why;
                }
                // Drops only the events this call appended; those already in *events before the
                // call stay.
                out->resize(kept);
                return false;
            }
        }
    }
    return true;
}

}  // namespace KelpaHost
