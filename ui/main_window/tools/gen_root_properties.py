#!/usr/bin/env python3
"""Generates the window's C++ types from root_properties.tsv.

The table is the one list of the window's public properties and callbacks; writing ~140
properties and ~80 callbacks by hand four times over (QML side, Qt type, logic interface, test
fake) would let them drift apart, and a misspelt name would only show at run time.

Usage:
  gen_root_properties.py view <table.tsv> <output-dir>
      window/root_view.h            RootView: the Qt-free interface the logic writes the window through
      window/root_callbacks.h       one callback interface per owning feature, and CallbackGate
      window/recording_root_view.*  RecordingRootView: the tests' fake of RootView
      window/recording_callbacks.h  the tests' recording owners of the callbacks
  gen_root_properties.py qt <table.tsv> <output-dir>
      main_window/app_window_base.*           AppWindowBase: the QQuickWindow behind AppWindow.qml
      main_window/qt_root_view.*              QtRootView: RootView over an AppWindowBase
      main_window/root_callback_connections.* connect_root_callbacks: every callback to its owner
"""

import os
import re
import sys

# Table type -> (Qt storage type, Qt parameter type, std type, std parameter type)
SCALAR = {
    "string": ("QString", "const QString&", "std::string", "const std::string&"),
    "bool": ("bool", "bool", "bool", "bool"),
    "int": ("int", "int", "int", "int"),
    "float": ("float", "float", "float", "float"),
    "length": ("qreal", "qreal", "double", "double"),
    "strings": ("QStringList", "const QStringList&", "std::vector<std::string>",
                "const std::vector<std::string>&"),
}
ARG_QT = {"string": "const QString&", "bool": "bool", "int": "int"}
ARG_STD = {"string": "const std::string&", "bool": "bool", "int": "int"}
ROW_FIELD_STD = {"string": "std::string", "bool": "bool", "int": "int", "float": "float"}
NAME_RE = re.compile(r"^[a-z][a-z0-9_]*$")
ROW_NAME_RE = re.compile(r"^[A-Z][A-Za-z0-9]*$")
OWNERS = ("account", "shell", "updater", "chats", "messages", "call")
OWNER_CLASS = {o: o.capitalize() + "Callbacks" for o in OWNERS}

# What a trace shows instead of an argument the table marks "secret".
HIDDEN_ARGUMENT = "***"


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
            if len(bits) != 2 or bits[0] not in ARG_QT or not NAME_RE.match(bits[1]):
                raise TableError(f"line {line_no}: bad argument {part!r}")
            args.append((bits[0], bits[1]))
    return m.group(1), args, secret


def read_table(path):
    rows, row_types = [], {}
    seen = {}
    with open(path, encoding="utf-8") as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cols = [c.strip() for c in line.split("\t")]
            kind = cols[0]
            if kind == "row":
                if len(cols) < 3 or not ROW_NAME_RE.match(cols[1]):
                    raise TableError(f"line {line_no}: bad row declaration")
                fields = []
                for declared in cols[2:]:
                    name, _, typ = declared.partition(":")
                    # list:Row is a list of records of a row declared above (a QML array of
                    # objects on the Qt side).
                    listed = typ.startswith("list:") and typ[5:] in row_types
                    if not NAME_RE.match(name) or (typ not in ROW_FIELD_STD and not listed):
                        raise TableError(f"line {line_no}: bad row field {declared!r}")
                    fields.append((name, typ))
                if cols[1] in row_types:
                    raise TableError(f"line {line_no}: row {cols[1]} declared twice")
                row_types[cols[1]] = fields
                continue
            if kind not in ("prop", "layout", "cb", "internal", "part"):
                raise TableError(f"line {line_no}: unknown kind {kind!r}")
            while len(cols) < 5:
                cols.append("")
            name = cols[1]
            if not NAME_RE.match(name):
                raise TableError(f"line {line_no}: bad name {name!r}")
            if name in seen:
                raise TableError(f"line {line_no}: {name!r} already used on line {seen[name]}")
            seen[name] = line_no
            row = {"kind": kind, "name": name, "type": cols[2], "line": line_no}
            if kind == "part":
                if cols[2] != "item":
                    raise TableError(f"line {line_no}: a part is an item")
                rows.append(row)
                continue
            if kind in ("prop", "layout"):
                typ = cols[2]
                row["default"] = cols[3]
                row["rows"] = None
                if typ.startswith("model:"):
                    row["rows"] = typ.split(":", 1)[1]
                    if row["rows"] not in row_types:
                        raise TableError(f"line {line_no}: unknown row type {row['rows']!r}")
                    row["type"] = "model"
                elif typ not in SCALAR and typ not in ("image", "model"):
                    raise TableError(f"line {line_no}: unknown type {typ!r}")
                if kind == "layout" and typ != "length":
                    raise TableError(f"line {line_no}: layout values are lengths")
            else:
                row["ret"], row["args"], row["secret"] = parse_signature(cols[2], line_no)
                if kind == "cb":
                    owner = cols[3]
                    if owner not in OWNERS and owner != "-":
                        raise TableError(f"line {line_no}: unknown owner {owner!r}")
                    if cols[4] not in ("", "deferred"):
                        raise TableError(f"line {line_no}: unknown flag {cols[4]!r}")
                    if cols[4] and row["ret"] != "void":
                        raise TableError(f"line {line_no}: a callback with a result cannot be deferred")
                    row["owner"] = None if owner == "-" else owner
                    row["deferred"] = cols[4] == "deferred"
            rows.append(row)
    return rows, row_types


