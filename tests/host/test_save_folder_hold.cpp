// One game per save folder, through the game program itself: a second
// game on a folder in use neither loads nor saves and ends at once, and the
// first plays its round on and saves it whole; a holder that is killed lets
// the folder go for the next start; a folder where no lock file can be made
// still plays as before, said once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/seeded_round.h"
#include "tests/support/program_run.h"

using namespace testsupport;

namespace {

const std::string kGame = KELPA_BINARY_DIR "/host/mekko";

// A round's end is awaited while the game works: two minutes without any
// CPU time of its own stop it, however long a loaded machine makes the
// round. Its own limit is only a backstop, within ctest's.
constexpr int kStallSeconds = 120;
constexpr const char* kRoundLimit = "1400";

int waitWhileWorking(pid_t pid) {
    return waitProgram(pid, kStallSeconds, [pid] { return uint64_t(cpuTicks(pid)); });
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A whole, valid save: $5 in the ranking's first row.
std::vector<uint8_t> goodSave() {
    std::vector<uint8_t> b(172, 0);
    auto put = [&](size_t at, uint32_t w) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(w >> (8 * i));
    };
    for (size_t at : {0, 12, 168}) put(at, 0x4129A28C);
    put(20, 5);
    return b;
}

// How many lines of text hold what.
int linesWith(const std::string& text, const std::string& what) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
    return n;
}

