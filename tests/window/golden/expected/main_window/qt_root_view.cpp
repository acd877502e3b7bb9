// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/qt_root_view.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <utility>
#include "main_window/row_diff.h"
#include "main_window/window_parts.h"
#include <QHash>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

namespace zz::ui {

namespace {

QString qt(const std::string& v) { return QString::fromStdString(v); }
QStringList qt(const std::vector<std::string>& v) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(v.size()));
  for (const std::string& s : v) out << QString::fromStdString(s);
  return out;
}
std::vector<std::string> std_strings(const QStringList& v) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(v.size()));
  for (const QString& s : v) out.push_back(s.toStdString());
  return out;
}

[[maybe_unused]] QVariantMap qt_row(const window::TagRow& r) {
  std::map<QString, QVariant> map;
  map.emplace_hint(map.end(), QStringLiteral("count"), r.count);
  map.emplace_hint(map.end(), QStringLiteral("share"), r.share);
  map.emplace_hint(map.end(), QStringLiteral("text"), QString::fromStdString(r.text));
  return QVariantMap(std::move(map));
}
[[maybe_unused]] QVariant qt_field(const window::TagRow& r, const QString& role) {
  static const QHash<QString, int> fields = {{QStringLiteral("text"), 0}, {QStringLiteral("count"), 1}, {QStringLiteral("share"), 2}};
  switch (fields.value(role, -1)) {
    case 0: return QVariant(QString::fromStdString(r.text));
    case 1: return QVariant(r.count);
    case 2: return QVariant(r.share);
    default: return {};
  }
}
[[maybe_unused]] QVariantList qt_list(const std::vector<window::TagRow>& rows) {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::TagRow& r : rows) out.push_back(qt_row(r));
  return out;
}
[[maybe_unused]] QVector<QVariantMap> qt_rows(const std::vector<window::TagRow>& rows) {
  QVector<QVariantMap> out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::TagRow& r : rows) out.push_back(qt_row(r));
  return out;
}
template <typename F>
void each_field(const window::TagRow& r, F& f) {
  f(r.text);
  f(r.count);
  f(r.share);
}
template <typename F>
void each_field(window::TagRow& r, F& f) {
  f(r.text);
  f(r.count);
  f(r.share);
}
[[maybe_unused]] QStringList roles_of_TagRow() {
  return {QStringLiteral("text"), QStringLiteral("count"), QStringLiteral("share")};
}

[[maybe_unused]] QVariantMap qt_row(const window::ItemRow& r) {
  std::map<QString, QVariant> map;
  map.emplace_hint(map.end(), QStringLiteral("chosen"), r.chosen);
  map.emplace_hint(map.end(), QStringLiteral("id"), QString::fromStdString(r.id));
  map.emplace_hint(map.end(), QStringLiteral("tags"), qt_list(r.tags));
  map.emplace_hint(map.end(), QStringLiteral("title"), QString::fromStdString(r.title));
  return QVariantMap(std::move(map));
}
[[maybe_unused]] QVariant qt_field(const window::ItemRow& r, const QString& role) {
  static const QHash<QString, int> fields = {{QStringLiteral("id"), 0}, {QStringLiteral("title"), 1}, {QStringLiteral("chosen"), 2}, {QStringLiteral("tags"), 3}};
  switch (fields.value(role, -1)) {
    case 0: return QVariant(QString::fromStdString(r.id));
    case 1: return QVariant(QString::fromStdString(r.title));
    case 2: return QVariant(r.chosen);
    case 3: return QVariant(qt_list(r.tags));
    default: return {};
  }
}
[[maybe_unused]] QVariantList qt_list(const std::vector<window::ItemRow>& rows) {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::ItemRow& r : rows) out.push_back(qt_row(r));
  return out;
}
[[maybe_unused]] QVector<QVariantMap> qt_rows(const std::vector<window::ItemRow>& rows) {
  QVector<QVariantMap> out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::ItemRow& r : rows) out.push_back(qt_row(r));
  return out;
}
template <typename F>
void each_field(const window::ItemRow& r, F& f) {
  f(r.id);
  f(r.title);
  f(r.chosen);
  f(r.tags);
}
template <typename F>
void each_field(window::ItemRow& r, F& f) {
  f(r.id);
  f(r.title);
  f(r.chosen);
  f(r.tags);
}
[[maybe_unused]] QStringList roles_of_ItemRow() {
  return {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("chosen"), QStringLiteral("tags")};
}

