// One game per save folder. Each game reads the record once at start and
// writes it whole at each save, so two games on one folder would each save
// over the other's rounds. A game therefore holds its folder from before
// the first load until it ends: flock on a lock file in the folder (its
// process id written in it for the next game to name), which the kernel
// lets go however the process ends, so no stale hold is ever left.
#pragma once

#include <sys/types.h>

#include <string>

namespace KelpaHost {

class SaveFolderHold {
public:
    // The lock file's name in the folder.
    static constexpr char kLockFileName[] = "mekko.lock";

    SaveFolderHold() = default;
    ~SaveFolderHold() { release(); }
    SaveFolderHold(const SaveFolderHold&) = delete;
    SaveFolderHold& operator=(const SaveFolderHold&) = delete;

    // Takes the hold on folder; false only when another game holds it
    // (*holder then its process id, or 0 when it cannot be told). A folder
    // where no lock file can be made (read-only, no space) is held by a lock
    // on the folder itself, and one where nothing can be locked is played
    // without a hold: neither is a reason to refuse a folder nobody else uses.
    bool take(const std::string& folder, pid_t* holder);
    void release();

private:
    int fd_ = -1;
};

// What a second game on the folder says (without the "mekko: " prefix).
std::string folderInUseMessage(const std::string& folder, pid_t holder);

// The same words in a modal message dialog; returns once it is closed.
// Needs GTK up on a display.
void showFolderInUseDialog(const char* title, const std::string& message);

}  // namespace KelpaHost
