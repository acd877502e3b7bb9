#!/usr/bin/env python3
"""Generates the C++ type behind AppWindow.qml from root_properties.tsv.

The table is the one list of the window's public properties and callbacks; writing ~140
Q_PROPERTYs and ~80 callbacks by hand would let the QML side, the C++ side and the list
drift apart. Output: app_window_base.h and app_window_base.cpp in the given folder.

Usage: gen_root_properties.py <table.tsv> <output-dir>
"""

import os
import re
import sys

SCALAR = {
    # table type: (C++ storage type, C++ parameter type, zero value)
    "string": ("QString", "const QString&", "QString()"),
    "bool": ("bool", "bool", "false"),
    "int": ("int", "int", "0"),
    "float": ("float", "float", "0.0f"),
    "length": ("qreal", "qreal", "0.0"),
    "strings": ("QStringList", "const QStringList&", "QStringList()"),
}
ARG_TYPES = {"string": "const QString&", "bool": "bool", "int": "int"}
ARG_VARIANT = {"string": "QVariant({n})", "bool": "QVariant({n})", "int": "QVariant({n})"}
NAME_RE = re.compile(r"^[a-z][a-z0-9_]*$")


class TableError(Exception):
    pass


def cpp_string(text):
    """A C++ UTF-8 string literal for any text (non-ASCII as escapes, so the source is plain)."""
    out = []
    for b in text.encode("utf-8"):
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


# What callback_raised carries instead of an argument the table marks "secret".
HIDDEN_ARGUMENT = "***"


def parse_signature(sig, line_no):
    """(return type, [(type, name)], {names marked secret}) of e.g. void(string a,secret string b)."""
    m = re.fullmatch(r"(void|bool)\((.*)\)", sig)
    if not m:
        raise TableError(f"line {line_no}: bad callback signature {sig!r}")
    args = []
    secret = set()
    if m.group(2).strip():
        for part in m.group(2).split(","):
            bits = part.strip().split()
            if len(bits) == 3 and bits[0] == "secret":
                if bits[1] != "string":
                    raise TableError(f"line {line_no}: only a string argument can be secret: {part!r}")
                bits = bits[1:]
                secret.add(bits[1])
            if len(bits) != 2 or bits[0] not in ARG_TYPES or not NAME_RE.match(bits[1]):
                raise TableError(f"line {line_no}: bad argument {part!r}")
            args.append((bits[0], bits[1]))
    return m.group(1), args, secret


def raised_arguments(row):
    """The QVariantList items callback_raised carries: a secret argument is replaced, so that
    nothing listening to it (a trace) ever sees a password or a code."""
    items = []
    for t, a in row["args"]:
        if a in row["secret"]:
            items.append(f"QVariant(QStringLiteral({cpp_string(HIDDEN_ARGUMENT)}))")
        else:
            items.append(ARG_VARIANT[t].format(n=a))
    return ", ".join(items)


def read_table(path):
    rows = []
    seen = {}
    with open(path, encoding="utf-8") as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cols = line.split("\t")
            while len(cols) < 5:
                cols.append("")
            kind, name, typ, default, aliases = [c.strip() for c in cols[:5]]
            if kind not in ("prop", "layout", "cb", "internal"):
                raise TableError(f"line {line_no}: unknown kind {kind!r}")
            if not NAME_RE.match(name):
                raise TableError(f"line {line_no}: bad name {name!r}")
            alias_list = [a for a in (x.strip() for x in aliases.split(",")) if a]
            for n in [name] + alias_list:
                if not NAME_RE.match(n):
                    raise TableError(f"line {line_no}: bad alias {n!r}")
                if n in seen:
                    raise TableError(f"line {line_no}: {n!r} already used on line {seen[n]}")
                seen[n] = line_no
            row = {"kind": kind, "name": name, "type": typ, "default": default,
                   "aliases": alias_list, "line": line_no}
            if kind in ("prop", "layout"):
                if typ not in SCALAR and typ not in ("image", "model"):
                    raise TableError(f"line {line_no}: unknown type {typ!r}")
                if kind == "layout" and typ != "length":
                    raise TableError(f"line {line_no}: layout values are lengths")
            else:
                row["ret"], row["args"], row["secret"] = parse_signature(typ, line_no)
            rows.append(row)
    return rows