[[maybe_unused]] QVariantMap qt_row(const window::TabRow& r) {
  std::map<QString, QVariant> map;
  map.emplace_hint(map.end(), QStringLiteral("kind"), QString::fromStdString(r.kind));
  map.emplace_hint(map.end(), QStringLiteral("title"), QString::fromStdString(r.title));
  return QVariantMap(std::move(map));
}
[[maybe_unused]] QVariant qt_field(const window::TabRow& r, const QString& role) {
  static const QHash<QString, int> fields = {{QStringLiteral("kind"), 0}, {QStringLiteral("title"), 1}};
  switch (fields.value(role, -1)) {
    case 0: return QVariant(QString::fromStdString(r.kind));
    case 1: return QVariant(QString::fromStdString(r.title));
    default: return {};
  }
}
[[maybe_unused]] QVariantList qt_list(const std::vector<window::TabRow>& rows) {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::TabRow& r : rows) out.push_back(qt_row(r));
  return out;
}
[[maybe_unused]] QVector<QVariantMap> qt_rows(const std::vector<window::TabRow>& rows) {
  QVector<QVariantMap> out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const window::TabRow& r : rows) out.push_back(qt_row(r));
  return out;
}
template <typename F>
void each_field(const window::TabRow& r, F& f) {
  f(r.kind);
  f(r.title);
}
template <typename F>
void each_field(window::TabRow& r, F& f) {
  f(r.kind);
  f(r.title);
}
[[maybe_unused]] QStringList roles_of_TabRow() {
  return {QStringLiteral("kind"), QStringLiteral("title")};
}

// The fields of any row type above, for packed_rows.
struct RowFields {
  template <typename R, typename F>
  void operator()(R& r, F& f) const {
    each_field(r, f);
  }
};

}  // namespace

void QtRootView::set_title(const std::string& value) {
  if (window_) window_->chats()->set_title(qt(value));
}
std::string QtRootView::title() const { return window_ ? std::string(window_->chats()->title().toStdString()) : std::string(); }

void QtRootView::set_online(bool value) {
  if (window_) window_->account()->set_online(value);
}
bool QtRootView::online() const { return window_ ? bool(window_->account()->online()) : bool(); }

void QtRootView::set_unread(int value) {
  if (window_) window_->chats()->set_unread(value);
}
int QtRootView::unread() const { return window_ ? int(window_->chats()->unread()) : int(); }

void QtRootView::set_volume(float value) {
  if (window_) window_->call()->set_volume(value);
}
float QtRootView::volume() const { return window_ ? float(window_->call()->volume()) : float(); }

void QtRootView::set_choices(const std::vector<std::string>& value) {
  if (window_) window_->account()->set_choices(qt(value));
}
std::vector<std::string> QtRootView::choices() const { return window_ ? std::vector<std::string>(std_strings(window_->account()->choices())) : std::vector<std::string>(); }

