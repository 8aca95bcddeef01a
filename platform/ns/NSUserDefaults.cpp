/*
 * Keeps the store in a GKeyFile with one group per value type, so one key can hold a string, a
 * date and an integer side by side and each getter reads only its own group. Keys are
 * percent-escaped before use. Each method holds the instance's mutex, and standardUserDefaults
 * builds the shared instance lazily under a separate lock. Changes reach the disk only when
 * synchronize is called.
 */
#include "platform/ns/NSUserDefaults.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ns/NSPathUtilities.h"

namespace KelpaPlatform {

namespace {

constexpr const char* kStrings = "string";
constexpr const char* kDates = "date";
constexpr const char* kIntegers = "integer";

// GKeyFile keys may not hold "=", "[" or line breaks; the store's keys may.
std::string fileKey(const std::string& key) {
    // Everything but unreserved characters is escaped, "%" included, so distinct keys stay
    // distinct: "a=b" becomes "a%3Db".
    char* escaped = g_uri_escape_string(key.c_str(), nullptr, FALSE);
    std::string out = escaped ? escaped : "";
    g_free(escaped);
    return out;
}

std::mutex gStandardLock;
std::shared_ptr<NSUserDefaults> gStandard;

}  // namespace

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)), file_(g_key_file_new()) {
    // A missing or unreadable file starts an empty store.
    g_key_file_load_from_file(file_, path_.c_str(), G_KEY_FILE_NONE, nullptr);
}

NSUserDefaults::~NSUserDefaults() { g_key_file_free(file_); }

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> guard(gStandardLock);
    if (!gStandard) {
        // Without a config folder the store is kept for the run only.
        const char* name = g_get_prgname();
        std::string config = userConfigFolder();
        // With no config folder the path is empty: loading it finds nothing and synchronize
        // returns false.
        std::string path = config.empty() ? "" : config + "/" + (name && *name ? name : "mekko") + "/defaults.ini";
        gStandard = std::make_shared<NSUserDefaults>(path);
    }
    return gStandard;
}

void NSUserDefaults::setStandardUserDefaults(std::shared_ptr<NSUserDefaults> defaults) {
    std::lock_guard<std::mutex> guard(gStandardLock);
    // Holders of the previous shared instance keep it; only later calls get the new one.
    gStandard = std::move(defaults);
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    gchar* value = g_key_file_get_string(file_, kStrings, fileKey(key).c_str(), nullptr);
    if (!value) return std::nullopt;
    std::string out = value;
    g_free(value);
    return out;
}

void NSUserDefaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    g_key_file_set_string(file_, kStrings, fileKey(key).c_str(), value.c_str());
}

std::optional<double> NSUserDefaults::dateForKey(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    GError* error = nullptr;
    // An error, from a missing key or a value that is no number, gives nullopt, so a stored 0
    // still reads back as 0.
    double value = g_key_file_get_double(file_, kDates, fileKey(key).c_str(), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

void NSUserDefaults::setDate(const std::string& key, double secondsSince1970) {
    std::lock_guard<std::mutex> guard(lock_);
    g_key_file_set_double(file_, kDates, fileKey(key).c_str(), secondsSince1970);
}

std::optional<int64_t> NSUserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    GError* error = nullptr;
    // A missing key or a value that does not parse as a 64-bit integer gives nullopt.
    gint64 value = g_key_file_get_int64(file_, kIntegers, fileKey(key).c_str(), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

void NSUserDefaults::setInteger(const std::string& key, int64_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    g_key_file_set_int64(file_, kIntegers, fileKey(key).c_str(), value);
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string k = fileKey(key);
    // The key may sit in any of the three groups, so all are cleared; absence in a group is no
    // error.
    for (const char* group : {kStrings, kDates, kIntegers}) g_key_file_remove_key(file_, group, k.c_str(), nullptr);
}

bool NSUserDefaults::synchronize() {
    std::lock_guard<std::mutex> guard(lock_);
    gchar* dir = g_path_get_dirname(path_.c_str());
    // The folder is made owner-only; a failure here shows up as a failed save below.
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    // g_key_file_save_to_file writes a temporary file and renames it.
    return g_key_file_save_to_file(file_, path_.c_str(), nullptr) != FALSE;
}

}  // namespace KelpaPlatform