class SaveFolderHold : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mekko-hold-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(0, ::chmod(tmpl, 0711));  // reachable for a game run as another user
        docs = dir + "/docs";
        ASSERT_EQ(0, ::mkdir(docs.c_str(), 0700));
    }
    void TearDown() override {
        ::chmod(docs.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Whether the game `pid` holds the folder: its id in the lock file,
    // which it writes once it holds it. Waits at most `seconds`.
    bool holds(pid_t pid, int seconds) const {
        const std::string want = std::to_string(pid) + "\n";
        for (int i = 0; i < seconds * 50; ++i) {
            if (readText(docs + "/mekko.lock") == want) return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // ended first
            ::usleep(20 * 1000);
        }
        return false;
    }

    std::string dir, docs;
};

TEST_F(SaveFolderHold, ASecondGameRefusesTheFolderInUseAndTheFirstsRoundIsSavedWhole) {
    const std::string script = dir + "/round.txt";
    {
        std::ofstream out(script);
        out << gametest::kSeededRound;
    }
    const pid_t first =
        spawnProgram(dir, {kGame, "--headless", "--profile", "375x667@2", "--documents", docs, "--seed", "1",
                           "--script", script, "--frames", "2000", "--timeout", kRoundLimit},
                     dir + "/first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(holds(first, 60)) << readText(dir + "/first.txt");
    // Stopped, it holds the folder while the second starts, however fast it plays.
    ASSERT_EQ(0, ::kill(first, SIGSTOP));
    const int second = runProgram(dir, {kGame, "--headless", "--documents", docs, "--frames", "30"}, 60,
                                  dir + "/second.txt");
    ASSERT_EQ(0, ::kill(first, SIGCONT));
    const std::string said = readText(dir + "/second.txt");
    EXPECT_EQ(1, second) << said;
    EXPECT_NE(said.find("mekko: the data folder " + docs + " is in use by another game (process " +
                        std::to_string(first) +
                        "); only one game can play on it at a time, so this one ends without loading or saving\n"),
              std::string::npos)
        << said;

    EXPECT_EQ(0, waitWhileWorking(first)) << readText(dir + "/first.txt");
    const std::vector<uint8_t> saved = readBytes(docs + "/mekko.sav");
    ASSERT_EQ(172u, saved.size());
    EXPECT_EQ(0x4129A28Cu, wordAt(saved, 168));
    const auto dollars = uint32_t(gametest::kSeededRoundDollars);
    EXPECT_EQ(dollars, wordAt(saved, 20)) << "first in the ranking";
    EXPECT_EQ(gametest::kSeededRoundCents, wordAt(saved, 24));
    EXPECT_EQ(dollars, wordAt(saved, 140)) << "the last result";
    EXPECT_EQ(dollars, wordAt(saved, 148)) << "the lifetime total";
    EXPECT_EQ(gametest::kSeededRoundCents, wordAt(saved, 152));
}

TEST_F(SaveFolderHold, AKilledHolderLetsTheFolderGoForTheNextStartAtOnce) {
    const pid_t first = spawnProgram(dir, {kGame, "--headless", "--documents", docs, "--frames", "100000",
                                           "--timeout", "120"},
                                     dir + "/first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(holds(first, 60)) << readText(dir + "/first.txt");
    ASSERT_EQ(0, ::kill(first, SIGKILL));
    EXPECT_EQ(-1, waitProgram(first, 60));
    const int next = runProgram(dir, {kGame, "--headless", "--documents", docs, "--frames", "5"}, 60, dir + "/next.txt");
    const std::string said = readText(dir + "/next.txt");
    EXPECT_EQ(0, next) << said;
    EXPECT_EQ(std::string::npos, said.find("in use")) << said;
}

// A folder where no lock file can be made is held by a lock on the folder
// itself: the game loads what is there and plays, and the folder's trouble
// is said once.
TEST_F(SaveFolderHold, AFolderWhereNoLockFileCanBeMadeStillPlays) {
    const std::vector<uint8_t> good = goodSave();
    const std::string save = docs + "/mekko.sav";
    const char* docsPath = docs.c_str();
    const char* savePath = save.c_str();
    // Writes the good save from the child, inside its own mount.
    auto putSave = [&] {
        int fd = ::open(savePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bool ok = fd >= 0 && ::write(fd, good.data(), good.size()) == ssize_t(good.size());
        return ::close(fd) == 0 && ok;
    };
    auto ownMount = [&](const char* options) {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", docsPath, "tmpfs", 0, options) == 0;
    };
    // A round played to its result, whose save fails there.
    const std::string script = dir + "/round.txt";
    {
        std::ofstream out(script);
        out << gametest::kSeededRound;
    }
    const std::vector<std::string> round = {"--profile", "375x667@2", "--seed", "1", "--script", script,
                                            "--frames", "2000", "--timeout", kRoundLimit};
    const struct {
        const char* what;
        std::function<bool()> setUp;  // in the child, before the game starts
        const char* why;
        std::vector<std::string> play;
    } cases[] = {
        {"a folder its user cannot write",
         [&] {
             if (!putSave()) return false;
             // Root writes anywhere: the game runs as nobody then.
             if (::geteuid() == 0 && (::chown(docsPath, 65534, 65534) != 0 || ::chown(savePath, 65534, 65534) != 0 ||
                                      ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                 return false;
             }
             return ::chmod(docsPath, 0500) == 0;
         },
         "Permission denied", {"--frames", "5"}},
        {"a read-only file system",
         [&] {
             return ownMount("size=64k,mode=0700") && putSave() &&
                    ::mount(nullptr, docsPath, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         "Read-only file system", {"--frames", "5"}},
        {"a file system with no inode left",
         [&] { return ownMount("size=64k,nr_inodes=2,mode=0700") && putSave(); }, "No space left on device", round},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = dir + "/said.txt";
        std::vector<std::string> args = {kGame, "--headless", "--documents", docs};
        args.insert(args.end(), c.play.begin(), c.play.end());
        const int rc = waitWhileWorking(spawnProgram(dir, args, log, c.setUp));
        ::chmod(docsPath, 0700);
        const std::string said = readText(log);
        if (rc == 77) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
        EXPECT_EQ(0, rc) << said;
        EXPECT_EQ(1, linesWith(said, "cannot be written")) << said;
        EXPECT_EQ(1, linesWith(said, std::string("cannot be written (") + c.why + ")")) << said;
        EXPECT_EQ(0, linesWith(said, "in use")) << said;
        EXPECT_EQ(0, linesWith(said, "mekko.sav")) << "the good save loads without a word, and no save says more\n"
                                                   << said;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(docs, ec)) std::filesystem::remove_all(e.path(), ec);
    }
}

}  // namespace
