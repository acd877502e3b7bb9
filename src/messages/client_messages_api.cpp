/*
 * Forwards each call to the matching api function with the held client and returns its result as
 * is, so failures reach the caller as ApiResult errors.
 */
#include "messages/client_messages_api.h"

#include "api/uploads.h"

namespace zz::messages {

api::ApiResult<Json> ClientMessagesApi::request(const std::string& method, const std::string& path, const Json& body) {
  return api::api_request(*client_, api::RestCall{method, path, body});
}

api::ApiResult<Json> ClientMessagesApi::upload(const FileUpload& file,
                                               const std::function<void(std::uint32_t)>& progress) {
  api::UploadJob job{file.path, file.file_name, file.content_type, file.chunked, client_};
  // Voice notes pass an empty function, which would throw if called, so a no-op replaces it.
  return api::run_upload(job, progress ? api::UploadProgress(progress) : api::UploadProgress([](std::uint32_t) {}));
}

}  // namespace zz::messages
