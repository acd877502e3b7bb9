"""The Qt side (ui/main_window): the features' parts, AppWindowBase, QtRootView and connect_root_callbacks."""

from .code import (HEADER_NOTE, HIDDEN_ARGUMENT, accessor_decls, begin, callbacks_header, cpp_string, end, params,
                   qt_default, row_op_bodies, row_op_decls, shown_argument, std_types)
from .logic_side import LIST_OPS
from .table import ARG_QT, OWNER_CLASS, OWNERS, SCALAR, of_kind, view_props

NS = "zz::ui"

# The window's functions for the program, written by hand in app_window_functions.cpp.
WINDOW_FUNCTIONS = [
    "void focus_composer_input()",
    "void scroll_message_list_to_end()",
    "void scroll_message_list_by(qreal distance)",
    "int message_list_first_visible_row() const",
    "qreal message_list_row_top(int row) const",
    "void position_message_list_at(int row, qreal top)",
    "void message_list_row_leaving(int row)",
    "void open_chat_leaving()",
]


def changed_setter(cls, n, param):
    """A setter that stores a new value and tells QML; the same value changes nothing."""
    return [f"void {cls}::set_{n}({param} value) {{",
            f"  if ({n}_ == value) return;",
            f"  {n}_ = value;",
            f"  emit {n}Changed();",
            "}"]


PART_CLASS = {o: o.capitalize() + "Part" for o in OWNERS}
UNCREATABLE = "The window makes its feature parts."


def owned(rows, owner):
    """The properties (kind prop) or callbacks one feature owns, in table order."""
    return [r for r in rows if r["kind"] in ("prop", "cb") and r["owner"] == owner]


def property_decl(r, writable):
    """The Q_PROPERTY line of a property; QML may write it only where `writable`."""
    n, t = r["name"], r["type"]
    write = f" WRITE set_{n}" if writable else ""
    if t == "image":
        return f"  Q_PROPERTY(QString {n} READ {n}_key NOTIFY {n}Changed)"
    if t == "model":
        return f"  Q_PROPERTY(zz::ui::RowListModel* {n} READ {n}{write} NOTIFY {n}Changed)"
    return f"  Q_PROPERTY({SCALAR[t][0]} {n} READ {n}{write} NOTIFY {n}Changed)"


def accessor_types(r):
    """(getter type, setter parameter type) of a property on the Qt side."""
    t = r["type"]
    if t == "image":
        return "QImage", "const QImage&"
    if t == "model":
        return "RowListModel*", "RowListModel*"
    return SCALAR[t][0], SCALAR[t][1]


def stored_accessor_decls(r):
    """The getter and setter declarations of a property kept in the class itself."""
    n, t = r["name"], r["type"]
    vt, pt = accessor_types(r)
    out = [f"  {vt} {n}() const {{ return {n}_{'.data()' if t == 'model' else ''}; }}"]
    if t == "image":
        out.append(f"  QString {n}_key() const;  // the picture's ImageStore key; empty without one")
    return out + [f"  void set_{n}({pt} value);"]


def storage_decl(r):
    n, t = r["name"], r["type"]
    if t == "image":
        return f"  QImage {n}_;"
    if t == "model":
        return f"  QPointer<RowListModel> {n}_;"
    return f"  {SCALAR[t][0]} {n}_ = {qt_default(r)};"


def answer_decl(r):
    targs = ", ".join(ARG_QT[t] for t, _ in r["args"])
    return f"  std::function<bool({targs})> {r['name']}_answer_;"


def stored_accessor_defs(cls, r):
    """The setters (and picture key) of a property kept in class cls."""
    n, t = r["name"], r["type"]
    if t == "image":
        return [f"QString {cls}::{n}_key() const {{",
                f"  return {n}_.isNull() ? QString() : image_key({cpp_string(n)});",
                "}",
                f"void {cls}::set_{n}(const QImage& value) {{",
                f"  if (value.isNull() && {n}_.isNull()) return;",
                f"  {n}_ = value;",
                f"  ImageStore::instance().put(image_key({cpp_string(n)}), value);",
                "  // The key stays the same while a picture is replaced; Picture repaints on the",
                "  // store's own notice.",
                f"  emit {n}Changed();",
                "}"]
    return changed_setter(cls, n, "RowListModel*" if t == "model" else SCALAR[t][1])


