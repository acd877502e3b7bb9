/*
 * Turns failures into the Russian text shown to the user. One path maps an errno to a reason and
 * wraps it in an ApiError, with separate wording for files written and files read. The other
 * renders a finished ApiError, whatever its kind, as one message.
 */
#include "api/api_error.h"

#include <cerrno>
#include <string>

namespace zz::api {

std::string api_error_text(const ApiError& error) {
  switch (error.kind) {
    case ApiError::Kind::Transport:
      return "Нет связи с сервером (" + error.text + ")";
    case ApiError::Kind::Http:
      if (error.body.is_object()) {
        auto it = error.body.find("error");
        // An "error" member that is not a string falls through to the status: a 500 with {"error":
        // 5} gives "Ошибка сервера (500)".
        if (it != error.body.end() && it->is_string()) return it->get<std::string>();
      }
      return "Ошибка сервера (" + std::to_string(error.status) + ")";
    case ApiError::Kind::SessionExpired:
      return "Сеанс истёк, войдите снова";
    case ApiError::Kind::LocalFile:
    case ApiError::Kind::LocalRead:
      return error.text;
  }
  // Reached only by a kind without a case above, so a new Kind needs its own or its message is
  // empty.
  return {};
}

std::string failure_notice(std::string_view what, const ApiError& error) {
  // This text already opens with "Не удалось сохранить файл: ", so adding `what` would state the
  // failure twice. LocalRead does get the prefix.
  if (error.is_local_file()) return error.text;
  return std::string(what) + api_error_text(error);
}

std::string local_file_reason(int err) {
  // Every reason in the user's words: the system's own text is English.
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return "нет места на диске";
    case EACCES:
    case EPERM:
    case EROFS:
      return "нет доступа к папке";
    case EFBIG:
      return "файл слишком велик для этого диска";
    case ENOTDIR:
      return "на месте папки — файл с тем же именем";
    case EISDIR:
      return "на месте файла — папка с тем же именем";
    case EEXIST:
      return "файл с таким именем уже есть";
    case ENAMETOOLONG:
      return "слишком длинное имя файла";
    case EINVAL:
      return "недопустимое имя файла";
    // When a file is being created, ENOENT means a folder on its path is missing, hence the folder
    // wording; local_read_reason overrides it.
    case ENOENT:
      return "папка не найдена";
    case ELOOP:
      return "слишком много ссылок в пути к папке";
    case EMLINK:
      return "в папке слишком много файлов";
    case EMFILE:
    case ENFILE:
      return "открыто слишком много файлов";
    case EBUSY:
    case ETXTBSY:
      return "файл занят другой программой";
    case EXDEV:
      return "файл нельзя перенести на другой диск";
    case ENOMEM:
      return "не хватает памяти";
    case EIO:
      return "ошибка диска (сбой чтения или записи)";
    default:
      return "ошибка диска (код " + std::to_string(err) + ")";
  }
}

ApiError local_file_error(int err) {
  ApiError e;
  e.kind = ApiError::Kind::LocalFile;
  e.text = "Не удалось сохранить файл: " + local_file_reason(err);
  e.disk_error = err;
  return e;
}

std::string local_read_reason(int err) {
  // A file the user picked: the reasons of a folder written into read otherwise here.
  switch (err) {
    case EACCES:
    case EPERM:
      return "нет доступа к файлу";
    case ENOENT:
      return "файл не найден";
    case EISDIR:
      return "это папка, а не файл";
    case ENODEV:
      return "это не обычный файл";
    default:
      // Codes without a read-specific wording share the write table, so EIO reads the same both
      // ways.
      return local_file_reason(err);
  }
}

ApiError local_read_error(int err) {
  // Only the text carries the errno here: disk_error stays 0, unlike in local_file_error.
  return ApiError::local_read("не удалось прочитать файл (" + local_read_reason(err) + ")");
}

}  // namespace zz::api
