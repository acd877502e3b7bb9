/*
 * Starts the desktop's programs for files, folders and links through GIO, and asks a file manager
 * over D-Bus to show a file. show_in_folder tries the D-Bus request first and falls back to
 * opening the parent folder. GIO objects are reference-counted by hand, so each exit path must
 * release what it holds. Error details are freed rather than passed on; callers see only an
 * OpenResult or a bool.
 */
#include "platform/desktop_open.h"

#include <gio/gio.h>

namespace zz::platform {

OpenResult open_with_default_program(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  // A missing file ends here, which is why it answers failed and not no_program.
  if (info == nullptr) {
    g_object_unref(file);
    return OpenResult::failed;
  }
  const char* type = g_file_info_get_content_type(info);
  GAppInfo* app = type != nullptr ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
  // type points into info, so info may be released only after the lookup.
  g_object_unref(info);
  if (app == nullptr) {
    g_object_unref(file);
    return OpenResult::no_program;
  }
  GList* files = g_list_append(nullptr, file);
  GError* error = nullptr;
  gboolean ok = g_app_info_launch(app, files, nullptr, &error);
  // Frees the list links alone; file is still owned here and released below.
  g_list_free(files);
  if (error != nullptr) g_error_free(error);
  g_object_unref(app);
  g_object_unref(file);
  return ok ? OpenResult::opened : OpenResult::failed;
}

OpenResult open_link(const std::string& url) {
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  if (scheme == nullptr) return OpenResult::failed;
  std::string s(scheme);
  g_free(scheme);
  // Schemes ignore case, so "HTTPS" becomes "https" before the comparison. Only ASCII letters
  // change, whatever the locale.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (s != "http" && s != "https" && s != "mailto") return OpenResult::failed;
  GAppInfo* app = g_app_info_get_default_for_uri_scheme(s.c_str());
  if (app == nullptr) return OpenResult::no_program;
  GList* uris = g_list_append(nullptr, const_cast<char*>(url.c_str()));
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_uris(app, uris, nullptr, &error);
  g_list_free(uris);
  if (error != nullptr) g_error_free(error);
  g_object_unref(app);
  return ok ? OpenResult::opened : OpenResult::failed;
}

namespace {

// A file manager that is slow to start still answers well within this; a hung one must not
// keep the worker that asked for ever.
constexpr int kFileManagerTimeoutMs = 5000;

// Its own connection for each request rather than the process's shared one: a rare action,
// and the bus is the one the environment names now.
GDBusConnection* session_bus() {
  // The caller owns the returned connection and must close and release it; null means there is no
  // bus.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    if (error != nullptr) g_error_free(error);
    return nullptr;
  }
  // The message bus flag makes GIO send the bus's opening Hello, which must precede other calls.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr && error != nullptr) g_error_free(error);
  return bus;
}

}  // namespace

bool file_manager_show_items(const std::filesystem::path& file) {
  std::error_code ec;
  // g_filename_to_uri accepts only absolute paths, so a relative one is completed from the current
  // folder.
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) return false;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) {
    g_free(uri);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  GError* error = nullptr;
  // Building the tuple uses up the builder, and the call takes over the tuple, so neither is freed
  // here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
      nullptr, &error);
  // Any reply counts as success; an error or five seconds of silence leaves reply null.
  const bool shown = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) g_error_free(error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

OpenResult show_in_folder(const std::filesystem::path& file) {
  if (file_manager_show_items(file)) return OpenResult::opened;
  // For "/a/b.txt" this opens "/a", and its result becomes the answer.
  return open_with_default_program(file.parent_path());
}

}  // namespace zz::platform