def answer_def(cls, r):
    n = r["name"]
    return [f"bool {cls}::{n}({params(r, ARG_QT)}) {{",
            f"  if (!{n}_answer_) return false;",
            f"  auto answer = {n}_answer_;  // the call may reconnect it",
            f"  return answer({', '.join(a for _, a in r['args'])});",
            "}"]


def part_header(owner):
    """The header of one feature's part: a file that shows one feature includes only it."""
    return f"main_window/{owner}_part.h"


def part_h(rows, o):
    cls = PART_CLASS[o]
    mine = owned(rows, o)
    props = [r for r in mine if r["kind"] == "prop"]
    cbs = [r for r in mine if r["kind"] == "cb"]
    images = [r for r in props if r["type"] == "image"]
    h = begin(NS, ["#include <QImage>", "#include <QObject>", "#include <QPointer>", "#include <QString>",
                   "#include <QStringList>", "#include <QtQml/qqmlregistration.h>", "#include <functional>", "",
                   '#include "main_window/row_list_model.h"'])
    h += [f"// The {o} feature's share of the window as QML sees it: the values that feature alone",
          "// writes (read-only here: the program sets them through the feature's view) and the",
          "// callbacks it serves, raised by calling them. The window owns it; a QML file takes the",
          "// parts it shows, never the window. UI thread only.",
          f"class {cls} : public QObject {{",
          "  Q_OBJECT",
          "  QML_ELEMENT",
          f"  QML_UNCREATABLE({cpp_string(UNCREATABLE)})"]
    h += [property_decl(r, False) for r in props]
    h += ["",
          " public:",
          "  // `image_prefix` starts the ImageStore keys of its pictures (one window's own).",
          f"  {cls}(QString image_prefix, QObject* parent);"]
    if images:
        h.append(f"  ~{cls}() override;")
    if props or cbs:
        h.append("")
    for r in props:
        h += stored_accessor_decls(r)
    h += [f"  Q_INVOKABLE bool {r['name']}({params(r, ARG_QT)});" for r in cbs if r["ret"] == "bool"]
    h += ["", " signals:"]
    h += [f"  void {r['name']}Changed();" for r in props]
    h += [f"  void {r['name']}({params(r, ARG_QT)});" for r in cbs if r["ret"] == "void"]
    h += ["",
          " private:",
          "  friend class RootCallbackConnector;",
          "  QString image_key(const char* property) const { return image_prefix_ + QLatin1String(property); }",
          "  QString image_prefix_;"]
    h += [storage_decl(r) for r in props]
    h += [answer_decl(r) for r in cbs if r["ret"] == "bool"]
    h += ["};", ""]
    return end(h, NS)


def part_cpp(rows, o):
    cls = PART_CLASS[o]
    props = [r for r in owned(rows, o) if r["kind"] == "prop"]
    c = begin(NS, [f'#include "{part_header(o)}"', "", "#include <utility>", "", '#include "foundation/image_store.h"'],
              header=False)
    c += [f"{cls}::{cls}(QString image_prefix, QObject* parent)",
          "    : QObject(parent), image_prefix_(std::move(image_prefix)) {"]
    c += [f"  {r['name']}_ = new RowListModel(this);" for r in props if r["type"] == "model"]
    c += ["}", ""]
    images = [r for r in props if r["type"] == "image"]
    if images:
        c += [f"{cls}::~{cls}() {{"]
        c += [f"  if (!{r['name']}_.isNull()) ImageStore::instance().remove(image_key({cpp_string(r['name'])}));"
              for r in images]
        c += ["}", ""]
    for r in props:
        c += stored_accessor_defs(cls, r) + [""]
    for r in owned(rows, o):
        if r["kind"] == "cb" and r["ret"] == "bool":
            c += answer_def(cls, r) + [""]
    return end(c, NS)


