#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// GIO's connection type, as gio.h names it.
typedef struct _GDBusConnection GDBusConnection;

namespace zz::test {

// A private session bus with a real Secret Service (gnome-keyring-daemon, its login
// keyring unlocked with a throw-away password) in a temporary home. While it lives,
// DBUS_SESSION_BUS_ADDRESS points at it; both daemons are ended by their process ids.
// One session per process: GIO keeps the process's first session-bus connection, so a
// second session in the same process cannot be reached (CTest runs each test case in
// its own process; `reused()` tells the case to skip otherwise).
class SecretServiceSession {
 public:
  SecretServiceSession();
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  // Empty when it started; else why not.
  const std::string& error() const { return error_; }
  const std::filesystem::path& home() const { return home_; }
  bool reused() const { return reused_; }

  // Ends the keyring daemon only: the bus stays, no Secret Service answers on it.
  void stop_keyring();
  // Locks the login keyring, as after a screen lock or a start without the login password:
  // its items stay listed, their secrets can only be had through an unlock prompt.
  bool lock_keyring();

 private:
  std::string error_;
  std::filesystem::path home_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  std::string saved_address_;
  bool had_address_ = false;
  bool reused_ = false;
};

// A private session bus on which a stand-in owns the Secret Service's name and never answers
// a call to it, as a service that hangs: every look-up runs into its timeout. While it lives,
// DBUS_SESSION_BUS_ADDRESS points at it; the bus is ended by its process id. Like
// SecretServiceSession, it must come before this process's first session-bus connection.
class HangingSecretService {
 public:
  HangingSecretService();
  ~HangingSecretService();
  HangingSecretService(const HangingSecretService&) = delete;
  HangingSecretService& operator=(const HangingSecretService&) = delete;

  // Empty when it owns the name; else why not.
  const std::string& error() const { return error_; }
  // How many calls to the service it has held back so far (any thread).
  int calls_held() const;

 private:
  std::string error_;
  pid_t bus_pid_ = -1;
  GDBusConnection* owner_ = nullptr;
  unsigned filter_ = 0;
  std::string saved_address_;
  bool had_address_ = false;
};

}  // namespace zz::test
