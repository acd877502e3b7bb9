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

#include "platform/folders.h"
#include "platform/trace.h"

namespace zz::platform {
namespace {

constexpr char name_base[] = "DuvuvuraZazi.SingleInstance";

// The folder exists (made when missing), is ours, is no link and only we may enter it.
bool private_folder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path.toStdString()), ec);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

int open_lock(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                0600);
}

}  // namespace

QString SingleInstance::default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return QString::fromLocal8Bit(runtime) + QStringLiteral("/DuvuvuraZazi");
  }
  return QString::fromStdString((local_data_dir() / "DuvuvuraZazi").string());
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_ != nullptr) server_->close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

QString SingleInstance::server_name() const {
  return folder_ + QLatin1Char('/') + QLatin1String(name_base);
}

QString SingleInstance::lock_path() const { return server_name() + QStringLiteral(".lock"); }

SingleInstance::Role SingleInstance::claim() {
  if (!private_folder(folder_)) {
    trace("single instance: the folder " + folder_.toStdString() + " is not private; no guard");
    return Role::first;
  }
  lock_fd_ = open_lock(lock_path());
  if (lock_fd_ < 0) return Role::first;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (!held) return Role::first;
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

int wait_for_previous_instance(const QString& folder, int tries, std::chrono::milliseconds pause) {
  const QString lock = folder + QLatin1Char('/') + QLatin1String(name_base) + QStringLiteral(".lock");
  int slept = 0;
  for (int i = 0; i < tries; ++i) {
    int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) break;  // never made: no previous instance
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) break;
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