def row_field_std(ftype):
    if ftype.startswith("list:"):
        return f"std::vector<{ftype[5:]}>"
    return ROW_FIELD_STD[ftype]


def typed_models(props):
    return [r for r in props if r["kind"] == "prop" and r["type"] == "model"]


def qt_default(row):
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


def std_default(row):
    typ, default = row["type"], row["default"]
    if typ == "string":
        return cpp_string(default) if default else "std::string()"
    if typ == "strings":
        if not default:
            return "{}"
        return "{" + ", ".join(cpp_string(x) for x in default.split("|")) + "}"
    if typ == "model":
        return "{}"
    return qt_default(row)


def view_props(rows):
    """Properties the logic reaches: scalars, string lists and typed models (not pictures,
    not models whose rows have no type yet)."""
    out = []
    for r in rows:
        if r["kind"] not in ("prop", "layout"):
            continue
        if r["type"] == "image" or (r["type"] == "model" and not r["rows"]):
            continue
        out.append(r)
    return out


def std_types(r, ns=""):
    """(value type, parameter type) of a property on the logic side."""
    if r["type"] == "model":
        return f"std::vector<{ns}{r['rows']}>", f"const std::vector<{ns}{r['rows']}>&"
    return SCALAR[r["type"]][2], SCALAR[r["type"]][3]


WINDOW_OPS = [
    # (declaration, comment)
    ("bool is_active() const", "The native window exists, is the active window and is visible."),
    ("bool show()", "Shows, restores and raises the window; false when it could not be shown."),
    ("void hide()", None),
    ("void alert()", "Asks the desktop to draw attention to the window until it is activated."),
    ("void focus_composer_input()", None),
    ("void scroll_message_list_to_end()", None),
    ("void scroll_message_list_by(double distance)", "Positive scrolls towards the end; clamped."),
]

# Operations on the message list by row, which the view over the window itself serves (the
# window's own list places rows; no desktop layer is needed).
LIST_OPS = [
    ("int message_list_first_visible_row() const",
     "The first row whose item reaches into the view, or -1 when no row is shown."),
    ("double message_list_row_top(int row) const",
     "Where row's top lies below the view's top (negative above it); 0 when it has no item."),
    ("void position_message_list_at(int row, double top)",
     "Places row's top `top` px below the view's top, as far as the content allows."),
]

HEADER_NOTE = "// Generated from root_properties.tsv by gen_root_properties.py. Do not edit."