TypedRowStore<window::ItemRow>& QtRootView::items_rows() {
  if (!items_)
    items_ = std::make_shared<TypedRowStore<window::ItemRow>>(TypedRowStore<window::ItemRow>::RowType{
        [](const window::ItemRow& r) { return qt_row(r); },
        [](const window::ItemRow& r, const QString& role) { return qt_field(r, role); },
        [](const window::ItemRow& r, std::string& out) { packed_rows::pack(r, out, RowFields{}); },
        [](std::string_view bytes, window::ItemRow& r) { packed_rows::unpack(bytes, r, RowFields{}); }});
  return *items_;
}
void QtRootView::set_items(const std::vector<window::ItemRow>& value) { items_rows().write_all(items_model(), value); }
std::vector<window::ItemRow> QtRootView::items() const { return items_ ? items_->rows() : std::vector<window::ItemRow>(); }
RowListModel* QtRootView::items_model() {
  if (!window_) return nullptr;
  RowListModel* model = window_->chats()->items();
  if (!model) {
    model = new RowListModel(roles_of_ItemRow(), window_);
    window_->chats()->set_items(model);
  }
  // The window's own empty model learns the roles before its first rows, not with them.
  if (model->role_names().isEmpty() && model->count() == 0) model->set_role_names(roles_of_ItemRow());
  return model;
}
void QtRootView::insert_items_row(int index, const window::ItemRow& row) {
  items_rows().insert(items_model(), static_cast<std::size_t>(std::max(index, 0)), &row, 1);
}
void QtRootView::insert_items_rows(int index, const std::vector<window::ItemRow>& rows) {
  items_rows().insert(items_model(), static_cast<std::size_t>(std::max(index, 0)), rows.data(), rows.size());
}
void QtRootView::replace_items_row(int index, const window::ItemRow& row) {
  if (index >= 0) items_rows().replace(items_model(), static_cast<std::size_t>(index), row);
}
void QtRootView::remove_items_row(int index) {
  if (index >= 0) items_rows().remove(items_model(), static_cast<std::size_t>(index));
}
void QtRootView::move_items_row(int from, int to) {
  if (from >= 0 && to >= 0) items_rows().move(items_model(), static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

void QtRootView::set_tabs(const std::vector<window::TabRow>& value) {
  RowListModel* model = window_ ? tabs_model() : nullptr;
  tabs_.assign(value.begin(), value.end());
  if (model) model->set_rows(qt_rows(value), QString());
}
std::vector<window::TabRow> QtRootView::tabs() const { return std::vector<window::TabRow>(tabs_.begin(), tabs_.end()); }
RowListModel* QtRootView::tabs_model() {
  if (!window_) return nullptr;
  RowListModel* model = window_->messages()->tabs();
  if (!model) {
    model = new RowListModel(roles_of_TabRow(), window_);
    window_->messages()->set_tabs(model);
  }
  // The window's own empty model learns the roles before its first rows, not with them.
  if (model->role_names().isEmpty() && model->count() == 0) model->set_role_names(roles_of_TabRow());
  return model;
}
void QtRootView::insert_tabs_row(int index, const window::TabRow& row) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, row);
  if (RowListModel* model = tabs_model()) model->insert_row(static_cast<int>(at), qt_row(row));
}
void QtRootView::insert_tabs_rows(int index, const std::vector<window::TabRow>& rows) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, rows.begin(), rows.end());
  if (RowListModel* model = tabs_model()) model->insert_rows(static_cast<int>(at), rows_read_by_field(rows, [](const window::TabRow& r) { return qt_row(r); }, [](const window::TabRow& r, const QString& role) { return qt_field(r, role); }));
}
void QtRootView::replace_tabs_row(int index, const window::TabRow& row) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_[static_cast<std::size_t>(index)] = row;
  if (RowListModel* model = tabs_model()) model->replace_row(index, qt_row(row));
}
void QtRootView::remove_tabs_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_.erase(tabs_.begin() + index);
  if (RowListModel* model = tabs_model()) model->remove_row(index);
}
void QtRootView::move_tabs_row(int from, int to) {
  const auto rows = static_cast<std::ptrdiff_t>(tabs_.size());
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from > to) std::rotate(tabs_.begin() + to, tabs_.begin() + from, tabs_.begin() + from + 1);
  else std::rotate(tabs_.begin() + from, tabs_.begin() + from + 1, tabs_.begin() + to + 1);
  if (RowListModel* model = tabs_model()) model->move_row(from, to);
}

double QtRootView::side_width() const { return window_ ? double(window_->side_width()) : double(); }

double QtRootView::list_height() const { return window_ ? double(window_->list_height()) : double(); }

bool QtRootView::list_at_end() const { return window_ ? bool(window_->list_at_end()) : bool(); }

int QtRootView::message_list_first_visible_row() const {
  return window_ ? window_->message_list_first_visible_row() : -1;
}
double QtRootView::message_list_row_top(int row) const {
  return window_ ? window_->message_list_row_top(row) : 0;
}
void QtRootView::position_message_list_at(int row, double top) {
  if (window_) window_->position_message_list_at(row, top);
}
void QtRootView::message_list_row_leaving(int row) {
  if (window_) window_->message_list_row_leaving(row);
}
void QtRootView::open_chat_leaving() {
  if (window_) window_->open_chat_leaving();
}

}  // namespace zz::ui
