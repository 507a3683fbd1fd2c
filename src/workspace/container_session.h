#pragma once
// The open container of the desktop program: the engine, the path and the
// password it was opened with, and every whole-container step (open with
// recovery, change, save, save a copy, compact, new password, reopen, close).
// Failures and what a recovery did are told to the user through message boxes;
// the program-wide gDVPath, gDVPassword and gOpenResult follow the session.

#include "store/dv.h"
#include "store/status.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace pv {

class ContainerSession {
public:
    enum class Recovery { skip, first };

    // owner: the window the message boxes belong to.
    explicit ContainerSession(QWidget* owner = nullptr);
    ContainerSession(const ContainerSession&) = delete;
    ContainerSession& operator=(const ContainerSession&) = delete;
    // Closes without telling anyone: the engine's release writes what changed.
    ~ContainerSession();

    TDV* dv() const { return dv_.get(); }
    bool isOpen() const { return dv_ != nullptr; }
    // The container being opened or open, and its password; they stay after a
    // close, so that reopen finds the same container.
    const std::string& path() const { return path_; }
    const std::string& password() const { return password_; }

    // Opens the container at path with password, or creates an empty one when no
    // file is there; with Recovery::first an interrupted change is undone first.
    // False after a failure, which has been told; no container is open then.
    bool open(const std::string& path, const std::string& password, Recovery recovery);
    // Opens the same path with the same password again, without recovery.
    bool reopen();
    // Releases the engine, writing what changed; a failed write is told.
    void close();

    // Writes the header and directory and removes the backup of a change.
    bool save();
    // A change that may append stored bytes, under a backup and saved after.
    bool change(const std::function<Status()>& work);
    // A copy of the container at target; the session stays on its own file.
    bool saveAs(const std::string& target);
    bool compact();
    // The new password reaches the file at the next write; from now on the
    // session reopens with it. A password the file cannot hold is refused and
    // the old one kept.
    bool setPassword(const std::string& password);

private:
    bool told(const Status& status) const;  // reports a failure; true when ok

    QWidget* owner_;
    std::unique_ptr<TDV> dv_;
    std::string path_;
    std::string password_;
};

}  // namespace pv
