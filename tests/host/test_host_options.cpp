// The host's command line and its timed-input scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "host/HostMain.h"
#include "host/Runner.h"
#include "tests/support/env_setting.h"

using namespace KelpaHost;

namespace {

// Puts "mekko" in front as argv[0], since parseHostOptions reads argc and argv as main gets them
// and skips that first entry; the vector is taken by value, so the caller's list is left as it
// was, and the const_cast only matches the char** type.
bool parse(std::vector<const char*> args, HostOptions* o, std::string* error) {
    args.insert(args.begin(), "mekko");
    return parseHostOptions(int(args.size()), const_cast<char**>(args.data()), o, error);
}

// Every option is given once; the seed 4294967295 is the largest one accepted, as 4294967296 is
// refused further down.
TEST(HostOptionsTest, ReadsEveryOptionAndGivesHeadlessRunsLimits) {
    HostOptions o;
    std::string e;
    ASSERT_TRUE(parse({"--headless", "--profile", "414x736@3", "--zoom", "0.5", "--assets", "/a", "--documents", "/d",
                       "--shots", "/s", "--every", "5", "--script", "/f", "--input", "0 resign", "--seed", "4294967295"},
                      &o, &e))
        << e;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.profile, "414x736@3");
    EXPECT_DOUBLE_EQ(o.zoom, 0.5);
    EXPECT_EQ(o.assets, "/a");
    EXPECT_EQ(o.documents, "/d");
    EXPECT_EQ(o.shotsDir, "/s");
    EXPECT_EQ(o.every, 5);
    EXPECT_EQ(o.scriptFile, "/f");
    EXPECT_EQ(o.scriptText, "0 resign");
    EXPECT_EQ(o.seed, INT64_C(4294967295));
    // With a headless run and no limits given, the defaults come to 300 frames and a 60 second
    // timeout.
    applyRunDefaults(&o, true);
    EXPECT_EQ(o.frames, 300);
    EXPECT_DOUBLE_EQ(o.timeoutSeconds, 60);

    // The same o is reused, yet headless comes back false and seed -1, so each parse starts from
    // fresh defaults rather than keeping earlier values.
    ASSERT_TRUE(parse({}, &o, &e));
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.seed, -1);
    // Without headless, nothing is filled in: frames stays -1 and the timeout stays negative,
    // meaning no limit.
    applyRunDefaults(&o, false);
    EXPECT_EQ(o.frames, -1);
    EXPECT_LT(o.timeoutSeconds, 0);

    // Limits given stay, with or without a display.
    ASSERT_TRUE(parse({"--frames", "0", "--timeout", "2.5", "--seed", "0"}, &o, &e));
    EXPECT_EQ(o.seed, 0);
    applyRunDefaults(&o, true);
    // A given 0 frames is kept, so 0 is not read as unset; only the -1 default is.
    EXPECT_EQ(o.frames, 0);
    EXPECT_DOUBLE_EQ(o.timeoutSeconds, 2.5);
}

