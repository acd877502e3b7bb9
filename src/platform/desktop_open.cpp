#include "platform/desktop_open.h"

#include <gio/gio.h>

namespace zz::platform {

OpenResult open_with_default_program(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (info == nullptr) {
    g_object_unref(file);
    return OpenResult::failed;
  }
  const char* type = g_file_info_get_content_type(info);
  GAppInfo* app = type != nullptr ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
  g_object_unref(info);
  if (app == nullptr) {
    g_object_unref(file);
    return OpenResult::no_program;
  }
  GList* files = g_list_append(nullptr, file);
  GError* error = nullptr;
  gboolean ok = g_app_info_launch(app, files, nullptr, &error);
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

}  // namespace zz::platform
