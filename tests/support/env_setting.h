// A variable of this process's environment set (or unset) for the life of
// this object, then put back as it was.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

class EnvSetting {
public:
    // value null: unset.
    EnvSetting(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        put(value);
    }
    ~EnvSetting() { put(had_ ? old_.c_str() : nullptr); }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    void put(const char* value) {
        if (value) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace testsupport