def window_parts_h():
    """Every part, for the few files that work on the whole window (its own code, the program's
    connections, tests of the whole window)."""
    return "\n".join([HEADER_NOTE, "#pragma once", ""] + [f'#include "{part_header(o)}"' for o in OWNERS] + [""])


def app_window_base_h(rows, props, parts):
    own_props = [r for r in props if not r["owner"]]
    h = begin(NS, ["#include <QImage>", "#include <QPointer>", "#include <QQmlParserStatus>", "#include <QQuickItem>",
                   "#include <QQuickWindow>", "#include <QStringList>", "#include <QtQml/qqmlregistration.h>",
                   "#include <functional>", "#include <vector>", "", '#include "main_window/row_list_model.h"',
                   '#include "main_window/chat_view_part.h"'])
    # The parts are only named here, so that a file including the window is not rebuilt when a
    # part it does not use changes; a file that uses a part includes that part's header.
    h += ["// Each part has its own header (main_window/<feature>_part.h): a file that uses a part",
          "// includes that one, and is not rebuilt when another feature's part changes."]
    h += [f"class {PART_CLASS[o]};" for o in OWNERS]
    h += ["",
          "// One entry of the window's registry, as listed in the table.",
          "struct RootEntry {",
          "  const char* kind;  // \"prop\", \"layout\", \"cb\" or \"internal\"",
          "  const char* name;",
          "  const char* type;  // table type, or the callback signature",
          "};",
          "",
          "// The program's window. It owns one part per feature (ChatsPart, MessagesPart, …): each",
          "// keeps the values its feature writes and raises the callbacks its feature serves; the",
          "// window's own QML, the program (QtRootView) and the tests reach a value through its",
          "// part, and a QML file gets only the parts it shows. The window itself keeps its layout",
          "// values (only its own bindings write them, as no other file gets the window) and the",
          "// items its functions work on. The program connects each callback to its owner once at",
          "// start-up (connect_root_callbacks). UI thread only.",
          "class AppWindowBase : public QQuickWindow, public QQmlParserStatus {",
          "  Q_OBJECT",
          "  Q_INTERFACES(QQmlParserStatus)",
          "  QML_ELEMENT"]
    h += [f"  Q_MOC_INCLUDE({cpp_string(part_header(o))})" for o in OWNERS]
    h += [f"  Q_PROPERTY(zz::ui::{PART_CLASS[o]}* {o} READ {o} CONSTANT)" for o in OWNERS]
    h.append("  Q_PROPERTY(zz::ui::ChatViewPart* chat_view_part READ chat_view_part CONSTANT)")
    for r in parts:
        h.append(f"  Q_PROPERTY(QQuickItem* {r['name']} READ {r['name']} WRITE set_{r['name']} NOTIFY {r['name']}Changed)")
    h += [property_decl(r, True) for r in own_props]
    h += ["",
          " public:",
          "  explicit AppWindowBase(QWindow* parent = nullptr);",
          "  ~AppWindowBase() override;",
          "",
          "  // The registry in table order (tests walk it).",
          "  static const std::vector<RootEntry>& registry();",
          "",
          "  // The features' parts (the window owns them)."]
    h += [f"  {PART_CLASS[o]}* {o}() const {{ return {o}_; }}" for o in OWNERS]
    h += ["  // The chat view's share: the message list's layout values, items and functions.",
          "  ChatViewPart* chat_view_part() const { return chat_view_part_; }",
          ""]
    for r in own_props:
        h += stored_accessor_decls(r)
    h += ["", "  // Items of the window's own QML that its functions work on (AppWindow.qml sets them)."]
    for r in parts:
        h += [f"  QQuickItem* {r['name']}() const {{ return {r['name']}_.data(); }}",
              f"  void set_{r['name']}(QQuickItem* value);"]
    h += ["", "  // The window's functions for the program (written by hand in app_window_functions.cpp)."]
    h += [f"  Q_INVOKABLE {decl};" for decl in WINDOW_FUNCTIONS]
    h += ["",
          "  void classBegin() override;",
          "  void componentComplete() override;",
          "",
          " signals:"]
    h += [f"  void {r['name']}Changed();" for r in parts + own_props]
    h += ["",
          " private:",
          "  friend class RootCallbackConnector;",
          "  QString image_key(const char* property) const;",
          "  quint64 serial_ = 0;"]
    h += [f"  {PART_CLASS[o]}* {o}_ = nullptr;" for o in OWNERS]
    h.append("  ChatViewPart* chat_view_part_ = nullptr;")
    h += [f"  QPointer<QQuickItem> {r['name']}_;" for r in parts]
    h += [storage_decl(r) for r in own_props]
    h += ["};", ""]
    return end(h, NS)


