// adkasa-service: runs the local ad service until interrupted.
//   adkasa-service [--port N] [--house DIR] [--fault ROUTE=FAULT]...
//                  [--config APPID=FILE]... [--request-timeout S] [--quiet]
// Prints "port N" on the first line of standard output once it listens.
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/adservice/AdService.h"

namespace {

// Stops the loop that main runs, so main returns and the service is destroyed as it leaves scope;
// G_SOURCE_REMOVE drops this signal's source after its first delivery.
gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Every bad or incomplete argument ends here, and main returns its 2 as the exit status.
int usage() {
    std::fprintf(stderr,
                 "usage: adkasa-service [--port N] [--house DIR] [--fault ROUTE=FAULT]...\n"
                 "                      [--config APPID=FILE]... [--request-timeout S] [--quiet]\n"
                 "  ROUTE: cdn api impression click relay inmobi leadbolt gamefeat mmedia\n"
                 "  FAULT: none stall garbage truncated brokenoff noad status:N\n"
                 "  --config: the placement's configuration is FILE's JSON, as it is\n"
                 "  --request-timeout: seconds a connection may take to send its request's\n"
                 "    headers, and each next part of its body (10); a connection carries\n"
                 "    one request\n"
                 "  A request body over 64 KiB is refused (413); /stats counts every request.\n");
    return 2;
}

// Seconds, as ms: a plain positive number of at most an hour.
bool parseSeconds(const char* text, unsigned* ms) {
    char* end = nullptr;
    // The checks after this reject an empty text, trailing characters, zero, negatives, NaN (which
    // fails s > 0) and more than 3600.
    double s = std::strtod(text, &end);
    if (end == text || *end || !(s > 0) || s > 3600) return false;
    *ms = static_cast<unsigned>(s * 1000 + 0.5);
    // Rounds to the nearest ms, so "2.5" gives 2500, while "0.0004" rounds to 0 and is refused.
    return *ms > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    unsigned requestMs = adservice::AdService::kRequestTimeoutMs;
    std::string house;
    bool verbose = true;
    std::vector<std::pair<std::string, adservice::FaultSpec>> faults;
    std::vector<std::pair<std::string, std::string>> configs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option missing its value falls through to usage; atoi turns a non-number into 0,
        // which means any free port.
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--house" && i + 1 < argc) {
            house = argv[++i];
        } else if (a == "--fault" && i + 1 < argc) {
            std::string arg = argv[++i];
            size_t eq = arg.find('=');
            adservice::FaultSpec f;
            // Only the text after '=' is checked; the route name is passed on as written.
            if (eq == std::string::npos || !adservice::parseFault(arg.substr(eq + 1), &f)) return usage();
            faults.emplace_back(arg.substr(0, eq), f);
        } else if (a == "--config" && i + 1 < argc) {
            std::string arg = argv[++i];
            size_t eq = arg.find('=');
            // The placement id before '=' must not be empty.
            if (eq == std::string::npos || eq == 0) return usage();
            // Read in binary so the configuration is served byte for byte, as --config promises.
            std::ifstream in(arg.substr(eq + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "adkasa-service: cannot read %s\n", arg.substr(eq + 1).c_str());
                return 2;
            }
            std::stringstream body;
            body << in.rdbuf();
            configs.emplace_back(arg.substr(0, eq), body.str());
        } else if (a == "--request-timeout" && i + 1 < argc) {
            if (!parseSeconds(argv[++i], &requestMs)) return usage();
        } else if (a == "--quiet") {
            verbose = false;
        } else {
            return usage();
        }
    }
    adservice::AdService service(house);
    service.setVerbose(verbose);
    service.setRequestTimeout(requestMs);
    // Faults and configurations are set before listen, so even the first request sees them.
    for (auto& [route, f] : faults) service.setFault(route, f);
    for (auto& [appId, body] : configs) service.setConfiguration(appId, body);
    if (!service.listen(port)) return 1;
    // Flushed at once so a script reading the pipe learns the port before any request.
    std::printf("port %d\n", service.port());
    std::fflush(stdout);
    if (verbose) std::fprintf(stderr, "adkasa-service: listening on %s\n", service.origin().c_str());
    // A null context means the global default one; the service runs on its creator's
    // thread-default context, which here is that one, so this loop drives it.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
