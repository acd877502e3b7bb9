#include "platform/single_instance_qt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/folders.h"
#include "platform/trace.h"

namespace zz::platform {
namespace {

constexpr char name_base[] = "DuvuvuraZazi.SingleInstance";

// The folder exists (made when missing), is ours, is no link and only we may enter it. A
// folder of ours with other modes is given the one it is made with: open to others it is
// closed up, shut even to us (mode 000) it is opened again, as nothing could be locked in it.
bool private_folder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path.toStdString()), ec);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

// The lock file, made when missing; -1 when what stands under its name is no regular file
// (a folder, a pipe, a link) or cannot be opened. Never waits: a pipe's open would.
int open_lock(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENODEV;
    return -1;
  }
  return fd;
}

// The private folder itself, opened to be locked: it is there once private_folder said so, and
// nothing put under the lock file's name can take it away.
int open_folder_lock(const QString& folder) {
  return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// Whether another process holds `fd`'s lock (a shared lock cannot be had at once).
bool held_by_another(int fd) { return fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Whether an instance holds either lock in `folder` (an older one holds the file's alone; the
// folder's holds while the file is damaged). Looked at without making anything.
bool instance_runs_in(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString lock = folder + QLatin1Char('/') + QLatin1String(name_base) + QStringLiteral(".lock");
  const int folder_fd = open_folder_lock(folder);
  const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  const bool held = held_by_another(folder_fd) || held_by_another(fd);
  if (fd >= 0) ::close(fd);
  if (folder_fd >= 0) ::close(folder_fd);
  return held;
}

}  // namespace

QString SingleInstance::default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return QString::fromLocal8Bit(runtime) + QStringLiteral("/DuvuvuraZazi");
  }
  return fallback_folder();
}

QString SingleInstance::fallback_folder() {
  return QString::fromStdString((local_data_dir() / "DuvuvuraZazi").string());
}

SingleInstance::SingleInstance(QString folder, QString fallback, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), fallback_(std::move(fallback)) {}

SingleInstance::~SingleInstance() {
  if (server_ != nullptr) server_->close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  if (folder_lock_fd_ >= 0) ::close(folder_lock_fd_);
}

QString SingleInstance::server_name() const {
  return folder_ + QLatin1Char('/') + QLatin1String(name_base);
}

QString SingleInstance::lock_path() const { return server_name() + QStringLiteral(".lock"); }

SingleInstance::Role SingleInstance::claim() {
  // What stands in the folder's place when it cannot be used (a file, a link) is not ours to
  // remove: every start then takes the fallback folder instead, and one instance still holds.
  if (!private_folder(folder_)) {
    if (fallback_.isEmpty() || fallback_ == folder_ || !private_folder(fallback_)) {
      trace("single instance: the folder " + folder_.toStdString() + " is not private; no guard");
      return Role::first;
    }
    trace("single instance: the folder " + folder_.toStdString() + " is not private; the guard is in " +
          fallback_.toStdString());
    folder_ = std::exchange(fallback_, QString());
  }
  // Two locks: the folder's own, which whatever lands under the lock file's name (a folder, a
  // file nobody may open, a pipe) cannot break, and the lock file, which earlier versions of the
  // program take alone. A damaged lock file then neither lets a second instance run beside the
  // first nor keeps the program from starting; it is left as it is (it may hold what is not
  // ours to remove), and the folder's lock does the work.
  folder_lock_fd_ = open_folder_lock(folder_);
  bool held = false;
  if (folder_lock_fd_ >= 0 && ::flock(folder_lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    held = errno == EWOULDBLOCK;
    ::close(folder_lock_fd_);
    folder_lock_fd_ = -1;
  }
  if (!held) {
    lock_fd_ = open_lock(lock_path());
    if (lock_fd_ < 0) {
      trace("single instance: the lock file " + lock_path().toStdString() + " cannot be used (" + std::strerror(errno) +
            "); the folder's lock keeps one instance");
    } else if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      held = errno == EWOULDBLOCK;
      ::close(lock_fd_);
      lock_fd_ = -1;
    }
  }
  // An instance that started while the folder could not be used holds the fallback's locks:
  // the folder mended since (its file taken away) must not let a second run beside it.
  if (!held && fallback_ != folder_ && instance_runs_in(fallback_)) {
    held = true;
    folder_ = std::exchange(fallback_, QString());
  }
  if (folder_lock_fd_ < 0 && lock_fd_ < 0 && !held) {
    // Neither lock can be had (a file system without locks): started as before, unguarded,
    // rather than not at all.
    trace("single instance: no lock can be taken; no guard");
    return Role::first;
  }
  if (held) {
    if (folder_lock_fd_ >= 0) ::close(std::exchange(folder_lock_fd_, -1));
    if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
    // Another instance runs: ask it to show its window. Whatever it answers, this start
    // ends here.
    QLocalSocket socket;
    socket.connectToServer(server_name());
    if (socket.waitForConnected(1000)) {
      socket.write("show\n");
      socket.waitForBytesWritten(1000);
      // Its answer tells that the request was read before the socket closes.
      socket.waitForReadyRead(2000);
      socket.disconnectFromServer();
    }
    return Role::handed_over;
  }
  // A socket left by a crashed instance would stop listen(): the lock proves it is stale.
  QLocalServer::removeServer(server_name());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
  if (!server_->listen(server_name()))
    trace("single instance: cannot listen for restore requests: " +
          server_->errorString().toStdString());
  return Role::first;
}

void SingleInstance::on_new_connection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(64).trimmed();
        if (line == "show") {
          socket->write("ok\n");
          socket->flush();
          if (restore_) restore_();
        }
      }
      // A peer that sends a long line without an end is not worth keeping.
      if (socket->bytesAvailable() > 64) socket->abort();
    });
  }
}

int wait_for_previous_instance(const QString& folder, const QString& fallback, int tries,
                               std::chrono::milliseconds pause) {
  int slept = 0;
  // Either folder's locks held means the previous instance still runs. None there: none ever ran.
  for (int i = 0; i < tries && (instance_runs_in(folder) || (fallback != folder && instance_runs_in(fallback))); ++i) {
    std::this_thread::sleep_for(pause);
    ++slept;
  }
  return slept;
}

bool has_switch(int argc, const char* const* argv, const char* flag) {
  for (int i = 0; i < argc; ++i)
    if (argv[i] != nullptr && std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

}  // namespace zz::platform