def gen_view(rows, row_types):
    props = view_props(rows)
    cbs = [r for r in rows if r["kind"] == "cb"]

    h = [HEADER_NOTE, "#pragma once", "",
         "#include <string>", "#include <vector>", "", "namespace zz::window {", ""]
    for name, fields in row_types.items():
        h.append(f"// One row of a list property (the list's roles are the field names).")
        h.append(f"struct {name} {{")
        for fname, ftype in fields:
            init = " = false" if ftype == "bool" else (" = 0" if ftype in ("int", "float") else "")
            h.append(f"  {row_field_std(ftype)} {fname}{init};")
        h.append(f"  bool operator==(const {name}&) const = default;")
        h.append("};")
        h.append("")
    h.append("// The main window as the program's logic sees it: every property the logic writes or")
    h.append("// reads, typed, and the few window operations. The program implements it over the QML")
    h.append("// root; tests use RecordingRootView. UI thread only.")
    h.append("class RootView {")
    h.append(" public:")
    h.append("  virtual ~RootView() = default;")
    h.append("")
    for r in props:
        vt, pt = std_types(r)
        n = r["name"]
        if r["kind"] == "prop":
            h.append(f"  virtual void set_{n}({pt} value) = 0;")
        h.append(f"  virtual {vt} {n}() const = 0;")
    h.append("")
    h.append("  // Single rows of a list property, so that the list view redraws one item: insert before")
    h.append("  // index (clamped to the list), replace and remove at index (nothing when out of range).")
    for r in typed_models(props):
        n, rt = r["name"], r["rows"]
        h.append(f"  virtual void insert_{n}_row(int index, const {rt}& row) = 0;")
        h.append(f"  virtual void replace_{n}_row(int index, const {rt}& row) = 0;")
        h.append(f"  virtual void remove_{n}_row(int index) = 0;")
    h.append("")
    h.append("  // Window operations.")
    for decl, comment in WINDOW_OPS:
        if comment:
            h.append(f"  // {comment}")
        h.append(f"  virtual {decl} = 0;")
    for decl, comment in LIST_OPS:
        h.append(f"  // {comment}")
        h.append(f"  virtual {decl} = 0;")
    h.append("};")
    h.append("")
    h.append("}  // namespace zz::window")
    h.append("")

    cb = [HEADER_NOTE, "#pragma once", "", "#include <functional>", "#include <string>",
          "#include <string_view>", "", "namespace zz::window {", ""]
    cb.append("// How a raised callback enters the program: the program's gate borrows the application")
    cb.append("// state for the call (or runs it after the current event when `deferred`) and traces it.")
    cb.append("// `traced` is the call as a trace may show it: arguments the table marks secret read")
    cb.append(f"// {cpp_string(HIDDEN_ARGUMENT)}. A callback no built feature serves goes to unhandled().")
    cb.append("class CallbackGate {")
    cb.append(" public:")
    cb.append(f"  static constexpr const char* kHiddenArgument = {cpp_string(HIDDEN_ARGUMENT)};")
    cb.append("  virtual ~CallbackGate() = default;")
    cb.append("  // The call's answer (false when it does not run now).")
    cb.append("  virtual bool run(std::string_view traced, bool deferred, std::function<bool()> call) = 0;")
    cb.append("  // The answer of an unserved callback with a result (the program answers false).")
    cb.append("  virtual bool unhandled(std::string_view traced) = 0;")
    cb.append("};")
    cb.append("")
    for owner in OWNERS:
        mine = [r for r in cbs if r["owner"] == owner]
        cb.append(f"// The window's callbacks that the {owner} feature serves.")
        cb.append(f"class {OWNER_CLASS[owner]} {{")
        cb.append(" public:")
        cb.append(f"  virtual ~{OWNER_CLASS[owner]}() = default;")
        for r in mine:
            params = ", ".join(f"{ARG_STD[t]} {a}" for t, a in r["args"])
            cb.append(f"  virtual {r['ret']} {r['name']}({params}) = 0;")
        cb.append("};")
        cb.append("")
    cb.append("}  // namespace zz::window")
    cb.append("")

    fh = [HEADER_NOTE, "#pragma once", "", "#include <cstddef>", "#include <string>",
          "#include <string_view>", "#include <vector>", "", '#include "window/root_view.h"', "",
          "namespace zz::window {", ""]
    fh.append("// A setter call as the fake saw it: strings quoted, lists as their size.")
    fh.append("struct RecordedCall {")
    fh.append("  std::string property;")
    fh.append("  std::string value;")
    fh.append("  bool operator==(const RecordedCall&) const = default;")
    fh.append("};")
    fh.append("")
    fh.append("// The tests' window: keeps every value (starting from the table's defaults) and records")
    fh.append("// every write and window operation in order.")
    fh.append("class RecordingRootView : public RootView {")
    fh.append(" public:")
    for r in props:
        vt, pt = std_types(r)
        n = r["name"]
        if r["kind"] == "prop":
            fh.append(f"  void set_{n}({pt} value) override;")
        else:
            fh.append(f"  void set_layout_{n}(double value) {{ {n}_ = value; }}")
        fh.append(f"  {vt} {n}() const override {{ return {n}_; }}")
    fh.append("")
    for r in typed_models(props):
        n, rt = r["name"], r["rows"]
        fh.append(f"  void insert_{n}_row(int index, const {rt}& row) override;")
        fh.append(f"  void replace_{n}_row(int index, const {rt}& row) override;")
        fh.append(f"  void remove_{n}_row(int index) override;")
    fh.append("")
    for decl, _ in WINDOW_OPS + LIST_OPS:
        fh.append(f"  {decl} override;")
    fh.append("")
    fh.append("  const std::vector<RecordedCall>& calls() const { return calls_; }")
    fh.append("  void clear_calls() { calls_.clear(); }")
    fh.append("  // Writes of one property (or calls of one operation) so far.")
    fh.append("  std::size_t times_set(std::string_view property) const;")
    fh.append("  bool was_set(std::string_view property) const { return times_set(property) > 0; }")
    fh.append("  // The last value written to a property, as recorded; empty when never written.")
    fh.append("  std::string last_value(std::string_view property) const;")
    fh.append("")
    fh.append("  bool show_result = true;  // what show() answers")
    fh.append("  bool active = false;      // what is_active() answers")
    fh.append("  int first_visible_row = -1;  // what message_list_first_visible_row() answers")
    fh.append("  double row_top = 0;          // what message_list_row_top() answers")
    fh.append("")
    fh.append(" private:")
    fh.append("  void record(std::string property, std::string value);")
    fh.append("  std::vector<RecordedCall> calls_;")
    for r in props:
        vt, _ = std_types(r)
        fh.append(f"  {vt} {r['name']}_ = {std_default(r)};")
    fh.append("};")
    fh.append("")
    fh.append("}  // namespace zz::window")
    fh.append("")

    fc = [HEADER_NOTE, '#include "window/recording_root_view.h"', "", "#include <algorithm>",
          "#include <cstddef>", "#include <cstdio>", "",
          "namespace zz::window {", "", "namespace {", ""]
    fc.append("std::string shown(const std::string& v) { return '\"' + v + '\"'; }")
    fc.append("std::string shown(bool v) { return v ? \"true\" : \"false\"; }")
    fc.append("std::string shown(int v) { return std::to_string(v); }")
    fc.append("std::string shown(double v) {")
    fc.append("  char text[32];")
    fc.append("  std::snprintf(text, sizeof text, \"%g\", v);")
    fc.append("  return text;")
    fc.append("}")
    fc.append("std::string shown(float v) { return shown(static_cast<double>(v)); }")
    fc.append("template <typename T>")
    fc.append("std::string shown(const std::vector<T>& v) { return \"[\" + std::to_string(v.size()) + \"]\"; }")
    fc.append("")
    fc.append("}  // namespace")
    fc.append("")
    fc.append("void RecordingRootView::record(std::string property, std::string value) {")
    fc.append("  calls_.push_back(RecordedCall{std::move(property), std::move(value)});")
    fc.append("}")
    fc.append("")
    fc.append("std::size_t RecordingRootView::times_set(std::string_view property) const {")
    fc.append("  std::size_t n = 0;")
    fc.append("  for (const RecordedCall& c : calls_) n += c.property == property ? 1 : 0;")
    fc.append("  return n;")
    fc.append("}")
    fc.append("")
    fc.append("std::string RecordingRootView::last_value(std::string_view property) const {")
    fc.append("  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)")
    fc.append("    if (it->property == property) return it->value;")
    fc.append("  return {};")
    fc.append("}")
    fc.append("")
    for r in props:
        if r["kind"] != "prop":
            continue
        _, pt = std_types(r)
        n = r["name"]
        fc.append(f"void RecordingRootView::set_{n}({pt} value) {{")
        fc.append(f"  {n}_ = value;")
        fc.append(f"  record({cpp_string(n)}, shown(value));")
        fc.append("}")
    for r in typed_models(props):
        n, rt = r["name"], r["rows"]
        fc.append(f"void RecordingRootView::insert_{n}_row(int index, const {rt}& row) {{")
        fc.append(f"  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>({n}_.size()));")
        fc.append(f"  {n}_.insert({n}_.begin() + at, row);")
        fc.append(f"  record({cpp_string('insert_' + n + '_row')}, std::to_string(at));")
        fc.append("}")
        fc.append(f"void RecordingRootView::replace_{n}_row(int index, const {rt}& row) {{")
        fc.append(f"  if (index < 0 || static_cast<std::size_t>(index) >= {n}_.size()) return;")
        fc.append(f"  {n}_[static_cast<std::size_t>(index)] = row;")
        fc.append(f"  record({cpp_string('replace_' + n + '_row')}, std::to_string(index));")
        fc.append("}")
        fc.append(f"void RecordingRootView::remove_{n}_row(int index) {{")
        fc.append(f"  if (index < 0 || static_cast<std::size_t>(index) >= {n}_.size()) return;")
        fc.append(f"  {n}_.erase({n}_.begin() + index);")
        fc.append(f"  record({cpp_string('remove_' + n + '_row')}, std::to_string(index));")
        fc.append("}")
    fc.append("")
    fc.append("bool RecordingRootView::is_active() const { return active; }")
    fc.append("bool RecordingRootView::show() {")
    fc.append("  record(\"show\", {});")
    fc.append("  return show_result;")
    fc.append("}")
    fc.append("void RecordingRootView::hide() { record(\"hide\", {}); }")
    fc.append("void RecordingRootView::alert() { record(\"alert\", {}); }")
    fc.append("void RecordingRootView::focus_composer_input() { record(\"focus_composer_input\", {}); }")
    fc.append("void RecordingRootView::scroll_message_list_to_end() { record(\"scroll_message_list_to_end\", {}); }")
    fc.append("void RecordingRootView::scroll_message_list_by(double distance) {")
    fc.append("  record(\"scroll_message_list_by\", shown(distance));")
    fc.append("}")
    fc.append("int RecordingRootView::message_list_first_visible_row() const { return first_visible_row; }")
    fc.append("double RecordingRootView::message_list_row_top(int) const { return row_top; }")
    fc.append("void RecordingRootView::position_message_list_at(int row, double top) {")
    fc.append("  record(\"position_message_list_at\", shown(row) + \" \" + shown(top));")
    fc.append("}")
    fc.append("")
    fc.append("}  // namespace zz::window")
    fc.append("")
    rc = [HEADER_NOTE, "#pragma once", "", "#include <string>", "#include <vector>", "",
          '#include "window/root_callbacks.h"', "", "namespace zz::window {", ""]
    rc.append("// The tests' owners of the window's callbacks: each records its calls as")
    rc.append("// name(arguments), strings quoted, in order; a callback with a result answers `answer`.")
    for owner in OWNERS:
        cls = "Recording" + OWNER_CLASS[owner]
        rc.append(f"class {cls} : public {OWNER_CLASS[owner]} {{")
        rc.append(" public:")
        for r in cbs:
            if r["owner"] != owner:
                continue
            params = ", ".join(f"{ARG_STD[t]} {a}" for t, a in r["args"])
            parts = []
            for t_, a in r["args"]:
                if t_ == "string":
                    parts.append(f"'\"' + {a} + '\"'")
                elif t_ == "bool":
                    parts.append(f'std::string({a} ? "true" : "false")')
                else:
                    parts.append(f"std::to_string({a})")
            joined = ' + ", " + '.join(parts) if parts else '""'
            line = f'calls.push_back(std::string({cpp_string(r["name"] + "(")}) + {joined} + ")");'
            rc.append(f"  {r['ret']} {r['name']}({params}) override {{")
            rc.append(f"    {line}")
            if r["ret"] == "bool":
                rc.append("    return answer;")
            rc.append("  }")
        rc.append("  std::vector<std::string> calls;")
        rc.append("  bool answer = false;")
        rc.append("};")
        rc.append("")
    rc.append("}  // namespace zz::window")
    rc.append("")
    return {
        "window/root_view.h": "\n".join(h),
        "window/root_callbacks.h": "\n".join(cb),
        "window/recording_callbacks.h": "\n".join(rc),
        "window/recording_root_view.h": "\n".join(fh),
        "window/recording_root_view.cpp": "\n".join(fc),
    }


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
        elif t == "string":
            parts.append(f"quoted({a})")
        elif t == "bool":
            parts.append(f'std::string({a} ? "true" : "false")')
        else:
            parts.append(f"std::to_string({a})")
    parts.append('")"')
    return " + ".join(parts)


