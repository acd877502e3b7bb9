#pragma once

// The failure of an API call and the user's text for it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zz::api {

struct ApiError {
  enum class Kind { Transport, Http, SessionExpired, LocalFile, LocalRead };

  Kind kind = Kind::Transport;
  // Transport: what went wrong on the way to the service, in the user's words
  // (transport_failure_reason), or a limit's own text ("файл слишком большой").
  // LocalFile: the user's whole text for a failure of this computer's disk or folders.
  // LocalRead: why a file to be sent could not be read, in the user's words, to follow what
  // failed ("Файл не отправлен: ").
  std::string text;
  // Http: the status the operation refused and the answer body (null when it was not JSON).
  std::uint16_t status = 0;
  nlohmann::json body;
  // LocalFile: the errno behind it, for a caller whose own words already say what failed and
  // that tells the reason alone (local_file_reason).
  int disk_error = 0;

  static ApiError transport(std::string text) {
    ApiError e;
    e.kind = Kind::Transport;
    e.text = std::move(text);
    return e;
  }
  static ApiError http(std::uint16_t status, nlohmann::json body) {
    ApiError e;
    e.kind = Kind::Http;
    e.status = status;
    e.body = std::move(body);
    return e;
  }
  static ApiError local_read(std::string text) {
    ApiError e;
    e.kind = Kind::LocalRead;
    e.text = std::move(text);
    return e;
  }
  static ApiError session_expired() {
    ApiError e;
    e.kind = Kind::SessionExpired;
    return e;
  }

  // A success whose body is not what the operation reads (not JSON, nested past the bound,
  // an object where a list belongs): told as "Неверный ответ сервера".
  static ApiError malformed_answer() { return http(200, nlohmann::json{{"error", "Неверный ответ сервера"}}); }

  // The one a success of the wrong shape makes (malformed_answer).
  bool is_malformed_answer() const { return kind == Kind::Http && status == 200; }
  bool is_transport() const { return kind == Kind::Transport; }
  bool is_http() const { return kind == Kind::Http; }
  bool is_session_expired() const { return kind == Kind::SessionExpired; }
  bool is_local_file() const { return kind == Kind::LocalFile; }
  bool is_local_read() const { return kind == Kind::LocalRead; }
};

// Why a file could not be written here, by its errno, in the user's words ("нет места на диске",
// "нет доступа к папке", ...).
std::string local_file_reason(int err);

// A file that could not be written or moved here, by its errno: told as this computer's failure
// ("Не удалось сохранить файл: нет места на диске"), never as a lost connection.
ApiError local_file_error(int err);

// Why a file to be sent could not be read here, by its errno, in the user's words ("нет доступа
// к файлу", "файл не найден", else the disk's reason of local_file_reason).
std::string local_read_reason(int err);

// A file to be sent that could not be read here, by its errno: "не удалось прочитать файл (" +
// local_read_reason + ")", told as this computer's failure, never as a lost connection.
ApiError local_read_error(int err);

// The notice of a failed action: `what` ("Не удалось скачать: ") before api_error_text, except a
// local file error, whose text already says what failed.
std::string failure_notice(std::string_view what, const ApiError& error);

// "Нет связи с сервером (" + text + ")" for Transport; for Http the body's "error" member when it
// is a JSON string (also when empty), else "Ошибка сервера (" + status + ")"; for SessionExpired
// "Сеанс истёк, войдите снова"; the text itself for LocalFile and LocalRead.
std::string api_error_text(const ApiError& error);

// A value or an ApiError. Nothing here throws; value() and error() must only be called on the
// matching side (check ok() first).
template <typename T>
class ApiResult {
 public:
  ApiResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  ApiResult(ApiError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return *std::get_if<0>(&v_); }
  const T& value() const { return *std::get_if<0>(&v_); }
  const ApiError& error() const { return *std::get_if<1>(&v_); }

 private:
  std::variant<T, ApiError> v_;
};

// Why an answer cannot be read as one of the shape `well_formed` accepts: its own failure, or
// malformed_answer() for a success of another shape (an object where a list belongs, a list
// holding more than records); nothing when it can be read. Whoever reads it keeps what it
// shows on a failure, so a wrong-shaped answer never empties or rewrites what is on screen.
template <typename WellFormed>
std::optional<ApiError> answer_failure(const ApiResult<nlohmann::json>& answer, const WellFormed& well_formed) {
  if (!answer.ok()) return answer.error();
  if (!well_formed(answer.value())) return ApiError::malformed_answer();
  return std::nullopt;
}

// The records `read` makes of an answer, as an ApiResult: the answer's own failure, or
// malformed_answer() where `read` gives nothing (a body of another shape, or a list of nothing
// but junk: model/record_list.h). As with answer_failure, whoever reads it keeps what it shows
// on a failure.
template <typename Read>
auto answer_records(const ApiResult<nlohmann::json>& answer, const Read& read)
    -> ApiResult<typename std::invoke_result_t<const Read&, const nlohmann::json&>::value_type> {
  if (!answer.ok()) return answer.error();
  auto records = read(answer.value());
  if (!records) return ApiError::malformed_answer();
  return std::move(*records);
}

}  // namespace zz::api