def app_window_base_cpp(rows, props, parts):
    c = begin(NS, ['#include "main_window/app_window_base.h"', "", "#include <atomic>", "",
                   '#include "foundation/image_store.h"', '#include "main_window/window_parts.h"'], header=False)
    c += ["const std::vector<RootEntry>& AppWindowBase::registry() {",
          "  static const std::vector<RootEntry> entries = {"]
    for r in rows:
        typ = "model:" + r["rows"] if r.get("rows") else r["type"]
        c.append(f"      {{{cpp_string(r['kind'])}, {cpp_string(r['name'])}, {cpp_string(typ)}}},")
    c += ["  };",
          "  return entries;",
          "}",
          "",
          "namespace {",
          "quint64 next_window_serial() {",
          "  static std::atomic<quint64> serial{0};",
          "  return ++serial;",
          "}",
          "}  // namespace",
          "",
          "AppWindowBase::AppWindowBase(QWindow* parent) : QQuickWindow(parent), serial_(next_window_serial()) {",
          "  const QString images = image_key(\"\");"]
    c += [f"  {o}_ = new {PART_CLASS[o]}(images, this);" for o in OWNERS]
    c += [f"  {r['name']}_ = new RowListModel(this);" for r in props if r["type"] == "model" and not r["owner"]]
    c.append("  chat_view_part_ = new ChatViewPart(this);")
    c += ["}", "", "AppWindowBase::~AppWindowBase() {"]
    c += [f"  if (!{r['name']}_.isNull()) ImageStore::instance().remove(image_key({cpp_string(r['name'])}));"
          for r in props if r["type"] == "image" and not r["owner"]]
    c += ["}", ""]
    for r in parts:
        c += changed_setter("AppWindowBase", r["name"], "QQuickItem*") + [""]
    c += ["QString AppWindowBase::image_key(const char* property) const {",
          "  return QStringLiteral(\"window/\") + QString::number(serial_) + QLatin1Char('/') +",
          "         QLatin1String(property);",
          "}",
          ""]
    for r in props:
        if not r["owner"]:
            c += stored_accessor_defs("AppWindowBase", r) + [""]
    return end(c, NS)


def keyed(r, row_types):
    """Whether list property r has rows with an id: written as typed rows the model shows."""
    return any(f == "id" for f, _ in row_types[r["rows"]])