TEST(HostFolders, AssetsFallBackToTheSourceTreeAndDataFoldersAreMadePrivate) {
    // An empty path falls back to the bundle in the source tree, an existing folder is returned as
    // given, and a missing one gives "".
    EXPECT_EQ(findAssetFolder(""), std::string(KELPA_SOURCE_DIR) + "/assets/Assets.bundle");
    EXPECT_EQ(findAssetFolder(KELPA_SOURCE_DIR), KELPA_SOURCE_DIR);
    EXPECT_EQ(findAssetFolder("/nonexistent/Assets.bundle"), "");

    // mkdtemp rewrites the XXXXXX in tmpl in place, so tmpl then names the folder it made.
    char tmpl[] = "/tmp/mekko-folders-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string base = tmpl;
    // Both a and b are missing, so findDocumentsFolder makes the whole chain and returns the path
    // unchanged.
    std::string made = findDocumentsFolder(base + "/a/b");
    EXPECT_EQ(made, base + "/a/b");
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    // Only the permission bits are compared, so file-type bits in st_mode do not matter.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing can be made under /proc, so the failure shows as "".
    EXPECT_EQ(findDocumentsFolder("/proc/none/mekko"), "");
    EXPECT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

TEST(HostOptionsTest, RefusesBadCommandLines) {
    // Each line fails for one reason: a profile it refuses, a missing value, a zero or negative
    // count, trailing junk, NaN, an empty folder, an unknown option, or a seed outside
    // 0..4294967295 or written in exponent form.
    const std::vector<std::vector<const char*>> bad = {
        {"--profile", "1x1@1"}, {"--profile"},          {"--zoom", "0"},     {"--zoom", "abc"},
        {"--frames", "-1"},     {"--frames", "12x"},    {"--every", "0"},    {"--timeout", "0"},
        {"--timeout", "nan"},   {"--shots", ""},        {"--bogus"},         {"--assets"},
        {"--seed", "-1"},       {"--seed", "4294967296"}, {"--seed", "1e3"}, {"--seed"},
    };
    for (const auto& args : bad) {
        HostOptions o;
        std::string e;
        EXPECT_FALSE(parse(args, &o, &e)) << args[0];
        // A refusal must also explain itself; args[0] names the failing case.
        EXPECT_FALSE(e.empty()) << args[0];
    }
}

// "100 tap 10 20" gives Down at 100 and Up at 180, an 80 ms hold, while a hold of 0 puts both at
// 200. "300 drag 0 0 100 50 100 2" gives Down at 300, Moves at 350 to (50,25) and at 400 to
// (100,50), and Up at 400: n steps make n+2 events. '#' comments are dropped, and events keep the
// order they were written in.
TEST(HostScript, ExpandsTapsAndDragsIntoTimedEvents) {
    std::vector<ScriptEvent> ev;
    std::string e;
    ASSERT_TRUE(parseScript("# warm up\n100 tap 10 20; 200 tap 1 2 0\n300 drag 0 0 100 50 100 2\n400 resign\n"
                            "500 active # back\n600 background;700 foreground;800 terminate",
                            &ev, &e))
        << e;
    struct Want {
        int64_t at;
        ScriptEvent::Kind kind;
        double x, y;
    };
    const std::vector<Want> want = {
        {100, ScriptEvent::Down, 10, 20}, {180, ScriptEvent::Up, 10, 20},   {200, ScriptEvent::Down, 1, 2},
        {200, ScriptEvent::Up, 1, 2},     {300, ScriptEvent::Down, 0, 0},   {350, ScriptEvent::Move, 50, 25},
        {400, ScriptEvent::Move, 100, 50}, {400, ScriptEvent::Up, 100, 50}, {400, ScriptEvent::Resign, 0, 0},
        {500, ScriptEvent::Active, 0, 0}, {600, ScriptEvent::Background, 0, 0}, {700, ScriptEvent::Foreground, 0, 0},
        {800, ScriptEvent::Terminate, 0, 0},
    };
    // The sizes are checked first, so the loop never indexes past ev.
    ASSERT_EQ(ev.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ev[i].atMs, want[i].at) << i;
        EXPECT_EQ(ev[i].kind, want[i].kind) << i;
        EXPECT_DOUBLE_EQ(ev[i].x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(ev[i].y, want[i].y) << i;
    }
}

TEST(HostScript, RefusesBadEventsNamingThem) {
    // Each case breaks one rule: no time, too few or too many values, a negative time or hold, an
    // unknown action, extra words, a zero step count, a non-number, or a time alone.
    for (const char* bad : {"tap 1 2", "10 tap 1", "10 tap 1 2 3 4", "-5 resign", "10 jump", "10 resign now",
                            "10 drag 0 0 1", "10 drag 0 0 1 1 100 0", "10 tap x 2", "10 tap 1 2 -3", "10"}) {
        std::vector<ScriptEvent> ev;
        std::string e;
        EXPECT_FALSE(parseScript(bad, &ev, &e)) << bad;
        // Whatever the fault, the message starts by naming the line.
        EXPECT_NE(e.find("script line 1 "), std::string::npos) << bad << ": " << e;
    }
}

TEST(HostScript, HoldsAtMostAHundredThousandEventsAndNamesTheLineBeyond) {
    // A drag of 1000 steps is 1002 events: 99 of them and 401 taps make
    // exactly the bound.
    std::string text;
    for (int i = 0; i < 99; ++i) text += "10 drag 0 0 100 100 500 1000\n";
    for (int i = 0; i < 401; ++i) text += "20 tap 5 5\n";
    std::vector<ScriptEvent> ev;
    std::string e;
    // Exactly 100000 events still read, so the bound is inclusive.
    ASSERT_TRUE(parseScript(text, &ev, &e)) << e;
    EXPECT_EQ(ev.size(), 100000u);
    for (const char* more : {"30 resign", "30 drag 0 0 1 1"}) {
        ev.clear();
        EXPECT_FALSE(parseScript(text + more, &ev, &e)) << more;
        EXPECT_NE(e.find("script line 501 "), std::string::npos) << e;
        EXPECT_NE(e.find("100000 events"), std::string::npos) << e;
        // A refused script leaves ev empty, with none of the events read before the bad line.
        EXPECT_TRUE(ev.empty());
    }
}

TEST(HostScript, NamesTheRealProblemOfABadEvent) {
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"100 resign extra", "resign takes no arguments"},
        {"100 terminate 5", "terminate takes no arguments"},
        {"100 jump 1 2", "unknown action \"jump\""},
        {"100 tap x 2", "\"x\" is not a number"},
        {"soon tap 1 2", "\"soon\" is not a number"},
        {"100 drag 0 0 1 1 fast", "\"fast\" is not a number"},
        {"100 tap 1", "tap takes X Y [HOLD_MS]"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string e;
        // Each message must name the actual fault: extra arguments, the unknown action quoted, the
        // word that is not a number, or the form tap expects.
        EXPECT_FALSE(parseScript(c.line, &ev, &e)) << c.line;
        EXPECT_NE(e.find(c.says), std::string::npos) << c.line << ": " << e;
    }
}

