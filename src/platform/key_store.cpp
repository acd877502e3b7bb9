#include "platform/key_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/file_read.h"
#include "platform/folders.h"

namespace zz::platform {
namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "chat.duvuvura.Zazi.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string to_hex(const Key& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(key.size() * 2);
  for (std::uint8_t b : key) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::optional<Key> from_hex(const char* text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string s(text);
  if (s.size() != kKeySize * 2) return std::nullopt;
  Key key(kKeySize);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    int hi = nibble(s[2 * i]);
    int lo = nibble(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

// Attribute table of the program's item; owned by the caller (g_hash_table_unref).
GHashTable* key_attributes(const std::string& application) {
  GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attrs, g_strdup("application"), g_strdup(application.c_str()));
  g_hash_table_insert(attrs, g_strdup("purpose"), g_strdup("data-protection"));
  return attrs;
}

// Runs one blocking libsecret call with a cancellable that a watchdog cancels when the
// call outlives the timeout.
template <typename Call>
auto with_timeout(std::chrono::milliseconds timeout, Call call) {
  GCancellable* cancellable = g_cancellable_new();
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, timeout, [&] { return done; })) g_cancellable_cancel(cancellable);
  });
  auto result = call(cancellable);
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  g_object_unref(cancellable);
  return result;
}

}  // namespace

bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // The systemd user bus, which GIO finds by itself without an address.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  std::string bus = std::string(runtime) + "/bus";
  return ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

SecretResult secret_service_lookup(const std::string& application,
                                   std::chrono::milliseconds timeout) {
  SecretResult result;
  if (!session_bus_known()) return result;
  GHashTable* attrs = key_attributes(application);
  GError* error = nullptr;
  // A search that neither unlocks nor prompts: a locked item is reported, its secret is not
  // read. (A plain password lookup would ask the service to unlock, which shows a dialog
  // and blocks until the user answers it.)
  GList* items = with_timeout(timeout, [&](GCancellable* c) {
    return secret_service_search_sync(
        nullptr, key_schema(), attrs,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), c, &error);
  });
  g_hash_table_unref(attrs);
  if (error != nullptr) {
    // Cancelled by the watchdog: a service that is slow to answer (or waits on a keyring
    // being unlocked) may still hold the key. Other errors mean no service to ask.
    result.withheld = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    g_list_free_full(items, g_object_unref);
    return result;
  }
  if (items == nullptr) {
    result.status = KeyLookup::absent;
    return result;
  }
  // An unlocked copy with a readable key wins; a locked one makes the key unavailable for
  // now (it is there, so no new key may be made).
  for (GList* l = items; l != nullptr && result.status != KeyLookup::found; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) {
      result.withheld = true;
      continue;
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) {
      // Listed without its secret: the service reports some locked items this way.
      result.withheld = true;
      continue;
    }
    const gchar* text = secret_value_get_text(value);
    std::optional<Key> key = text != nullptr ? from_hex(text) : std::nullopt;
    secret_value_unref(value);
    if (key) {
      result.status = KeyLookup::found;
      result.key = std::move(*key);
    }
  }
  g_list_free_full(items, g_object_unref);
  if (result.status == KeyLookup::found) result.withheld = false;
  return result;
}

namespace {

// Whether the default collection exists and is unlocked: storing into a missing or locked
// one would make the service prompt (create or unlock the keyring).
bool default_collection_open(std::chrono::milliseconds timeout) {
  // The Locked property of the alias's own object path: the service resolves the alias to
  // the collection it stands for (gnome-keyring answers there for its login keyring even
  // before the alias is written). No such object (no keyring yet) counts as not open.
  GError* error = nullptr;
  GVariant* reply = with_timeout(timeout, [&](GCancellable* c) -> GVariant* {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, c, &error);
    if (bus == nullptr) return nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, c, &error);
    g_object_unref(bus);
    return answer;
  });
  if (error != nullptr) g_error_free(error);
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool open = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                    !g_variant_get_boolean(value);
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(reply);
  return open;
}

}  // namespace

bool secret_service_store(const std::string& application, const Key& key,
                          std::chrono::milliseconds timeout) {
  if (key.size() != kKeySize || !session_bus_known()) return false;
  if (!default_collection_open(timeout)) return false;
  GHashTable* attrs = key_attributes(application);
  GError* error = nullptr;
  std::string hex = to_hex(key);
  gboolean ok = with_timeout(timeout, [&](GCancellable* c) {
    return secret_password_storev_sync(key_schema(), attrs, SECRET_COLLECTION_DEFAULT,
                                       "Duvuvura Zazi data protection key", hex.c_str(), c, &error);
  });
  g_hash_table_unref(attrs);
  if (error != nullptr) g_error_free(error);
  return ok && error == nullptr;
}

bool secret_service_clear(const std::string& application, std::chrono::milliseconds timeout) {
  if (!session_bus_known()) return false;
  GHashTable* attrs = key_attributes(application);
  GError* error = nullptr;
  with_timeout(timeout, [&](GCancellable* c) {
    return secret_password_clearv_sync(key_schema(), attrs, c, &error);
  });
  g_hash_table_unref(attrs);
  bool ok = error == nullptr;
  if (error != nullptr) g_error_free(error);
  return ok;
}

SecretResult key_file_read(const std::filesystem::path& path) {
  SecretResult result;
  // Never more than a key: a pipe in its place is refused at once instead of holding the start
  // (or a sign-in) for good. A link is followed; what it leads to is judged on the opened file.
  const FileRead read = read_regular_file(path, kKeySize);
  struct stat st {};
  if (read.outcome == FileRead::Outcome::missing && ::lstat(path.c_str(), &st) != 0) {
    result.status = KeyLookup::absent;
    return result;
  }
  // There (a dangling link included), but not a key this user alone may read: data sealed
  // under it is kept, as the file may be mended.
  result.withheld = true;
  if (read.outcome != FileRead::Outcome::read || read.owner != ::geteuid() || read.bytes.size() != kKeySize)
    return result;
  if ((read.mode & 077) != 0) {
    result.exposed = true;
    return result;
  }
  result.status = KeyLookup::found;
  result.withheld = false;
  result.key.assign(read.bytes.begin(), read.bytes.end());
  return result;
}

namespace {

// The key written whole and flushed to a temporary name beside `path` (made afresh, mode
// 0600), which the caller moves into place and removes in any case.
bool write_key_beside(const std::filesystem::path& path, const Key& key, std::filesystem::path& tmp) {
  tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t put = 0;
  while (ok && put < key.size()) {
    ssize_t n = ::write(fd, key.data() + put, key.size() - put);
    if (n <= 0) {
      ok = false;
      break;
    }
    put += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace

bool key_file_create(const std::filesystem::path& path, const Key& key) {
  if (key.size() != kKeySize || path.empty()) return false;
  std::error_code ec;
  std::filesystem::path folder = path.parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  }
  // Written under a temporary name and linked into place, so that a reader never sees a
  // half-written key and an existing key is never replaced.
  std::filesystem::path tmp;
  const bool ok = write_key_beside(path, key, tmp) && ::link(tmp.c_str(), path.c_str()) == 0;
  ::unlink(tmp.c_str());
  return ok;
}

bool key_file_replace(const std::filesystem::path& path, const Key& key) {
  if (key.size() != kKeySize || path.empty()) return false;
  // Renamed into place, so that a reader sees the old key or the new one, never half of it.
  const std::filesystem::path file = regular_file_behind_links(path);
  std::filesystem::path tmp;
  const bool ok = write_key_beside(file, key, tmp) && ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  sync_folder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
  return true;
}

}  // namespace zz::platform
