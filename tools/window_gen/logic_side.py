"""The Qt-free side (src/window): RootView, the callback interfaces, the tests' recording fakes."""

import re

from .code import (HIDDEN_ARGUMENT, accessor_decls, begin, callbacks_header, cpp_string, end, params, row_field_std,
                   row_op_bodies, row_op_decls, row_op_name, shown_argument, std_default, std_types)
from .table import OWNER_CLASS, OWNERS, of_kind, typed_models, view_props

NS = "zz::window"

# The window operations and the features whose views offer them: (declaration, comment, what
# the recording fake does (None records the call by name), users).
WINDOW_OPS = [
    ("bool is_active() const", "The native window exists, is the active window and is visible.",
     "{ return active; }", ("shell", "chats")),
    ("bool show()", "Shows, restores and raises the window; false when it could not be shown.",
     "{\n  record(\"show\", {});\n  return show_result;\n}", ("shell",)),
    ("void hide()", None, None, ("shell",)),
    ("void alert()", "Asks the desktop to draw attention to the window until it is activated.", None,
     ("shell",)),
    ("void focus_composer_input()", None, None, ("messages",)),
    ("void scroll_message_list_to_end()", None, None, ("messages",)),
    ("void scroll_message_list_by(double distance)", "Positive scrolls towards the end; clamped.", None,
     ("messages",)),
]

# Operations on the window's own items (the message list by row, the open chat's view), which
# the view over the window itself serves (no desktop layer is needed).
LIST_OPS = [
    ("int message_list_first_visible_row() const",
     "The first row whose item reaches into the view, or -1 when no row is shown.",
     "{ return first_visible_row; }", ("messages",)),
    ("double message_list_row_top(int row) const",
     "Where row's top lies below the view's top (negative above it); 0 when it has no item.",
     "{ return row_top; }", ("messages",)),
    ("void position_message_list_at(int row, double top)",
     "Places row's top `top` px below the view's top, as far as the content allows.", None, ("messages",)),
    ("void message_list_row_leaving(int row)",
     "The row is about to go: the focus on it, or coming back to it, goes now where it goes after.", None,
     ("messages",)),
    ("void open_chat_leaving()",
     "The open chat is about to go (deleted, left): the focus in its view, or coming back to it, goes now "
     "where it goes after.", None, ("chats",)),
]

# What a recording fake answers an operation with, named after the operation it answers.
FAKE_ANSWERS = {
    "show": "bool show_result = true;  // what show() answers",
    "is_active": "bool active = false;      // what is_active() answers",
    "message_list_first_visible_row": "int first_visible_row = -1;  // what message_list_first_visible_row() answers",
    "message_list_row_top": "double row_top = 0;          // what message_list_row_top() answers",
}


def op_name(decl):
    return decl.partition("(")[0].split()[-1]


def commented(decls, form):
    out = []
    for decl, comment, *_ in decls:
        if comment:
            out.append(f"  // {comment}")
        out.append(form.format(decl))
    return out


def view_class(owner):
    return owner.capitalize() + "View"


def view_header(owner):
    return f"window/{owner}_view.h"


def row_users(props, row_types):
    """{row type: the features whose views name it}: the writer and the readers of each list of
    it, and of each row that lists it."""
    users = {name: set() for name in row_types}

    def mark(name, who):
        if who <= users[name]:
            return
        users[name] |= who
        for _, ftype in row_types[name]:
            if ftype.startswith("list:"):
                mark(ftype[5:], who)

    for r in typed_models(props):
        mark(r["rows"], {r["owner"], *r["readers"]})
    return users


def row_structs(names, row_types):
    out = []
    for name in names:
        out.append("// One row of a list property (the list's roles are the field names).")
        out.append(f"struct {name} {{")
        for fname, ftype in row_types[name]:
            init = " = false" if ftype == "bool" else (" = 0" if ftype in ("int", "float") else "")
            out.append(f"  {row_field_std(ftype)} {fname}{init};")
        out.append(f"  bool operator==(const {name}&) const = default;")
        out.append("};")
        out.append("")
    return out