def qt_root_view_h(vprops, row_types):
    vh = begin(NS, ["#include <QPointer>", "#include <deque>", "#include <memory>", "#include <vector>", "",
                    '#include "main_window/app_window_base.h"', '#include "main_window/typed_rows.h"',
                    '#include "window/root_view.h"'])
    vh += ["// The logic's view of the window over the QML root. The window operations are left to",
           "// the program (they need the desktop layer). Writes after the window is gone do nothing;",
           "// reads then give the empty value.",
           "class QtRootView : public window::RootView {",
           " public:",
           "  explicit QtRootView(AppWindowBase* window) : window_(window) {}",
           "  AppWindowBase* window() const { return window_.data(); }",
           ""]
    for r in vprops:
        vh += accessor_decls(r, "  {} override;", "window::")
        if r["kind"] == "prop" and r["type"] == "model":
            vh += row_op_decls(r["name"], "window::" + r["rows"], "  {} override;")
    vh.append("")
    vh += [f"  {decl} override;" for decl, *_ in LIST_OPS]
    vh += ["", " protected:", "  QPointer<AppWindowBase> window_;", "", " private:"]
    for r in vprops:
        if r["type"] == "model":
            n, rt = r["name"], r["rows"]
            if keyed(r, row_types):
                vh += [f"  std::shared_ptr<TypedRowStore<window::{rt}>> {n}_;  // the rows last written, shown by the model",
                       f"  TypedRowStore<window::{rt}>& {n}_rows();  // made on first use"]
            else:
                # A deque: rows go in first without moving the others.
                vh += [f"  std::deque<window::{rt}> {n}_;  // the rows last written"]
            vh += [f"  RowListModel* {n}_model();  // the window's model, made on first use"]
    vh += ["};", ""]
    return end(vh, NS)


def qt_field_value(fname, ftype):
    """C++ text of row field `fname` of `r` as its Qt value."""
    if ftype == "string":
        return f"QString::fromStdString(r.{fname})"
    if ftype.startswith("list:"):
        return f"qt_list(r.{fname})"
    return f"r.{fname}"


def qt_row_functions(name, fields):
    """qt_row (one row as a QML map), qt_list and qt_rows (a list of rows) and roles_of_ of a
    row type."""
    vc = ["",
          # The fields go in in key order, each at the end: a list of thousands of rows makes
          # its maps without comparing keys.
          f"[[maybe_unused]] QVariantMap qt_row(const window::{name}& r) {{",
          "  std::map<QString, QVariant> map;"]
    for fname, ftype in sorted(fields, key=lambda f: f[0].encode("utf-16-be")):
        vc.append(f"  map.emplace_hint(map.end(), QStringLiteral({cpp_string(fname)}), {qt_field_value(fname, ftype)});")
    vc += ["  return QVariantMap(std::move(map));", "}"]
    # One field by its role name, for a model that reads rows field by field.
    vc += [f"[[maybe_unused]] QVariant qt_field(const window::{name}& r, const QString& role) {{",
           "  static const QHash<QString, int> fields = {" +
           ", ".join(f"{{QStringLiteral({cpp_string(f)}), {k}}}" for k, (f, _) in enumerate(fields)) + "};",
           "  switch (fields.value(role, -1)) {"]
    for k, (fname, ftype) in enumerate(fields):
        vc.append(f"    case {k}: return QVariant({qt_field_value(fname, ftype)});")
    vc += ["    default: return {};", "  }", "}"]
    for ret, fn in (("QVariantList", "qt_list"), ("QVector<QVariantMap>", "qt_rows")):
        vc += [f"[[maybe_unused]] {ret} {fn}(const std::vector<window::{name}>& rows) {{",
               f"  {ret} out;",
               "  out.reserve(static_cast<qsizetype>(rows.size()));",
               f"  for (const window::{name}& r : rows) out.push_back(qt_row(r));",
               "  return out;",
               "}"]
    # Every field, the id first, for packing a row (main_window/packed_rows.h).
    visited = [f for f in fields if f[0] == "id"] + [f for f in fields if f[0] != "id"]
    for const in ("const ", ""):
        vc += ["template <typename F>",
               f"void each_field({const}window::{name}& r, F& f) {{"]
        vc += [f"  f(r.{fname});" for fname, _ in visited]
        vc += ["}"]
    vc += [f"[[maybe_unused]] QStringList roles_of_{name}() {{",
           "  return {" + ", ".join(f"QStringLiteral({cpp_string(f)})" for f, _ in fields) + "};",
           "}"]
    return vc


def holder(r):
    """The expression reaching the object that keeps a value: its feature's part, or the window
    itself for its own layout values."""
    return f"window_->{r['owner']}()" if r["owner"] else "window_"