def gen_qt(rows, row_types):
    props = [r for r in rows if r["kind"] in ("prop", "layout")]
    cbs = [r for r in rows if r["kind"] == "cb"]
    vprops = view_props(rows)

    h = [HEADER_NOTE, "#pragma once", "",
         "#include <QImage>", "#include <QPointer>", "#include <QQmlParserStatus>", "#include <QQuickItem>",
         "#include <QQuickWindow>", "#include <QStringList>", "#include <QtQml/qqmlregistration.h>",
         "#include <functional>", "#include <vector>", "",
         '#include "main_window/row_list_model.h"', "", "namespace zz::ui {", ""]
    h.append("// One entry of the window's registry, as listed in the table.")
    h.append("struct RootEntry {")
    h.append("  const char* kind;  // \"prop\", \"layout\", \"cb\" or \"internal\"")
    h.append("  const char* name;")
    h.append("  const char* type;  // table type, or the callback signature")
    h.append("};")
    h.append("")
    h.append("// The program's window: every public property with a typed getter and setter. QML raises")
    h.append("// a callback by calling it (a signal, or for one with a result a method); the program")
    h.append("// connects each to its owner once at start-up (connect_root_callbacks).")
    h.append("// UI thread only.")
    h.append("class AppWindowBase : public QQuickWindow, public QQmlParserStatus {")
    h.append("  Q_OBJECT")
    h.append("  Q_INTERFACES(QQmlParserStatus)")
    h.append("  QML_ELEMENT")
    parts = [r for r in rows if r["kind"] == "part"]
    for r in parts:
        h.append(f"  Q_PROPERTY(QQuickItem* {r['name']} READ {r['name']} WRITE set_{r['name']} NOTIFY {r['name']}Changed)")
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
    h.append("  // The registry in table order (tests walk it).")
    h.append("  static const std::vector<RootEntry>& registry();")
    h.append("")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            h.append(f"  QImage {n}() const {{ return {n}_; }}")
            h.append(f"  QString {n}_key() const;  // the picture's ImageStore key; empty without one")
            h.append(f"  void set_{n}(const QImage& value);")
        elif t == "model":
            h.append(f"  RowListModel* {n}() const {{ return {n}_.data(); }}")
            h.append(f"  void set_{n}(RowListModel* value);")
        else:
            st, pt = SCALAR[t][0], SCALAR[t][1]
            h.append(f"  {st} {n}() const {{ return {n}_; }}")
            h.append(f"  void set_{n}({pt} value);")
    h.append("")
    h.append("  // Callbacks with a result are methods: QML calls one and gets its owner's answer (false")
    h.append("  // while nothing is connected).")
    for r in cbs:
        if r["ret"] == "bool":
            params = ", ".join(f"{ARG_QT[t]} {a}" for t, a in r["args"])
            h.append(f"  Q_INVOKABLE bool {r['name']}({params});")
    h.append("")
    h.append("  // Items of the window's own QML that its functions work on (AppWindow.qml sets them).")
    for r in parts:
        h.append(f"  QQuickItem* {r['name']}() const {{ return {r['name']}_.data(); }}")
        h.append(f"  void set_{r['name']}(QQuickItem* value);")
    h.append("")
    h.append("  // The window's functions for the program (written by hand in app_window_functions.cpp).")
    h.append("  Q_INVOKABLE void focus_composer_input();")
    h.append("  Q_INVOKABLE void scroll_message_list_to_end();")
    h.append("  Q_INVOKABLE void scroll_message_list_by(qreal distance);")
    h.append("  Q_INVOKABLE int message_list_first_visible_row() const;")
    h.append("  Q_INVOKABLE qreal message_list_row_top(int row) const;")
    h.append("  Q_INVOKABLE void position_message_list_at(int row, qreal top);")
    h.append("")
    h.append("  void classBegin() override;")
    h.append("  void componentComplete() override;")
    h.append("")
    h.append(" signals:")
    for r in parts + props:
        h.append(f"  void {r['name']}Changed();")
    h.append("  // Callbacks without a result: QML raises one by calling it.")
    for r in cbs:
        if r["ret"] == "void":
            params = ", ".join(f"{ARG_QT[t]} {a}" for t, a in r["args"])
            h.append(f"  void {r['name']}({params});")
    h.append("")
    h.append(" private:")
    h.append("  friend class RootCallbackConnector;")
    h.append("  QString image_key(const char* property) const;")
    h.append("  quint64 serial_ = 0;")
    for r in parts:
        h.append(f"  QPointer<QQuickItem> {r['name']}_;")
    for r in props:
        n, t = r["name"], r["type"]
        if t == "image":
            h.append(f"  QImage {n}_;")
        elif t == "model":
            h.append(f"  QPointer<RowListModel> {n}_;")
        else:
            h.append(f"  {SCALAR[t][0]} {n}_ = {qt_default(r)};")
    for r in cbs:
        if r["ret"] == "bool":
            targs = ", ".join(ARG_QT[t] for t, _ in r["args"])
            h.append(f"  std::function<bool({targs})> {r['name']}_answer_;")
    h.append("};")
    h.append("")
    h.append("}  // namespace zz::ui")
    h.append("")

    c = [HEADER_NOTE, '#include "main_window/app_window_base.h"', "", "#include <atomic>", "",
         '#include "foundation/image_store.h"', "", "namespace zz::ui {", ""]
    c.append("const std::vector<RootEntry>& AppWindowBase::registry() {")
    c.append("  static const std::vector<RootEntry> entries = {")
    for r in rows:
        typ = r["type"] if r["kind"] in ("prop", "layout") else r["type"]
        if r["kind"] in ("prop", "layout") and r.get("rows"):
            typ = "model:" + r["rows"]
        c.append(f"      {{{cpp_string(r['kind'])}, {cpp_string(r['name'])}, {cpp_string(typ)}}},")
    c.append("  };")
    c.append("  return entries;")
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
    c.append("}")
    c.append("")
    c.append("AppWindowBase::~AppWindowBase() {")
    for r in props:
        if r["type"] == "image":
            c.append(f"  if (!{r['name']}_.isNull()) ImageStore::instance().remove(image_key({cpp_string(r['name'])}));")
    c.append("}")
    c.append("")
    for r in parts:
        n = r["name"]
        c.append(f"void AppWindowBase::set_{n}(QQuickItem* value) {{")
        c.append(f"  if ({n}_ == value) return;")
        c.append(f"  {n}_ = value;")
        c.append(f"  emit {n}Changed();")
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
            c.append("  // The key stays the same while a picture is replaced; Picture repaints on the")
            c.append("  // store's own notice.")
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
        if r["ret"] != "bool":
            continue
        n = r["name"]
        params = ", ".join(f"{ARG_QT[t]} {a}" for t, a in r["args"])
        names = ", ".join(a for _, a in r["args"])
        c.append(f"bool AppWindowBase::{n}({params}) {{")
        c.append(f"  if (!{n}_answer_) return false;")
        c.append(f"  auto answer = {n}_answer_;  // the call may reconnect it")
        c.append(f"  return answer({names});")
        c.append("}")
        c.append("")
    c.append("}  // namespace zz::ui")
    c.append("")

    # RootView over the window.
    vh = [HEADER_NOTE, "#pragma once", "", "#include <QPointer>", "#include <vector>", "",
          '#include "main_window/app_window_base.h"', '#include "main_window/typed_rows.h"',
          '#include "window/root_view.h"', "", "namespace zz::ui {", ""]
    vh.append("// The logic's view of the window over the QML root. The window operations are left to")
    vh.append("// the program (they need the desktop layer). Writes after the window is gone do nothing;")
    vh.append("// reads then give the empty value.")
    vh.append("class QtRootView : public window::RootView {")
    vh.append(" public:")
    vh.append("  explicit QtRootView(AppWindowBase* window) : window_(window) {}")
    vh.append("  AppWindowBase* window() const { return window_.data(); }")
    vh.append("")
    for r in vprops:
        vt, pt = std_types(r, "window::")
        n = r["name"]
        if r["kind"] == "prop":
            vh.append(f"  void set_{n}({pt} value) override;")
        vh.append(f"  {vt} {n}() const override;")
        if r["kind"] == "prop" and r["type"] == "model":
            rt = r["rows"]
            vh.append(f"  void insert_{n}_row(int index, const window::{rt}& row) override;")
            vh.append(f"  void replace_{n}_row(int index, const window::{rt}& row) override;")
            vh.append(f"  void remove_{n}_row(int index) override;")
    vh.append("")
    for decl, _ in LIST_OPS:
        vh.append(f"  {decl} override;")
    vh.append("")
    vh.append(" protected:")
    vh.append("  QPointer<AppWindowBase> window_;")
    vh.append("")
    vh.append(" private:")
    for r in vprops:
        if r["type"] == "model":
            vh.append(f"  std::vector<window::{r['rows']}> {r['name']}_;  // the rows last written")
            vh.append(f"  RowListModel* {r['name']}_model();  // the window's model, made on first use")
            vh.append(f"  quint64 {r['name']}_revision_ = 0;  // the model's revision after the last write here")
            vh.append(f"  RowCopies<window::{r['rows']}> {r['name']}_copies_;")
    vh.append("};")
    vh.append("")
    vh.append("}  // namespace zz::ui")
    vh.append("")

    vc = [HEADER_NOTE, '#include "main_window/qt_root_view.h"', "", "#include <algorithm>", "#include <cstddef>",
          "#include <map>", "#include <string_view>", "#include <utility>", '#include "main_window/row_diff.h"',
          "#include <QVariantList>", "#include <QVariantMap>",
          "#include <QVector>", "", "namespace zz::ui {", "", "namespace {", ""]
    vc.append("QString qt(const std::string& v) { return QString::fromStdString(v); }")
    vc.append("QStringList qt(const std::vector<std::string>& v) {")
    vc.append("  QStringList out;")
    vc.append("  out.reserve(static_cast<qsizetype>(v.size()));")
    vc.append("  for (const std::string& s : v) out << QString::fromStdString(s);")
    vc.append("  return out;")
    vc.append("}")
    vc.append("std::vector<std::string> std_strings(const QStringList& v) {")
    vc.append("  std::vector<std::string> out;")
    vc.append("  out.reserve(static_cast<std::size_t>(v.size()));")
    vc.append("  for (const QString& s : v) out.push_back(s.toStdString());")
    vc.append("  return out;")
    vc.append("}")
    for name, fields in row_types.items():
        vc.append("")
        # The fields go in in key order, each at the end: a list of thousands of rows makes
        # its maps without comparing keys.
        vc.append(f"[[maybe_unused]] QVariantMap qt_row(const window::{name}& r) {{")
        vc.append("  std::map<QString, QVariant> map;")
        for fname, ftype in sorted(fields, key=lambda f: f[0].encode("utf-16-be")):
            if ftype == "string":
                val = f"QString::fromStdString(r.{fname})"
            elif ftype.startswith("list:"):
                val = f"qt_list(r.{fname})"
            else:
                val = f"r.{fname}"
            vc.append(f"  map.emplace_hint(map.end(), QStringLiteral({cpp_string(fname)}), {val});")
        vc.append("  return QVariantMap(std::move(map));")
        vc.append("}")
        vc.append(f"[[maybe_unused]] QVariantList qt_list(const std::vector<window::{name}>& rows) {{")
        vc.append("  QVariantList out;")
        vc.append("  out.reserve(static_cast<qsizetype>(rows.size()));")
        vc.append(f"  for (const window::{name}& r : rows) out.push_back(qt_row(r));")
        vc.append("  return out;")
        vc.append("}")
        vc.append(f"[[maybe_unused]] QVector<QVariantMap> qt_rows(const std::vector<window::{name}>& rows) {{")
        vc.append("  QVector<QVariantMap> out;")
        vc.append("  out.reserve(static_cast<qsizetype>(rows.size()));")
        vc.append(f"  for (const window::{name}& r : rows) out.push_back(qt_row(r));")
        vc.append("  return out;")
        vc.append("}")
        vc.append(f"[[maybe_unused]] QStringList roles_of_{name}() {{")
        vc.append("  return {" + ", ".join(f"QStringLiteral({cpp_string(f)})" for f, _ in fields) + "};")
        vc.append("}")
    vc.append("")
    vc.append("}  // namespace")
    vc.append("")
    for r in vprops:
        vt, pt = std_types(r, "window::")
        n, t = r["name"], r["type"]
        if t == "model":
            rt = r["rows"]
            key = "QStringLiteral(\"id\")" if any(f == "id" for f, _ in row_types[rt]) else "QString()"
            vc.append(f"void QtRootView::set_{n}({pt} value) {{")
            if key != "QString()":
                # The rows last written stand for what the model holds while nobody else wrote
                # to it: the diff then compares typed rows and converts only the changed ones.
                vc.append("  RowListModel* model = window_ ? " + n + "_model() : nullptr;")
                # An empty model and no rows written agree whoever wrote last: the first write
                # into a fresh model is typed too (one insertion, rows converted when read).
                vc.append(f"  if (model && static_cast<std::size_t>(model->count()) == {n}_.size() &&")
                vc.append(f"      (model->revision() == {n}_revision_ || {n}_.empty())) {{")
                vc.append(f"    write_typed_rows(*model, {n}_, value, {n}_copies_, [](const window::{rt}& r) {{ return qt_row(r); }});")
                vc.append("  } else {")
                vc.append(f"    if (model) model->set_rows(qt_rows(value), {key});")
                vc.append(f"    {n}_ = value;")
                vc.append("  }")
                vc.append(f"  if (model) {n}_revision_ = model->revision();")
                vc.append("}")
            else:
                vc.append(f"  {n}_ = value;")
                vc.append("  if (!window_) return;")
                vc.append(f"  RowListModel* model = window_->{n}();")
                vc.append("  if (!model) {")
                vc.append(f"    model = new RowListModel(roles_of_{rt}(), window_);")
                vc.append(f"    window_->set_{n}(model);")
                vc.append("  }")
                vc.append(f"  model->set_rows(qt_rows(value), {key});")
                vc.append("}")
            vc.append(f"{vt} QtRootView::{n}() const {{ return {n}_; }}")
            vc.append(f"RowListModel* QtRootView::{n}_model() {{")
            vc.append("  if (!window_) return nullptr;")
            vc.append(f"  RowListModel* model = window_->{n}();")
            vc.append("  if (!model) {")
            vc.append(f"    model = new RowListModel(roles_of_{rt}(), window_);")
            vc.append(f"    window_->set_{n}(model);")
            vc.append("  }")
            vc.append("  // The window's own empty model learns the roles before its first rows, not with them.")
            vc.append(f"  if (model->role_names().isEmpty() && model->count() == 0) model->set_role_names(roles_of_{rt}());")
            vc.append("  return model;")
            vc.append("}")
            vc.append(f"void QtRootView::insert_{n}_row(int index, const window::{rt}& row) {{")
            vc.append(f"  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>({n}_.size()));")
            vc.append(f"  {n}_.insert({n}_.begin() + at, row);")
            vc.append(f"  if (RowListModel* model = {n}_model()) {{")
            vc.append(f"    const bool in_step = model->revision() == {n}_revision_;")
            vc.append(f"    model->insert_row(static_cast<int>(at), qt_row(row));")
            vc.append(f"    if (in_step) {n}_revision_ = model->revision();")
            vc.append("  }")
            vc.append("}")
            vc.append(f"void QtRootView::replace_{n}_row(int index, const window::{rt}& row) {{")
            vc.append(f"  if (index < 0 || static_cast<std::size_t>(index) >= {n}_.size()) return;")
            vc.append(f"  {n}_[static_cast<std::size_t>(index)] = row;")
            vc.append(f"  if (RowListModel* model = {n}_model()) {{")
            vc.append(f"    const bool in_step = model->revision() == {n}_revision_;")
            vc.append(f"    model->replace_row(index, qt_row(row));")
            vc.append(f"    if (in_step) {n}_revision_ = model->revision();")
            vc.append("  }")
            vc.append("}")
            vc.append(f"void QtRootView::remove_{n}_row(int index) {{")
            vc.append(f"  if (index < 0 || static_cast<std::size_t>(index) >= {n}_.size()) return;")
            vc.append(f"  {n}_.erase({n}_.begin() + index);")
            vc.append(f"  if (RowListModel* model = {n}_model()) {{")
            vc.append(f"    const bool in_step = model->revision() == {n}_revision_;")
            vc.append(f"    model->remove_row(index);")
            vc.append(f"    if (in_step) {n}_revision_ = model->revision();")
            vc.append("  }")
            vc.append("}")
        else:
            if r["kind"] == "prop":
                arg = "qt(value)" if t in ("string", "strings") else "value"
                vc.append(f"void QtRootView::set_{n}({pt} value) {{")
                vc.append(f"  if (window_) window_->set_{n}({arg});")
                vc.append("}")
            if t == "string":
                get = f"window_->{n}().toStdString()"
            elif t == "strings":
                get = f"std_strings(window_->{n}())"
            else:
                get = f"window_->{n}()"
            vc.append(f"{vt} QtRootView::{n}() const {{ return window_ ? {vt}({get}) : {vt}(); }}")
        vc.append("")
    vc.append("int QtRootView::message_list_first_visible_row() const {")
    vc.append("  return window_ ? window_->message_list_first_visible_row() : -1;")
    vc.append("}")
    vc.append("double QtRootView::message_list_row_top(int row) const {")
    vc.append("  return window_ ? window_->message_list_row_top(row) : 0;")
    vc.append("}")
    vc.append("void QtRootView::position_message_list_at(int row, double top) {")
    vc.append("  if (window_) window_->position_message_list_at(row, top);")
    vc.append("}")
    vc.append("")
    vc.append("}  // namespace zz::ui")
    vc.append("")

    # Callback connections.
    owners_used = [o for o in OWNERS]
    sig_params = ", ".join(["AppWindowBase& window", "window::CallbackGate& gate"] +
                           [f"window::{OWNER_CLASS[o]}& {o}" for o in owners_used])
    ch = [HEADER_NOTE, "#pragma once", "", '#include "main_window/app_window_base.h"',
          '#include "window/root_callbacks.h"', "", "namespace zz::ui {", ""]
    ch.append("// Connects every callback of the window, once, to the method of the feature that owns it,")
    ch.append("// through the gate; a callback no built feature serves reaches gate.unhandled(). The gate")
    ch.append("// and the owners must outlive the window's signals (the program keeps them for its life).")
    ch.append(f"void connect_root_callbacks({sig_params});")
    ch.append("")
    ch.append("}  // namespace zz::ui")
    ch.append("")

    cc = [HEADER_NOTE, '#include "main_window/root_callback_connections.h"', "", "#include <string>", "",
          "namespace zz::ui {", "", "namespace {", ""]
    cc.append("std::string quoted(const QString& v) { return '\"' + v.toStdString() + '\"'; }")
    cc.append("")
    cc.append("}  // namespace")
    cc.append("")
    cc.append("// Reaches the window's private answers of callbacks with a result.")
    cc.append("class RootCallbackConnector {")
    cc.append(" public:")
    cc.append(f"  static void connect({sig_params}) {{")
    cc.append("    AppWindowBase* w = &window;")
    cc.append("    window::CallbackGate* g = &gate;")
    for o in owners_used:
        cc.append(f"    window::{OWNER_CLASS[o]}* {o}_target = &{o};")
    for o in owners_used:
        cc.append(f"    (void){o}_target;")
    for r in cbs:
        n = r["name"]
        params = ", ".join(f"{ARG_QT[t]} {a}" for t, a in r["args"])
        std_args = ", ".join(f"{a}.toStdString()" if t == "string" else a for t, a in r["args"])
        captures = ["g"] + ([f"{r['owner']}_target"] if r["owner"] else [])
        cap = ", ".join(captures)
        deferred = "true" if r["deferred"] else "false"
        if r["owner"]:
            tgt = f"{r['owner']}_target"
            if r["ret"] == "bool":
                body = (f"      return g->run({traced_expr(r)}, false, [=] {{ return {tgt}->{n}({std_args}); }});")
            else:
                body = (f"      g->run({traced_expr(r)}, {deferred}, [=] {{\n"
                        f"        {tgt}->{n}({std_args});\n"
                        f"        return false;\n"
                        f"      }});")
        else:
            if r["ret"] == "bool":
                body = f"      return g->unhandled({traced_expr(r)});"
            else:
                body = f"      g->unhandled({traced_expr(r)});"
        if r["ret"] == "bool":
            cc.append(f"    w->{n}_answer_ = [{cap}]({params}) {{")
            cc.append(body)
            cc.append("    };")
        else:
            cc.append(f"    QObject::connect(w, &AppWindowBase::{n}, w, [{cap}]({params}) {{")
            cc.append(body)
            cc.append("    });")
    cc.append("  }")
    cc.append("};")
    cc.append("")
    call_args = ", ".join(["window", "gate"] + owners_used)
    cc.append(f"void connect_root_callbacks({sig_params}) {{")
    cc.append(f"  RootCallbackConnector::connect({call_args});")
    cc.append("}")
    cc.append("")
    cc.append("}  // namespace zz::ui")
    cc.append("")

    return {
        "main_window/app_window_base.h": "\n".join(h),
        "main_window/app_window_base.cpp": "\n".join(c),
        "main_window/qt_root_view.h": "\n".join(vh),
        "main_window/qt_root_view.cpp": "\n".join(vc),
        "main_window/root_callback_connections.h": "\n".join(ch),
        "main_window/root_callback_connections.cpp": "\n".join(cc),
    }


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("view", "qt"):
        sys.stderr.write(__doc__)
        return 2
    try:
        rows, row_types = read_table(argv[2])
        files = gen_view(rows, row_types) if argv[1] == "view" else gen_qt(rows, row_types)
    except (TableError, ValueError) as e:
        sys.stderr.write(f"{argv[2]}: {e}\n")
        return 1
    for rel, text in files.items():
        write_if_changed(os.path.join(argv[3], rel), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