def row_home(name, users):
    """The feature whose rows header declares a row: its one user, or of several features
    that show it the first in the table's order of owners (the others include its header)."""
    return next(o for o in OWNERS if o in users[name])


def read_only(r):
    return dict(r, kind="layout")


def rows_header(owner):
    return f"window/{owner}_rows.h"


def owner_rows_h(owner, row_types, users):
    """The rows that a feature's lists hold, apart from its view: a part that keeps rows (a
    list's cache, a picker's) includes these, and a property added to the view does not
    rebuild it. A row several features show is declared once, in the first one's header."""
    named = [n for n, u in users.items() if owner in u]
    homes = sorted({row_home(n, users) for n in named} - {owner}, key=OWNERS.index)
    includes = ["#include <string>", "#include <vector>"]
    if homes:
        includes += [""] + [f'#include "{rows_header(o)}"' for o in homes]
    h = begin(NS, includes)
    h += row_structs([n for n in row_types if users[n] and row_home(n, users) == owner], row_types)
    return end(h, NS)


def owner_view_h(owner, props, row_types, users):
    """The window as one feature sees it: setters of the properties it owns (the only place
    they can be written from), getters of those and of the ones the table lets it read, and
    the window operations it uses; its rows come from its rows header."""
    own = [r for r in props if r["owner"] == owner]
    read = [read_only(r) for r in props if r["owner"] != owner and owner in r["readers"]]
    h = begin(NS, ["#include <string>", "#include <vector>", "", f'#include "{rows_header(owner)}"'])
    h += [f"// The window as the {owner} feature sees it: it alone writes these properties. UI thread only.",
          f"class {view_class(owner)} {{",
          " public:",
          f"  virtual ~{view_class(owner)}() = default;"]
    if own:
        h.append("")
    for r in own:
        h += accessor_decls(r, "  virtual {} = 0;")
    models = typed_models(own)
    if models:
        h += ["",
              "  // Single rows of a list property, so that the list view redraws one item: insert before",
              "  // index (clamped to the list), replace and remove at index (nothing when out of range).",
              "  // insert_<list>_rows puts several rows before index in one change (a page of history);",
              "  // move_<list>_row takes the row at from to the place to (both in range, else nothing)."]
    for r in models:
        h += row_op_decls(r["name"], r["rows"], "  virtual {} = 0;")
    if read:
        h += ["", "  // Read from the window; other features write them."]
    for r in read:
        h += accessor_decls(r, "  virtual {} = 0;")
    ops = owner_ops(owner)
    if ops:
        h += ["", "  // Window operations."]
        h += commented(ops, "  virtual {} = 0;")
    h += ["};", ""]
    return end(h, NS)


def owner_ops(owner):
    return [op for op in WINDOW_OPS + LIST_OPS if owner in op[3]]


def root_view_h(props):
    """RootView: every feature's view in one, which the program implements over the QML root
    and the tests record. Getters and operations that several views offer are declared again
    here, so that a call through RootView names one function."""
    h = begin(NS, [f'#include "{view_header(o)}"' for o in OWNERS])
    bases = ", ".join(f"public {view_class(o)}" for o in OWNERS)
    h += ["// The main window as a whole: what the program implements and the shell hands out, each",
          "// feature receiving only its own view. The tests use RecordingRootView. UI thread only.",
          f"class RootView : {bases} {{",
          " public:",
          "  ~RootView() override = default;"]
    def viewers(r):
        return set(r["readers"]) | ({r["owner"]} if r["owner"] else set())
    shared = [read_only(r) for r in props if len(viewers(r)) > 1]
    if shared:
        h += ["", "  // Read through more than one view."]
    for r in shared:
        h += accessor_decls(r, "  {} override = 0;")
    unread = [r for r in props if not viewers(r)]
    if unread:
        h += ["", "  // Kept by the window's own bindings; no feature reads them."]
    for r in unread:
        h += accessor_decls(r, "  virtual {} = 0;")
    shared_ops = [op for op in WINDOW_OPS + LIST_OPS if len(op[3]) > 1]
    if shared_ops:
        h += ["", "  // Offered by more than one view."]
        h += [f"  {decl} override = 0;" for decl, *_ in shared_ops]
    h += ["};", ""]
    return end(h, NS)