def qt_model_accessors(r, row_types):
    n, rt = r["name"], r["rows"]
    vt, pt = std_types(r, "window::")
    vc = []
    if keyed(r, row_types):
        # One copy of the rows, kept here and shown by the model where it is: a write compares
        # typed rows and changes only what changed (see TypedRowStore).
        vc += [f"TypedRowStore<window::{rt}>& QtRootView::{n}_rows() {{",
               f"  if (!{n}_)",
               f"    {n}_ = std::make_shared<TypedRowStore<window::{rt}>>(TypedRowStore<window::{rt}>::RowType{{",
               f"        [](const window::{rt}& r) {{ return qt_row(r); }},",
               f"        [](const window::{rt}& r, const QString& role) {{ return qt_field(r, role); }},",
               f"        [](const window::{rt}& r, std::string& out) {{ packed_rows::pack(r, out, RowFields{{}}); }},",
               f"        [](std::string_view bytes, window::{rt}& r) {{ packed_rows::unpack(bytes, r, RowFields{{}}); }}}});",
               f"  return *{n}_;",
               "}",
               f"void QtRootView::set_{n}({pt} value) {{ {n}_rows().write_all({n}_model(), value); }}",
               f"{vt} QtRootView::{n}() const {{ return {n}_ ? {n}_->rows() : {vt}(); }}"]
    else:
        # Rows without an id are written in place, row by row.
        vc += [f"void QtRootView::set_{n}({pt} value) {{",
               f"  RowListModel* model = window_ ? {n}_model() : nullptr;",
               f"  {n}_.assign(value.begin(), value.end());",
               "  if (model) model->set_rows(qt_rows(value), QString());",
               "}",
               f"{vt} QtRootView::{n}() const {{ return {vt}({n}_.begin(), {n}_.end()); }}"]
    vc += [f"RowListModel* QtRootView::{n}_model() {{",
           "  if (!window_) return nullptr;",
           f"  RowListModel* model = {holder(r)}->{n}();",
           "  if (!model) {",
           f"    model = new RowListModel(roles_of_{rt}(), window_);",
           f"    {holder(r)}->set_{n}(model);",
           "  }",
           "  // The window's own empty model learns the roles before its first rows, not with them.",
           f"  if (model->role_names().isEmpty() && model->count() == 0) model->set_role_names(roles_of_{rt}());",
           "  return model;",
           "}"]
    if keyed(r, row_types):
        place = "static_cast<std::size_t>(std::max(index, 0))"
        vc += [f"void QtRootView::insert_{n}_row(int index, const window::{rt}& row) {{",
               f"  {n}_rows().insert({n}_model(), {place}, &row, 1);",
               "}",
               f"void QtRootView::insert_{n}_rows(int index, const std::vector<window::{rt}>& rows) {{",
               f"  {n}_rows().insert({n}_model(), {place}, rows.data(), rows.size());",
               "}",
               f"void QtRootView::replace_{n}_row(int index, const window::{rt}& row) {{",
               f"  if (index >= 0) {n}_rows().replace({n}_model(), static_cast<std::size_t>(index), row);",
               "}",
               f"void QtRootView::remove_{n}_row(int index) {{",
               f"  if (index >= 0) {n}_rows().remove({n}_model(), static_cast<std::size_t>(index));",
               "}",
               f"void QtRootView::move_{n}_row(int from, int to) {{",
               f"  if (from >= 0 && to >= 0) {n}_rows().move({n}_model(), static_cast<std::size_t>(from), static_cast<std::size_t>(to));",
               "}"]
        return vc
    calls = {"insert": "insert_row(static_cast<int>(at), qt_row(row))",
             # A page goes in read field by field: the model keeps no map of its rows.
             "insert_rows": ("insert_rows(static_cast<int>(at), rows_read_by_field(rows, "
                             f"[](const window::{rt}& r) {{ return qt_row(r); }}, "
                             f"[](const window::{rt}& r, const QString& role) {{ return qt_field(r, role); }}))"),
             "replace": "replace_row(index, qt_row(row))",
             "remove": "remove_row(index)",
             "move": "move_row(from, to)"}
    vc += row_op_bodies("QtRootView", n, "window::" + rt, lambda op, _: [
        f"  if (RowListModel* model = {n}_model()) model->{calls[op]};"])
    return vc