TEST(HostScript, NumbersArePlainDecimals) {
    // Hex integers, hex floats, inf, infinity and nan are all refused, even where strtod-style
    // parsing would accept them.
    for (const char* bad : {"0x10 tap 1 2", "10 tap 0x10 2", "10 tap 1 2 0x5", "inf resign", "10 tap nan 2",
                            "10 tap infinity 2", "10 tap 1 0X1p3"}) {
        std::vector<ScriptEvent> ev;
        std::string e;
        EXPECT_FALSE(parseScript(bad, &ev, &e)) << bad;
        EXPECT_NE(e.find("is not a number"), std::string::npos) << bad << ": " << e;
    }
    std::vector<ScriptEvent> ev;
    std::string e;
    // Leading '+', a leading or trailing '.', and exponents are accepted. "10.5" becomes atMs 10,
    // and the hold 1e2 puts the Up at 110; the second tap starts at 20.
    ASSERT_TRUE(parseScript("10.5 tap -1.25 .5 1e2; +20 tap 3. 4", &ev, &e)) << e;
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].atMs, 10);
    EXPECT_DOUBLE_EQ(ev[0].x, -1.25);
    EXPECT_DOUBLE_EQ(ev[0].y, 0.5);
    EXPECT_EQ(ev[1].atMs, 110);
    EXPECT_EQ(ev[2].atMs, 20);
}

// A number too small to hold is 0 (or the nearest it can be), not "not a
// number"; one too large is out of range, the bound named; a negative hold or drag time is refused as a negative time is;
// the message names the line the event is on.
TEST(HostScript, TimesHoldsAndNumbersAreReadAlikeAndTheLineIsNamed) {
    // An empty error means the script must read. Underflow reads as 0, 1e12 is the inclusive
    // limit, and whole messages are compared. The quoted text is the ';' piece with its leading
    // space, and line numbers count comment and blank lines. The last case shows that a ';' after
    // '#' still starts a new event, read at 20.
    const struct {
        const char* script;
        const char* error;  // "" when it reads
        int64_t lastAt;     // then the last event's time
    } cases[] = {
        {"1e-400 resign", "", 0},
        {"-1e-400 resign", "", 0},
        {"4.9e-324 resign", "", 0},
        {"10 tap 1e-400 -1e-999 1e-400", "", 10},
        {"10 tap 1 2 1e-310", "", 10},
        // A plain decimal beyond the bound is said to be so, with the bound.
        {"1e12 resign", "", 1000000000000},
        {"1e13 resign", "script line 1 (\"1e13 resign\"): the time \"1e13\" is out of range (at most 1e12 either way)", 0},
        {"1e400 resign", "script line 1 (\"1e400 resign\"): the time \"1e400\" is out of range (at most 1e12 either way)",
         0},
        {"10 tap 1 2 -1e400", "script line 1 (\"10 tap 1 2 -1e400\"): \"-1e400\" is out of range (at most 1e12 either way)",
         0},
        {"10 tap -1000000000001 2", "script line 1 (\"10 tap -1000000000001 2\"): \"-1000000000001\" is out of range "
         "(at most 1e12 either way)", 0},
        {"10 tap 1e12x 2", "script line 1 (\"10 tap 1e12x 2\"): \"1e12x\" is not a number", 0},
        {"-5 resign", "script line 1 (\"-5 resign\"): the time is negative", 0},
        {"-0.5 resign", "script line 1 (\"-0.5 resign\"): the time is negative", 0},
        {"10 tap 1 2 -3", "script line 1 (\"10 tap 1 2 -3\"): the hold time is negative", 0},
        {"10 tap 1 2 -0.5", "script line 1 (\"10 tap 1 2 -0.5\"): the hold time is negative", 0},
        {"10 drag 0 0 1 1 -0.5", "script line 1 (\"10 drag 0 0 1 1 -0.5\"): bad duration or step count", 0},
        {"# warm up\n\n10 resign\n20 tap 1 2 -1",
         "script line 4 (\"20 tap 1 2 -1\"): the hold time is negative", 0},
        // Events after ';' are on the same line.
        {"10 resign; 20 active\n30 foreground; 40 tap x 1",
         "script line 2 (\" 40 tap x 1\"): \"x\" is not a number", 0},
        {"10 resign # not yet; 20 active", "", 20},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string e;
        const bool read = parseScript(c.script, &ev, &e);
        // Whether it reads must agree with an empty expected message.
        EXPECT_EQ(read, !*c.error) << c.script;
        EXPECT_EQ(e, c.error) << c.script;
        // The last event's time is checked only when the script read and gave events.
        if (read && !ev.empty()) {
            EXPECT_EQ(ev.back().atMs, c.lastAt) << c.script;
        }
    }
}