def callback_gate_h():
    h = begin(NS, ["#include <functional>", "#include <string_view>"])
    h += ["// How a raised callback enters the program: the program's gate borrows the application",
          "// state for the call (or runs it after the current event when `deferred`) and traces it.",
          "// `traced` is the call as a trace may show it: arguments the table marks secret read",
          f"// {cpp_string(HIDDEN_ARGUMENT)}.",
          "class CallbackGate {",
          " public:",
          f"  static constexpr const char* kHiddenArgument = {cpp_string(HIDDEN_ARGUMENT)};",
          "  virtual ~CallbackGate() = default;",
          "  // The call's answer (false when it does not run now).",
          "  virtual bool run(std::string_view traced, bool deferred, std::function<bool()> call) = 0;",
          "};",
          ""]
    return end(h, NS)


def owner_callbacks_h(owner, cbs):
    """The window's callbacks one feature serves, in a header of their own, so that a change of
    one feature's callbacks rebuilds that feature (and the whole-window code) alone."""
    h = begin(NS, ["#include <string>"])
    h += [f"// The window's callbacks that the {owner} feature serves.",
          f"class {OWNER_CLASS[owner]} {{",
          " public:",
          f"  virtual ~{OWNER_CLASS[owner]}() = default;"]
    h += [f"  virtual {r['ret']} {r['name']}({params(r)}) = 0;" for r in cbs if r["owner"] == owner]
    h += ["};", ""]
    return end(h, NS)


def recorded_calls_h():
    h = begin(NS, ["#include <cstddef>", "#include <string>", "#include <string_view>", "#include <vector>"])
    h += ["// A setter call as a recording fake saw it: strings quoted, lists as their size.",
          "struct RecordedCall {",
          "  std::string property;",
          "  std::string value;",
          "  bool operator==(const RecordedCall&) const = default;",
          "};",
          "",
          "// What the tests' recording views keep: every write and window operation, in order.",
          "class RecordedCalls {",
          " public:",
          "  const std::vector<RecordedCall>& calls() const { return calls_; }",
          "  void clear_calls() { calls_.clear(); }",
          "  // Writes of one property (or calls of one operation) so far.",
          "  std::size_t times_set(std::string_view property) const;",
          "  bool was_set(std::string_view property) const { return times_set(property) > 0; }",
          "  // The last value written to a property, as recorded; empty when never written.",
          "  std::string last_value(std::string_view property) const;",
          "",
          " protected:",
          "  ~RecordedCalls() = default;",
          "  void record(std::string property, std::string value);",
          "  static std::string shown(const std::string& v) { return '\"' + v + '\"'; }",
          "  static std::string shown(bool v) { return v ? \"true\" : \"false\"; }",
          "  static std::string shown(int v) { return std::to_string(v); }",
          "  static std::string shown(double v);",
          "  static std::string shown(float v) { return shown(static_cast<double>(v)); }",
          "  template <typename T>",
          "  static std::string shown(const std::vector<T>& v) { return \"[\" + std::to_string(v.size()) + \"]\"; }",
          "",
          " private:",
          "  std::vector<RecordedCall> calls_;",
          "};",
          ""]
    return end(h, NS)


def recorded_calls_cpp():
    c = begin(NS, ['#include "window/recorded_calls.h"', "", "#include <cstdio>"], header=False)
    c += ["void RecordedCalls::record(std::string property, std::string value) {",
          "  calls_.push_back(RecordedCall{std::move(property), std::move(value)});",
          "}",
          "",
          "std::size_t RecordedCalls::times_set(std::string_view property) const {",
          "  std::size_t n = 0;",
          "  for (const RecordedCall& c : calls_) n += c.property == property ? 1 : 0;",
          "  return n;",
          "}",
          "",
          "std::string RecordedCalls::last_value(std::string_view property) const {",
          "  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)",
          "    if (it->property == property) return it->value;",
          "  return {};",
          "}",
          "",
          "std::string RecordedCalls::shown(double v) {",
          "  char text[32];",
          "  std::snprintf(text, sizeof text, \"%g\", v);",
          "  return text;",
          "}",
          ""]
    return end(c, NS)