def default_expr(row):
    typ, default = row["type"], row["default"]
    if typ == "string":
        return f"QString::fromUtf8({cpp_string(default)})" if default else "QString()"
    if typ == "bool":
        if default not in ("", "false", "true"):
            raise TableError(f"line {row['line']}: bad bool default")
        return default or "false"
    if typ == "int":
        return str(int(default or "0"))
    if typ == "float":
        return repr(float(default or "0")) + "f"
    if typ == "length":
        return repr(float(default or "0"))
    if typ == "strings":
        if not default:
            return "QStringList()"
        items = ", ".join(f"QString::fromUtf8({cpp_string(x)})" for x in default.split("|"))
        return "QStringList{" + items + "}"
    raise TableError(f"line {row['line']}: no default for {typ}")


def generate(rows):
    props = [r for r in rows if r["kind"] in ("prop", "layout")]
    cbs = [r for r in rows if r["kind"] == "cb"]

    h = []
    h.append("// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.")
    h.append("#pragma once")
    h.append("")
    h.append("#include <QImage>")
    h.append("#include <QPointer>")
    h.append("#include <QQmlParserStatus>")
    h.append("#include <QQuickWindow>")
    h.append("#include <QStringList>")
    h.append("#include <QVariantList>")
    h.append("#include <QtQml/qqmlregistration.h>")
    h.append("#include <functional>")
    h.append("#include <vector>")
    h.append("")
    h.append('#include "main_window/row_list_model.h"')
    h.append("")
    h.append("namespace zz::ui {")
    h.append("")
    h.append("// One entry of the window's registry, as listed in the table.")
    h.append("struct RootEntry {")
    h.append("  const char* kind;     // \"prop\", \"layout\", \"cb\" or \"internal\"")
    h.append("  const char* name;")
    h.append("  const char* type;     // table type, or the callback signature")
    h.append("  std::vector<const char*> aliases;")
    h.append("};")
    h.append("")
    h.append("// The program's window: every public property with a typed getter and setter, every")
    h.append("// program callback with a handler slot. QML raises a callback by calling it (a signal, or")
    h.append("// for the one with a result a method); without a handler nothing happens and a flag")
    h.append("// result is false.")
    h.append("// UI thread only.")
    h.append("class AppWindowBase : public QQuickWindow, public QQmlParserStatus {")
    h.append("  Q_OBJECT")
    h.append("  Q_INTERFACES(QQmlParserStatus)")
    h.append("  QML_ELEMENT")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            h.append(f"  Q_PROPERTY(QString {n} READ {n}_key NOTIFY {n}Changed)")
        elif t == "model":
            h.append(f"  Q_PROPERTY(zz::ui::RowListModel* {n} READ {n} WRITE set_{n} NOTIFY {n}Changed)")
        else:
            h.append(f"  Q_PROPERTY({SCALAR[t][0]} {n} READ {n} WRITE set_{n} NOTIFY {n}Changed)")
    h.append("")
    h.append(" public:")
    h.append("  explicit AppWindowBase(QWindow* parent = nullptr);")
    h.append("  ~AppWindowBase() override;")
    h.append("")
    h.append("  // The registry in table order, and the table name for an alias (itself for a table")
    h.append("  // name; empty when unknown).")
    h.append("  static const std::vector<RootEntry>& registry();")
    h.append("  static QString canonical_name(const QString& name);")
    h.append("")
    h.append("  // Properties.")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            h.append(f"  QImage {n}() const {{ return {n}_; }}")
            h.append(f"  // The picture's key in the ImageStore (what QML's Picture shows); empty without one.")
            h.append(f"  QString {n}_key() const;")
            h.append(f"  void set_{n}(const QImage& value);")
        elif t == "model":
            h.append(f"  RowListModel* {n}() const {{ return {n}_.data(); }}")
            h.append(f"  void set_{n}(RowListModel* value);")
        else:
            st, pt, _ = SCALAR[t]
            h.append(f"  {st} {n}() const {{ return {n}_; }}")
            h.append(f"  void set_{n}({pt} value);")
    h.append("")
    h.append("  // The callback with a result is a method; QML calls it and gets the handler's answer.")
    for r in cbs:
        if r["ret"] == "bool":
            params = ", ".join(f"{ARG_TYPES[t]} {a}" for t, a in r["args"])
            h.append(f"  Q_INVOKABLE bool {r['name']}({params});")
    h.append("")
    h.append("  // Handler installation (start-up). An empty function removes the handler.")
    for r in cbs:
        targs = ", ".join(ARG_TYPES[t] for t, _ in r["args"])
        h.append(f"  void set_{r['name']}_handler(std::function<{r['ret']}({targs})> handler) "
                 f"{{ {r['name']}_handler_ = std::move(handler); }}")
    h.append("")
    h.append("  // The window's three functions for the program (defined by hand in app_window_functions.cpp).")
    h.append("  Q_INVOKABLE void focus_composer_input();")
    h.append("  Q_INVOKABLE void scroll_message_list_to_end();")
    h.append("  Q_INVOKABLE void scroll_message_list_by(qreal distance);")
    h.append("")
    h.append("  void classBegin() override;")
    h.append("  void componentComplete() override;")
    h.append("")
    h.append(" signals:")
    for r in props:
        h.append(f"  void {r['name']}Changed();")
    h.append("  // Callbacks without a result are signals: QML raises one by calling it; the installed")
    h.append("  // handler runs first, then any other connection.")
    for r in cbs:
        if r["ret"] == "void":
            params = ", ".join(f"{ARG_TYPES[t]} {a}" for t, a in r["args"])
            h.append(f"  void {r['name']}({params});")
    h.append("  // Every raised callback, with its arguments, before its handler runs (for tracing). An")
    h.append("  // argument the table marks secret (a password, a code) arrives as kHiddenArgument; the")
    h.append("  // handler and the callback's own signal get the real value.")
    h.append("  void callback_raised(const QString& name, const QVariantList& arguments);")
    h.append("")
    h.append(" public:")
    h.append(f"  static constexpr const char* kHiddenArgument = {cpp_string(HIDDEN_ARGUMENT)};")
    h.append("")
    h.append(" private:")
    h.append("  QString image_key(const char* property) const;")
    h.append("  quint64 serial_ = 0;")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            h.append(f"  QImage {n}_;")
        elif t == "model":
            h.append(f"  QPointer<RowListModel> {n}_;")
        else:
            h.append(f"  {SCALAR[t][0]} {n}_ = {default_expr(r)};")
    for r in cbs:
        targs = ", ".join(ARG_TYPES[t] for t, _ in r["args"])
        h.append(f"  std::function<{r['ret']}({targs})> {r['name']}_handler_;")
    h.append("};")
    h.append("")
    h.append("}  // namespace zz::ui")
    h.append("")

    c = []
    c.append("// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.")
    c.append('#include "main_window/app_window_base.h"')
    c.append("")
    c.append("#include <atomic>")
    c.append("")
    c.append('#include "foundation/image_store.h"')
    c.append("")
    c.append("namespace zz::ui {")
    c.append("")
    c.append("const std::vector<RootEntry>& AppWindowBase::registry() {")
    c.append("  static const std::vector<RootEntry> entries = {")
    for r in rows:
        al = ", ".join(cpp_string(a) for a in r["aliases"])
        c.append(f"      {{{cpp_string(r['kind'])}, {cpp_string(r['name'])}, "
                 f"{cpp_string(r['type'])}, {{{al}}}}},")
    c.append("  };")
    c.append("  return entries;")
    c.append("}")
    c.append("")
    c.append("QString AppWindowBase::canonical_name(const QString& name) {")
    c.append("  for (const RootEntry& e : registry()) {")
    c.append("    if (name == QLatin1String(e.name)) return name;")
    c.append("    for (const char* a : e.aliases)")
    c.append("      if (name == QLatin1String(a)) return QString::fromLatin1(e.name);")
    c.append("  }")
    c.append("  return {};")
    c.append("}")
    c.append("")
    c.append("namespace {")
    c.append("quint64 next_window_serial() {")
    c.append("  static std::atomic<quint64> serial{0};")
    c.append("  return ++serial;")
    c.append("}")
    c.append("}  // namespace")
    c.append("")
    c.append("AppWindowBase::AppWindowBase(QWindow* parent) : QQuickWindow(parent), serial_(next_window_serial()) {")
    for r in props:
        if r["type"] == "model":
            c.append(f"  {r['name']}_ = new RowListModel(this);")
    for r in cbs:
        if r["ret"] != "void":
            continue
        n = r["name"]
        params = ", ".join(f"{ARG_TYPES[t]} {a}" for t, a in r["args"])
        names = ", ".join(a for _, a in r["args"])
        variants = raised_arguments(r)
        c.append(f"  connect(this, &AppWindowBase::{n}, this, [this]({params}) {{")
        c.append(f"    emit callback_raised(QStringLiteral({cpp_string(n)}), QVariantList{{{variants}}});")
        c.append(f"    if (!{n}_handler_) return;")
        c.append(f"    auto handler = {n}_handler_;  // a handler may replace itself")
        c.append(f"    handler({names});")
        c.append("  });")
    c.append("}")
    c.append("")
    c.append("AppWindowBase::~AppWindowBase() {")
    for r in props:
        if r["type"] == "image":
            c.append(f"  if (!{r['name']}_.isNull()) ImageStore::instance().remove(image_key({cpp_string(r['name'])}));")
    c.append("}")
    c.append("")
    c.append("QString AppWindowBase::image_key(const char* property) const {")
    c.append("  return QStringLiteral(\"window/\") + QString::number(serial_) + QLatin1Char('/') +")
    c.append("         QLatin1String(property);")
    c.append("}")
    c.append("")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            c.append(f"QString AppWindowBase::{n}_key() const {{")
            c.append(f"  return {n}_.isNull() ? QString() : image_key({cpp_string(n)});")
            c.append("}")
            c.append(f"void AppWindowBase::set_{n}(const QImage& value) {{")
            c.append(f"  if (value.isNull() && {n}_.isNull()) return;")
            c.append(f"  {n}_ = value;")
            c.append(f"  ImageStore::instance().put(image_key({cpp_string(n)}), value);")
            c.append(f"  // The key stays the same while a picture is replaced; Picture repaints on the")
            c.append(f"  // store's own notice.")
            c.append(f"  emit {n}Changed();")
            c.append("}")
        elif t == "model":
            c.append(f"void AppWindowBase::set_{n}(RowListModel* value) {{")
            c.append(f"  if ({n}_ == value) return;")
            c.append(f"  {n}_ = value;")
            c.append(f"  emit {n}Changed();")
            c.append("}")
        else:
            pt = SCALAR[t][1]
            c.append(f"void AppWindowBase::set_{n}({pt} value) {{")
            c.append(f"  if ({n}_ == value) return;")
            c.append(f"  {n}_ = value;")
            c.append(f"  emit {n}Changed();")
            c.append("}")
        c.append("")
    for r in cbs:
        if r["ret"] == "void":
            continue
        n = r["name"]
        params = ", ".join(f"{ARG_TYPES[t]} {a}" for t, a in r["args"])
        names = ", ".join(a for _, a in r["args"])
        variants = raised_arguments(r)
        c.append(f"{r['ret']} AppWindowBase::{n}({params}) {{")
        c.append(f"  emit callback_raised(QStringLiteral({cpp_string(n)}), QVariantList{{{variants}}});")
        c.append(f"  if (!{n}_handler_) return false;")
        c.append(f"  auto handler = {n}_handler_;  // a handler may replace itself")
        c.append(f"  return handler({names});")
        c.append("}")
        c.append("")
    c.append("}  // namespace zz::ui")
    c.append("")
    return "\n".join(h), "\n".join(c)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        rows = read_table(argv[1])
        header, source = generate(rows)
    except (TableError, ValueError) as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    out = os.path.join(argv[2], "main_window")
    os.makedirs(out, exist_ok=True)
    write_if_changed(os.path.join(out, "app_window_base.h"), header)
    write_if_changed(os.path.join(out, "app_window_base.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
