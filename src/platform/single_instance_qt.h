#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

// One running instance per user session. The first instance holds advisory locks on its
// folder and on "DuvuvuraZazi.SingleInstance.lock" (released by the system when the process
// ends, also by a crash; the folder's still holds when the file's name is taken by something
// that is no lock file) and listens on the local socket "DuvuvuraZazi.SingleInstance". A later
// start connects, asks it to show its window, and ends. Both live in a per-user folder
// (mode 0700), so no other user can take or listen on the names; when that folder cannot be
// used (something else stands in its place), every start takes the same fallback folder.
namespace zz::platform {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    first,        // this process is the running instance
    handed_over,  // another instance runs; it was asked to show its window
  };

  // $XDG_RUNTIME_DIR/DuvuvuraZazi, else local_data_dir()/DuvuvuraZazi.
  static QString default_folder();
  // Where the guard goes when the folder cannot be used: local_data_dir()/DuvuvuraZazi.
  static QString fallback_folder();

  // An empty `fallback` is none.
  explicit SingleInstance(QString folder = default_folder(), QString fallback = fallback_folder(),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the locks, or hands over to the instance that has one (in either folder). When
  // neither folder can be made private or no lock can be had at all, start-up goes on as the
  // first instance.
  Role claim();

  // Runs on the UI thread in the first instance for each restore request.
  void set_restore_handler(std::function<void()> handler) { restore_ = std::move(handler); }

  QString server_name() const;
  QString lock_path() const;
  // Whether the restore channel listens (false: the lock holds, but no one can ask).
  bool listening() const { return server_ != nullptr && server_->isListening(); }

 private:
  void on_new_connection();

  QString folder_;
  QString fallback_;
  int lock_fd_ = -1;
  int folder_lock_fd_ = -1;
  QLocalServer* server_ = nullptr;
  std::function<void()> restore_;
};

// "--updated": waits while a previous instance still holds a lock in either folder, at most
// `tries` checks `pause` apart. Answers how many pauses were slept (0 when none ran).
int wait_for_previous_instance(const QString& folder = SingleInstance::default_folder(),
                               const QString& fallback = SingleInstance::fallback_folder(), int tries = 20,
                               std::chrono::milliseconds pause = std::chrono::milliseconds(250));

// True when an argument is exactly `flag` (whole, case-sensitive).
bool has_switch(int argc, const char* const* argv, const char* flag);

}  // namespace zz::platform