def recording_h(cls, base, props, writes, models, ops, about):
    """A recording fake of one of the window's interfaces: keeps every value of props (from
    the table's defaults) and records every write and operation. writes(r) says how a property
    is written: "override" (the interface's setter), "set" (a setter of the fake's own, for a
    value the interface only reads) or "layout" (set_layout_<name>, unrecorded)."""
    fh = begin(NS, ["#include <deque>", "#include <string>", "#include <vector>", "",
                    '#include "window/recorded_calls.h"', f'#include "{interface_header(base)}"'])
    fh += about + [f"class {cls} : public {base}, public RecordedCalls {{", " public:"]
    for r in props:
        n = r["name"]
        how = writes(r)
        if how == "layout":
            fh.append(f"  void set_layout_{n}({std_types(r)[1]} value) {{ {n}_ = value; }}")
        else:
            fh += accessor_decls(dict(r, kind="prop"), "  {}" + (" override;" if how == "override" else ";"))[:1]
        if r["type"] == "model":
            vt = std_types(r)[0]
            fh.append(f"  {vt} {n}() const override {{ return {vt}({n}_.begin(), {n}_.end()); }}")
        else:
            fh.append(f"  {std_types(r)[0]} {n}() const override {{ return {n}_; }}")
    if models:
        fh.append("")
    for r in models:
        fh += row_op_decls(r["name"], r["rows"], "  {} override;")
    if ops:
        fh.append("")
    fh += [f"  {decl} override;" for decl, *_ in ops]
    answers = [FAKE_ANSWERS[op_name(decl)] for decl, *_ in ops if op_name(decl) in FAKE_ANSWERS]
    if answers:
        fh.append("")
    fh += [f"  {a}" for a in answers]
    fh += ["", " private:"]
    # A list's rows in a deque, as the window keeps them: a page put first moves no row.
    fh += [f"  std::deque<{r['rows']}> {r['name']}_;" if r["type"] == "model" else
           f"  {std_types(r)[0]} {r['name']}_ = {std_default(r)};" for r in props]
    fh += ["};", ""]
    return end(fh, NS)


def recording_cpp(cls, header, props, writes, models, ops):
    fc = begin(NS, [f'#include "{header}"', "", "#include <algorithm>", "#include <cstddef>"], header=False)
    for r in props:
        if writes(r) == "layout":
            continue
        n = r["name"]
        fc += [f"void {cls}::set_{n}({std_types(r)[1]} value) {{",
               f"  {n}_.assign(value.begin(), value.end());" if r["type"] == "model" else f"  {n}_ = value;",
               f"  record({cpp_string(n)}, shown(value));",
               "}"]
    for r in models:
        n = r["name"]
        fc += row_op_bodies(cls, n, r["rows"], lambda op, position, n=n: [
            f"  record({cpp_string(row_op_name(op, n))}, std::to_string({position}));"])
    fc.append("")
    # The window operations record themselves by name (with their arguments), unless they
    # answer from a field.
    for decl, _, answer, _users in ops:
        if answer:
            fc.append(f"{qualified(unnamed(decl), cls)} {answer}")
            continue
        args = [a.split()[-1] for a in decl.partition("(")[2].partition(")")[0].split(",") if a.strip()]
        shown_args = " + \" \" + ".join(f"shown({a})" for a in args)
        record = f"record({cpp_string(op_name(decl))}, {shown_args or '{}'});"
        if shown_args:
            fc += [f"{qualified(decl, cls)} {{", "  " + record, "}"]
        else:
            fc.append(f"{qualified(decl, cls)} {{ {record} }}")
    fc.append("")
    return end(fc, NS)


def unnamed(decl):
    """decl without its parameters' names (for a body that does not use them)."""
    head, _, rest = decl.partition("(")
    params_, _, tail = rest.partition(")")
    types = ", ".join(" ".join(p.split()[:-1]) for p in params_.split(",") if p.strip())
    return f"{head}({types}){tail}"


