#include "api/api_error.h"

namespace zz::api {

std::string api_error_text(const ApiError& error) {
  switch (error.kind) {
    case ApiError::Kind::Transport:
      return "Нет связи с сервером (" + error.text + ")";
    case ApiError::Kind::Http:
      if (error.body.is_object()) {
        auto it = error.body.find("error");
        if (it != error.body.end() && it->is_string()) return it->get<std::string>();
      }
      return "Ошибка сервера (" + std::to_string(error.status) + ")";
    case ApiError::Kind::SessionExpired:
      return "Сеанс истёк, войдите снова";
  }
  return {};
}

}  // namespace zz::api
