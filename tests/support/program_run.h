// Runs a program of this build (the game binary) as a child process, as if
// on a fresh machine: a home and settings folders of its own, no display,
// no ad service; its exit status, or -1 when it did not end within the
// time given and was stopped.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// A count that grows while a child gets on with its work.
using Progress = std::function<uint64_t()>;

// The entries in a folder (0 while there is none): a child writing its
// frames there shows each one.
inline uint64_t entriesIn(const std::string& folder) {
    uint64_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The CPU time a process has used, in clock ticks (-1 once it is reaped):
// what a child without frames to show does shows here. A leader thread
// that has ended reads as a zombie while the others still run, so only the
// process's absence counts as its end.
inline long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;  // the state up to the children's faults
    long user = 0, system = 0;
    return fields >> user >> system ? user + system : -1;
}

// Starts the program; its process id, or -1. stdout and stderr go to `log`
// when it is given. setUp (when given) runs in the child before the program
// starts (a mount namespace, another user): false ends the child with 77.
inline pid_t spawnProgram(const std::string& home, const std::vector<std::string>& args, const std::string& log = "",
                          const std::function<bool()>& setUp = {}) {
    std::vector<std::string> env;
    auto dropped = [](const std::string& v) {
        for (const char* name : {"ADKASA_SERVICE_ORIGIN=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                 "HOME=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            if (v.rfind(name, 0) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (!dropped(*e)) env.push_back(*e);
    }
    // The ad client's request counters and caches start afresh.
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Everything the child needs is made before the fork.
    const int out = log.empty() ? -1 : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!log.empty() && out < 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out >= 0 && (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)) ::_exit(126);
        if (setUp && !setUp()) ::_exit(77);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    return pid;
}

// The exit status of a program started above, or -1 when it was killed
// or did not end within the time given (it is then stopped). With
// `progress`, the `seconds` bound a stall, not the whole run: they start
// again whenever the count moves, so a loaded machine that runs the child
// slowly does not stop it.
inline int waitProgram(pid_t pid, int seconds, const Progress& progress = {}) {
    if (pid <= 0) return -1;
    int status = 0;
    using Clock = std::chrono::steady_clock;
    uint64_t seen = progress ? progress() : 0;
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (const uint64_t now = progress ? progress() : 0; now != seen) {
            seen = now;
            until = Clock::now() + std::chrono::seconds(seconds);
        }
        ::usleep(100 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

inline int runProgram(const std::string& home, const std::vector<std::string>& args, int seconds,
                      const std::string& log = "", const Progress& progress = {}) {
    return waitProgram(spawnProgram(home, args, log), seconds, progress);
}

}  // namespace testsupport