def qt_scalar_accessors(r):
    n, t = r["name"], r["type"]
    vt, pt = std_types(r, "window::")
    vc = []
    if r["kind"] == "prop":
        arg = "qt(value)" if t in ("string", "strings") else "value"
        vc += [f"void QtRootView::set_{n}({pt} value) {{", f"  if (window_) {holder(r)}->set_{n}({arg});", "}"]
    read = f"{holder(r)}->{n}()"
    get = {"string": f"{read}.toStdString()", "strings": f"std_strings({read})"}.get(t, read)
    vc.append(f"{vt} QtRootView::{n}() const {{ return window_ ? {vt}({get}) : {vt}(); }}")
    return vc


def qt_root_view_cpp(vprops, row_types):
    vc = begin(NS, ['#include "main_window/qt_root_view.h"', "", "#include <algorithm>", "#include <cstddef>",
                    "#include <map>", "#include <string_view>", "#include <utility>", '#include "main_window/row_diff.h"',
                    '#include "main_window/window_parts.h"',
                    "#include <QHash>", "#include <QVariantList>", "#include <QVariantMap>", "#include <QVector>"], header=False)
    vc += ["namespace {",
           "",
           "QString qt(const std::string& v) { return QString::fromStdString(v); }",
           "QStringList qt(const std::vector<std::string>& v) {",
           "  QStringList out;",
           "  out.reserve(static_cast<qsizetype>(v.size()));",
           "  for (const std::string& s : v) out << QString::fromStdString(s);",
           "  return out;",
           "}",
           "std::vector<std::string> std_strings(const QStringList& v) {",
           "  std::vector<std::string> out;",
           "  out.reserve(static_cast<std::size_t>(v.size()));",
           "  for (const QString& s : v) out.push_back(s.toStdString());",
           "  return out;",
           "}"]
    for name, fields in row_types.items():
        vc += qt_row_functions(name, fields)
    vc += ["",
           "// The fields of any row type above, for packed_rows.",
           "struct RowFields {",
           "  template <typename R, typename F>",
           "  void operator()(R& r, F& f) const {",
           "    each_field(r, f);",
           "  }",
           "};",
           "", "}  // namespace", ""]
    for r in vprops:
        vc += qt_model_accessors(r, row_types) if r["type"] == "model" else qt_scalar_accessors(r)
        vc.append("")
    vc += ["int QtRootView::message_list_first_visible_row() const {",
           "  return window_ ? window_->message_list_first_visible_row() : -1;",
           "}",
           "double QtRootView::message_list_row_top(int row) const {",
           "  return window_ ? window_->message_list_row_top(row) : 0;",
           "}",
           "void QtRootView::position_message_list_at(int row, double top) {",
           "  if (window_) window_->position_message_list_at(row, top);",
           "}",
           "void QtRootView::message_list_row_leaving(int row) {",
           "  if (window_) window_->message_list_row_leaving(row);",
           "}",
           "void QtRootView::open_chat_leaving() {",
           "  if (window_) window_->open_chat_leaving();",
           "}",
           ""]
    return end(vc, NS)


def traced_expr(r):
    """C++ expression building the trace text of a raised callback (secret arguments masked)."""
    if not r["args"]:
        return f"std::string({cpp_string(r['name'] + '()')})"
    parts = [f"std::string({cpp_string(r['name'] + '(')})"]
    for i, (t, a) in enumerate(r["args"]):
        if i:
            parts.append('", "')
        if a in r["secret"]:
            parts.append(f"std::string({cpp_string(HIDDEN_ARGUMENT)})")
        else:
            parts.append(shown_argument(t, a, lambda a: f"quoted({a})"))
    parts.append('")"')
    return " + ".join(parts)