def qualified(decl, cls):
    ret, _, rest = decl.partition(" ")
    return f"{ret} {cls}::{rest}"


def interface_header(base):
    return "window/root_view.h" if base == "RootView" else view_header(base[:-4].lower())


def recording_view_name(owner):
    return "Recording" + view_class(owner)


def recording_files(props):
    """The tests' recording fakes: RecordingRootView of the whole window, and a
    Recording<Owner>View of each feature's view, so that a feature's tests depend on its own
    rows only."""
    files = {}
    every = lambda r: "override" if r["kind"] == "prop" else "layout"
    root = ("RecordingRootView", "RootView", props, every, typed_models(props), WINDOW_OPS + LIST_OPS,
            ["// The tests' whole window: keeps every value (starting from the table's defaults) and",
             "// records every write and window operation in order. A feature's own tests use its",
             "// Recording<Owner>View."])
    scopes = [root]
    for owner in OWNERS:
        seen = [r for r in props if r["owner"] == owner or owner in r["readers"]]
        def writes(r, owner=owner):
            if r["kind"] == "layout":
                return "layout"
            return "override" if r["owner"] == owner else "set"
        scopes.append((recording_view_name(owner), view_class(owner), seen, writes,
                       typed_models([r for r in seen if r["owner"] == owner]), owner_ops(owner),
                       [f"// The {owner} feature's view in the tests: keeps every value it writes or reads",
                        "// (starting from the table's defaults) and records every write and window operation",
                        "// in order; set_<name> of a value it only reads stands for its writer."]))
    for cls, base, seen, writes, models, ops, about in scopes:
        stem = "window/" + "_".join(w.lower() for w in re.findall("[A-Z][a-z]*", cls))
        files[stem + ".h"] = recording_h(cls, base, seen, writes, models, ops, about)
        files[stem + ".cpp"] = recording_cpp(cls, stem + ".h", seen, writes, models, ops)
    return files


def recording_callbacks_h(cbs):
    rc = begin(NS, ["#include <string>", "#include <vector>", ""] +
               [f'#include "{callbacks_header(o)}"' for o in OWNERS])
    rc += ["// The tests' owners of the window's callbacks: each records its calls as",
           "// name(arguments), strings quoted, in order; a callback with a result answers `answer`."]
    for owner in OWNERS:
        cls = "Recording" + OWNER_CLASS[owner]
        rc += [f"class {cls} : public {OWNER_CLASS[owner]} {{", " public:"]
        for r in cbs:
            if r["owner"] != owner:
                continue
            parts = [shown_argument(t, a, lambda a: f"'\"' + {a} + '\"'") for t, a in r["args"]]
            joined = ' + ", " + '.join(parts) if parts else '""'
            rc.append(f"  {r['ret']} {r['name']}({params(r)}) override {{")
            rc.append(f'    calls.push_back(std::string({cpp_string(r["name"] + "(")}) + {joined} + ")");')
            if r["ret"] == "bool":
                rc.append("    return answer;")
            rc.append("  }")
        rc += ["  std::vector<std::string> calls;", "  bool answer = false;", "};", ""]
    return end(rc, NS)


def generate(rows, row_types):
    props = view_props(rows)
    cbs = of_kind(rows, "cb")
    users = row_users(props, row_types)
    views = {view_header(o): owner_view_h(o, props, row_types, users) for o in OWNERS}
    return {
        **{rows_header(o): owner_rows_h(o, row_types, users) for o in OWNERS},
        **views,
        "window/root_view.h": root_view_h(props),
        "window/callback_gate.h": callback_gate_h(),
        **{callbacks_header(o): owner_callbacks_h(o, cbs) for o in OWNERS},
        "window/recording_callbacks.h": recording_callbacks_h(cbs),
        "window/recorded_calls.h": recorded_calls_h(),
        "window/recorded_calls.cpp": recorded_calls_cpp(),
        **recording_files(props),
    }