// The save folder's place follows the XDG rules: a relative XDG_DATA_HOME
// is ignored like an unset one, and nothing is made under the current folder.
TEST(HostFolders, ARelativeDataHomeGivesWayToTheHomeFolder) {
    char tmpl[] = "/tmp/mekko-xdg-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    // A relative, empty or unset XDG_DATA_HOME all give HOME/.local/share/mekko; an absolute one
    // gives that folder plus /mekko.
    const struct {
        const char* data;
        std::string want;
    } cases[] = {
        {"rel/data", home + "/.local/share/mekko"},
        {"", home + "/.local/share/mekko"},
        {nullptr, home + "/.local/share/mekko"},
        {tmpl, home + "/mekko"},
    };
    for (const auto& c : cases) {
        // Both settings are scoped to one pass of the loop, so no case sees the previous one's
        // environment.
        testsupport::EnvSetting h("HOME", tmpl), data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(findDocumentsFolder(""), c.want) << (c.data ? c.data : "(unset)");
    }
    struct stat st;
    // No "rel" folder appears under the current folder, so the relative value made nothing there.
    EXPECT_NE(::stat("rel", &st), 0);
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

TEST(HostOptionsTest, RefusesNumbersWithSpacesOrInHex) {
    // Leading or trailing whitespace, tabs, hex and inf are refused in every numeric option, even
    // though strtol or strtod would skip leading spaces.
    const std::vector<std::vector<const char*>> bad = {
        {"--frames", " 5"}, {"--frames", "0x10"}, {"--every", " 5"},  {"--every", "\t5"},
        {"--seed", " 5"},   {"--zoom", " 1"},     {"--zoom", "0x1"},  {"--timeout", "0x10"},
        {"--timeout", " 2"}, {"--timeout", "inf"}, {"--zoom", "1 "},
    };
    for (const auto& args : bad) {
        HostOptions o;
        std::string e;
        EXPECT_FALSE(parse(args, &o, &e)) << args[0] << " '" << args[1] << "'";
        EXPECT_FALSE(e.empty()) << args[0];
    }
}

TEST(HostMessages, EchoedValuesAreCut) {
    // A 5000-character value must not make the message that much longer.
    const std::string huge(5000, '7');
    std::vector<ScriptEvent> ev;
    std::string e;
    EXPECT_FALSE(parseScript("10 tap " + huge + "x 2", &ev, &e));
    EXPECT_LT(e.size(), 300u) << e.size();
    // The "..." shows the echoed value was cut.
    EXPECT_NE(e.find("..."), std::string::npos) << e;
    EXPECT_FALSE(parseScript("10 " + huge, &ev, &e));
    // Here only the length is checked, not the "...".
    EXPECT_LT(e.size(), 300u) << e.size();
    const std::string option = "--" + huge;
    // Both a huge option name and a huge profile value are cut the same way.
    for (const std::vector<const char*>& args : {std::vector<const char*>{option.c_str()},
                                                 std::vector<const char*>{"--profile", huge.c_str()}}) {
        HostOptions o;
        EXPECT_FALSE(parse(args, &o, &e));
        EXPECT_LT(e.size(), 300u) << e.size();
        EXPECT_NE(e.find("..."), std::string::npos) << e;
    }
}

}  // namespace
