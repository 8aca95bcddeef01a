#include "host/SaveFolderHold.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/script/ShownValue.h"

namespace KelpaHost {

namespace {

// The process id the lock file names; 0 when it names none that runs.
pid_t namedHolder(int fd) {
    char text[24] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0 || pid == long(::getpid())) return 0;
    // A holder that wrote nothing yet leaves an earlier, gone game's id.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return 0;
    return pid_t(pid);
}

void writeOwnId(int fd) {
    const std::string id = std::to_string(::getpid()) + "\n";
    // The file is written only under the hold; a short write names nobody.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, id.data(), id.size(), 0);
}

}  // namespace

bool SaveFolderHold::take(const std::string& folder, pid_t* holder) {
    release();
    *holder = 0;
    if (folder.empty()) return true;
    const std::string path = folder + "/" + kLockFileName;
    bool writable = true;
    // Never through a link: the hold is on this folder's own file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    const bool onFolder = fd < 0;
    if (onFolder) {
        // No lock file can be made or opened here: the folder itself.
        writable = false;
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        if (inUse && !onFolder) *holder = namedHolder(fd);
        ::close(fd);
        return !inUse;  // a file system without locks: played without a hold
    }
    if (writable) writeOwnId(fd);
    fd_ = fd;
    return true;
}

void SaveFolderHold::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string folderInUseMessage(const std::string& folder, pid_t holder) {
    std::string who = "another game";
    if (holder > 0) who += " (process " + std::to_string(holder) + ")";
    return "the data folder " + shownValue(folder, 120) + " is in use by " + who +
           "; only one game can play on it at a time, so this one ends without loading or saving";
}

void showFolderInUseDialog(const char* title, const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title && *title ? title : "mekko");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace KelpaHost