def callback_connection(r):
    """The lines connecting one callback of the window to its owner through the gate."""
    n = r["name"]
    std_args = ", ".join(f"{a}.toStdString()" if t == "string" else a for t, a in r["args"])
    cap = f"g, {r['owner']}_target"
    if r["ret"] == "bool":
        body = [f"      return g->run({traced_expr(r)}, false, [=] {{ return {r['owner']}_target->{n}({std_args}); }});"]
    else:
        body = [f"      g->run({traced_expr(r)}, {'true' if r['deferred'] else 'false'}, [=] {{",
                f"        {r['owner']}_target->{n}({std_args});",
                "        return false;",
                "      });"]
    # A feature's callback is raised on its part.
    source, cls = f"w->{r['owner']}()", PART_CLASS[r["owner"]]
    if r["ret"] == "bool":
        return [f"    {source}->{n}_answer_ = [{cap}]({params(r, ARG_QT)}) {{"] + body + ["    };"]
    return [f"    QObject::connect({source}, &{cls}::{n}, w, [{cap}]({params(r, ARG_QT)}) {{"] + body + ["    });"]


def root_callback_connections(cbs):
    sig_params = ", ".join(["AppWindowBase& window", "window::CallbackGate& gate"] +
                           [f"window::{OWNER_CLASS[o]}& {o}" for o in OWNERS])
    ch = begin(NS, ['#include "main_window/app_window_base.h"', '#include "window/callback_gate.h"'] +
               [f'#include "{callbacks_header(o)}"' for o in OWNERS])
    ch += ["// Connects every callback of the window, once, to the method of the feature that owns it,",
           "// through the gate. The gate and the owners must outlive the window's signals (the program",
           "// keeps them for its life).",
           f"void connect_root_callbacks({sig_params});",
           ""]
    cc = begin(NS, ['#include "main_window/root_callback_connections.h"', "", "#include <string>", "",
                    '#include "main_window/window_parts.h"'], header=False)
    cc += ["namespace {",
           "",
           "std::string quoted(const QString& v) { return '\"' + v.toStdString() + '\"'; }",
           "",
           "}  // namespace",
           "",
           "// Reaches the parts' private answers of callbacks with a result.",
           "class RootCallbackConnector {",
           " public:",
           f"  static void connect({sig_params}) {{",
           "    AppWindowBase* w = &window;",
           "    window::CallbackGate* g = &gate;"]
    cc += [f"    window::{OWNER_CLASS[o]}* {o}_target = &{o};" for o in OWNERS]
    cc += [f"    (void){o}_target;" for o in OWNERS]
    for r in cbs:
        cc += callback_connection(r)
    cc += ["  }",
           "};",
           "",
           f"void connect_root_callbacks({sig_params}) {{",
           f"  RootCallbackConnector::connect({', '.join(['window', 'gate'] + list(OWNERS))});",
           "}",
           ""]
    return end(ch, NS), end(cc, NS)


def generate(rows, row_types):
    props = of_kind(rows, "prop", "layout")
    parts = of_kind(rows, "part")
    cbs = of_kind(rows, "cb")
    vprops = view_props(rows)
    connections_h, connections_cpp = root_callback_connections(cbs)
    return {
        "main_window/window_parts.h": window_parts_h(),
        **{part_header(o): part_h(rows, o) for o in OWNERS},
        **{f"main_window/{o}_part.cpp": part_cpp(rows, o) for o in OWNERS},
        "main_window/app_window_base.h": app_window_base_h(rows, props, parts),
        "main_window/app_window_base.cpp": app_window_base_cpp(rows, props, parts),
        "main_window/qt_root_view.h": qt_root_view_h(vprops, row_types),
        "main_window/qt_root_view.cpp": qt_root_view_cpp(vprops, row_types),
        "main_window/root_callback_connections.h": connections_h,
        "main_window/root_callback_connections.cpp": connections_cpp,
    }
