/*
 * Holds the ad client's process-wide settings: the endpoint set, one shared environment object,
 * and values taken from the device such as its locale, country code and advertising identifier.
 * Each accessor uses what the host set (user defaults, home directory, URL opener) and otherwise
 * falls back to the platform's own.
 */
#include "adkasa_sdk_ios/AdkasaEnvironment.h"

#include <glib.h>

#include "adkasa_sdk_ios/ADKSPatterns.h"
#include "platform/ns/NSPathUtilities.h"
#include "platform/ui/UIApplication.h"

// All eleven endpoints share the origin. The main API, impression and site root use it bare, and
// the others go under a path prefix; the two inmobi entries share one prefix, and so do the two
// mmedia entries.
AdkasaEndpoints AdkasaEndpoints::localService(const std::string& origin) {
    AdkasaEndpoints e;
    e.contentDelivery = origin + "/cdn";
    e.mainApi = origin;
    e.impression = origin;
    e.siteRoot = origin;
    e.addressRelay = origin + "/relay";
    e.inmobiScript = origin + "/inmobi";
    e.inmobiApi = origin + "/inmobi";
    e.leadboltApi = origin + "/leadbolt";
    e.gamefeatApi = origin + "/gamefeat";
    e.mmediaScript = origin + "/mmedia";
    e.mmediaAd = origin + "/mmedia";
    return e;
}

std::string adkasaEndpointBase(const std::string& endpoint, const char* scheme) {
    if (endpoint.empty()) return {};
    std::string base = endpoint.find("://") != std::string::npos ? endpoint : std::string(scheme) + "://" + endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

AdkasaEnvironment& AdkasaEnvironment::shared() {
    // A function-local static is built on the first call, and C++ makes that first construction
    // thread-safe.
    static AdkasaEnvironment env;
    return env;
}

std::shared_ptr<KelpaPlatform::NSUserDefaults> AdkasaEnvironment::defaults() const {
    return userDefaults ? userDefaults : KelpaPlatform::NSUserDefaults::standardUserDefaults();
}

std::string AdkasaEnvironment::home() const {
    if (!homeDirectory.empty()) return homeDirectory;
    std::string data = KelpaPlatform::userDataFolder();
    if (data.empty()) return "";
    const char* name = g_get_prgname();
    // Uses glib's program name, or a fixed folder name when the program has no name or an empty
    // one.
    return data + "/" + (name && *name ? name : "mekko");
}

bool AdkasaEnvironment::openURL(const std::string& url) const {
    if (urlOpener) return urlOpener(url);
    KelpaPlatform::UIApplication* app = KelpaPlatform::UIApplication::shared();
    return app && app->openURL(url);
}

std::string AdkasaEnvironment::localeIdentifier() const {
    return adks::withoutAtSuffix(device()->currentLocaleIdentifier());
}

std::string AdkasaEnvironment::countryCode() const {
    // Any "ja" anywhere in the identifier counts, not only a leading language code.
    return localeIdentifier().find("ja") != std::string::npos ? "ja" : "en";
}

std::optional<std::string> AdkasaEnvironment::advertisingId() const {
    auto facts = device();
    auto id = facts->advertisingIdentifier();
    if (!id || !facts->advertisingTrackingEnabled() || *id == "00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return KelpaPlatform::percentEscape(*id);
}
