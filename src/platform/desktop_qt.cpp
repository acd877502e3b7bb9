/*
 * Reads and writes the clipboard through Qt, saves its picture as a PNG, and runs the modal
 * open-file dialog. Each clipboard function fetches the clipboard and its data afresh and treats a
 * missing one as empty. Dialogs are listed while their loops run, so that cancel_file_dialogs,
 * called from inside such a loop, can end them and make pick_files_dialog return nullopt.
 */
#include "platform/desktop_qt.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "desktop_files/desktop_files.h"
#include "platform/file_read.h"
#include "platform/window_qt.h"

namespace zz::platform {

bool set_clipboard_text(const std::string& text) {
  QClipboard* c = QGuiApplication::clipboard();
  if (c == nullptr) return false;
  c->setText(QString::fromStdString(text));
  return true;
}

bool set_clipboard_image(const QImage& image) {
  QClipboard* c = QGuiApplication::clipboard();
  // A null image is refused, so the present clipboard content stays.
  if (c == nullptr || image.isNull()) return false;
  c->setImage(image);
  return true;
}

std::vector<std::filesystem::path> clipboard_file_paths() {
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr || !data->hasUrls()) return {};
  return local_file_paths(data->urls());
}

std::optional<QImage> clipboard_image() {
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr || !data->hasImage()) return std::nullopt;
  QImage image = qvariant_cast<QImage>(data->imageData());
  // The cast yields a null image when the offered data cannot be turned into one, so hasImage
  // alone is not enough.
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<std::string> clipboard_text() {
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

ClipboardOffer clipboard_offer() {
  ClipboardOffer offer;
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* data = c != nullptr ? c->mimeData() : nullptr;
  if (data == nullptr) return offer;
  if (data->hasUrls()) {
    // The items a drop would look at; a drop leaves out what is no file, a paste tells it.
    const QList<QUrl> urls = data->urls();
    // The limit counts positions, not accepted files: with a limit of 20 and 25 addresses the last
    // five are not looked at, even if the first ones are web links.
    for (qsizetype i = 0; i < urls.size() && i < static_cast<qsizetype>(desktop_files::max_dropped_items); ++i) {
      if (!urls[i].isLocalFile() || urls[i].toLocalFile().isEmpty()) continue;
      std::filesystem::path path(QFile::encodeName(urls[i].toLocalFile()).toStdString());
      // Zero means a regular file; any other value is kept beside the path as the reason.
      if (const int error = regular_file_error(path); error != 0)
        offer.unreadable.emplace_back(std::move(path), error);
      else
        offer.files.push_back(std::move(path));
    }
  }
  // Copied files come with their addresses as text too; that text is not what was copied.
  offer.has_text = data->hasText() && !data->text().isEmpty() && offer.files.empty() && offer.unreadable.empty();
  // Set independently of files and text, so several kinds can be on offer at once and the caller
  // must choose.
  offer.has_image = data->hasImage();
  return offer;
}

bool save_clipboard_picture_png(const std::filesystem::path& target) {
  std::optional<QImage> picture = clipboard_image();
  if (!picture) return false;
  // This format stores R, G, B, A as single bytes on every machine, so the alpha of pixel x is at
  // x * 4 + 3, for example byte 11 for pixel 2.
  QImage rgba = picture->convertToFormat(QImage::Format_RGBA8888);
  bool any_alpha = false;
  // One pixel with non-zero alpha settles it, and both loops stop there.
  for (int y = 0; y < rgba.height() && !any_alpha; ++y) {
    const uchar* line = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x) {
      if (line[x * 4 + 3] != 0) {
        any_alpha = true;
        break;
      }
    }
  }
  if (!any_alpha) {
    // Changes only the alpha bytes; the colours stay as they were.
    for (int y = 0; y < rgba.height(); ++y) {
      uchar* line = rgba.scanLine(y);
      for (int x = 0; x < rgba.width(); ++x) line[x * 4 + 3] = 255;
    }
  }
  QByteArray png;
  {
    // The picture is encoded in memory first, so a failed encoding leaves no file behind.
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !rgba.save(&buffer, "PNG")) return false;
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  qsizetype done = 0;
  while (done < png.size()) {
    // write may take less than it was offered: after 100 of 250 bytes the next round starts at 100
    // with 150 left. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd, png.constData() + done, static_cast<std::size_t>(png.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(target.c_str());
      // The partial file has been removed, so a new attempt under the same name is not stopped by
      // O_EXCL.
      return false;
    }
    done += n;
  }
  // close can still report a write error, so its result decides.
  return ::close(fd) == 0;
}

QStringList open_file_filters() {
  // "*" rather than "*.*": on this desktop a file name needs no dot.
  return {
      QStringLiteral("Все файлы (*)"),
      QStringLiteral("Фото (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"),
      QStringLiteral("Видео (*.mp4 *.mov *.avi *.mkv *.webm)"),
      QStringLiteral("Документы (*.pdf *.doc *.docx *.xls *.xlsx *.txt *.zip *.rar)"),
  };
}

namespace {

// The open-file dialogs whose loops run now, innermost last.
std::vector<QPointer<QFileDialog>>& open_file_dialogs() {
  // A QPointer turns null when its dialog is destroyed, so an entry never dangles.
  static std::vector<QPointer<QFileDialog>> open;
  return open;
}

}  // namespace

void cancel_file_dialogs() {
  // Walked over a copy: a rejection runs the dialog's own handlers first.
  const std::vector<QPointer<QFileDialog>> open = open_file_dialogs();
  // Checked at each step, since the handlers of one rejection may destroy a dialog later in the
  // copy.
  for (const QPointer<QFileDialog>& dialog : open)
    if (dialog) dialog->reject();
}

std::optional<std::filesystem::path> pick_files_dialog(QWindow* owner) {
  QFileDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Отправить файл"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(open_file_filters());
  dialog.selectNameFilter(open_file_filters().first());
  dialog.setWindowModality(Qt::ApplicationModal);
  if (owner != nullptr) {
    // Asking for the id forces the native window into being; before that windowHandle would be
    // null and no owner could be set.
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(owner);
  }
  // Listed just before the loop and removed right after it, because the dialog lives on this
  // function's stack.
  open_file_dialogs().emplace_back(&dialog);
  // exec runs a nested event loop, so other UI code, including cancel_file_dialogs, can run before
  // it returns.
  const int answer = dialog.exec();
  std::erase(open_file_dialogs(), QPointer<QFileDialog>(&dialog));
  if (answer != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog without a usable name is treated like a cancelled one.
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  // Whatever was chosen (a pipe, a link to a device, a folder a desktop's dialog let through)
  // goes to the sender, which tells what is no file rather than dropping it without a word.
  return std::filesystem::path(QFile::encodeName(files.first()).toStdString());
}

}  // namespace zz::platform
