#pragma once

// The failure of an API call and the user's text for it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

namespace zz::api {

struct ApiError {
  enum class Kind { Transport, Http, SessionExpired };

  Kind kind = Kind::Transport;
  // Transport: the HTTPS client's description of the failure, or a local failure's own text
  // (file errors, size limits).
  std::string text;
  // Http: the status the operation refused and the answer body (null when it was not JSON).
  std::uint16_t status = 0;
  nlohmann::json body;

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
  static ApiError session_expired() {
    ApiError e;
    e.kind = Kind::SessionExpired;
    return e;
  }

  // A success whose body is not what the operation reads (not JSON, nested past the bound,
  // an object where a list belongs): told as "Неверный ответ сервера".
  static ApiError malformed_answer() { return http(200, nlohmann::json{{"error", "Неверный ответ сервера"}}); }

  bool is_transport() const { return kind == Kind::Transport; }
  bool is_http() const { return kind == Kind::Http; }
  bool is_session_expired() const { return kind == Kind::SessionExpired; }
};

// "Нет связи с сервером (" + text + ")" for Transport; for Http the body's "error" member when it
// is a JSON string (also when empty), else "Ошибка сервера (" + status + ")"; for SessionExpired
// "Сеанс истёк, войдите снова".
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

}  // namespace zz::api
