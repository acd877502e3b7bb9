"""The Qt-free side (src/window): RootView, the callback interfaces, the tests' recording fakes."""

from .code import (HIDDEN_ARGUMENT, accessor_decls, begin, cpp_string, end, params, row_field_std,
                   row_op_bodies, row_op_decls, shown_argument, std_default, std_types)
from .table import OWNER_CLASS, OWNERS, of_kind, typed_models, view_props

NS = "zz::window"

# The window operations and the features whose views offer them: (declaration, comment, what
# the recording fake does (None records the call by name), users).
WINDOW_OPS = [
    ("bool is_active() const", "The native window exists, is the active window and is visible.",
     "{ return active; }", ("shell", "chats")),
    ("bool show()", "Shows, restores and raises the window; false when it could not be shown.", None,
     ("shell",)),
    ("void hide()", None, None, ("shell",)),
    ("void alert()", "Asks the desktop to draw attention to the window until it is activated.", None,
     ("shell",)),
    ("void focus_composer_input()", None, None, ("messages",)),
    ("void scroll_message_list_to_end()", None, None, ("messages",)),
    ("void scroll_message_list_by(double distance)", "Positive scrolls towards the end; clamped.", None,
     ("messages",)),
]

# Operations on the message list by row, which the view over the window itself serves (the
# window's own list places rows; no desktop layer is needed).
LIST_OPS = [
    ("int message_list_first_visible_row() const",
     "The first row whose item reaches into the view, or -1 when no row is shown.", None, ("messages",)),
    ("double message_list_row_top(int row) const",
     "Where row's top lies below the view's top (negative above it); 0 when it has no item.", None,
     ("messages",)),
    ("void position_message_list_at(int row, double top)",
     "Places row's top `top` px below the view's top, as far as the content allows.", None, ("messages",)),
]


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


def rows_h(row_types):
    h = begin(NS, ["#include <string>", "#include <vector>"])
    for name, fields in row_types.items():
        h.append("// One row of a list property (the list's roles are the field names).")
        h.append(f"struct {name} {{")
        for fname, ftype in fields:
            init = " = false" if ftype == "bool" else (" = 0" if ftype in ("int", "float") else "")
            h.append(f"  {row_field_std(ftype)} {fname}{init};")
        h.append(f"  bool operator==(const {name}&) const = default;")
        h.append("};")
        h.append("")
    return end(h, NS)


def read_only(r):
    return dict(r, kind="layout")


def owner_view_h(owner, props):
    """The window as one feature sees it: setters of the properties it owns (the only place
    they can be written from), getters of those and of the ones the table lets it read, and
    the window operations it uses."""
    own = [r for r in props if r["owner"] == owner]
    read = [read_only(r) for r in props if r["owner"] != owner and owner in r["readers"]]
    h = begin(NS, ["#include <string>", "#include <vector>", "", '#include "window/rows.h"'])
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
              "  // index (clamped to the list), replace and remove at index (nothing when out of range)."]
    for r in models:
        h += row_op_decls(r["name"], r["rows"], "  virtual {} = 0;")
    if read:
        h += ["", "  // Read from the window; other features write them."]
    for r in read:
        h += accessor_decls(r, "  virtual {} = 0;")
    ops = [op for op in WINDOW_OPS + LIST_OPS if owner in op[3]]
    if ops:
        h += ["", "  // Window operations."]
        h += commented(ops, "  virtual {} = 0;")
    h += ["};", ""]
    return end(h, NS)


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


def root_callbacks_h(cbs):
    cb = begin(NS, ["#include <functional>", "#include <string>", "#include <string_view>"])
    cb += ["// How a raised callback enters the program: the program's gate borrows the application",
           "// state for the call (or runs it after the current event when `deferred`) and traces it.",
           "// `traced` is the call as a trace may show it: arguments the table marks secret read",
           f"// {cpp_string(HIDDEN_ARGUMENT)}. A callback no built feature serves goes to unhandled().",
           "class CallbackGate {",
           " public:",
           f"  static constexpr const char* kHiddenArgument = {cpp_string(HIDDEN_ARGUMENT)};",
           "  virtual ~CallbackGate() = default;",
           "  // The call's answer (false when it does not run now).",
           "  virtual bool run(std::string_view traced, bool deferred, std::function<bool()> call) = 0;",
           "  // The answer of an unserved callback with a result (the program answers false).",
           "  virtual bool unhandled(std::string_view traced) = 0;",
           "};",
           ""]
    for owner in OWNERS:
        cb += [f"// The window's callbacks that the {owner} feature serves.",
               f"class {OWNER_CLASS[owner]} {{",
               " public:",
               f"  virtual ~{OWNER_CLASS[owner]}() = default;"]
        cb += [f"  virtual {r['ret']} {r['name']}({params(r)}) = 0;" for r in cbs if r["owner"] == owner]
        cb += ["};", ""]
    return end(cb, NS)


def recording_root_view_h(props):
    fh = begin(NS, ["#include <cstddef>", "#include <string>", "#include <string_view>", "#include <vector>", "",
                    '#include "window/root_view.h"'])
    fh += ["// A setter call as the fake saw it: strings quoted, lists as their size.",
           "struct RecordedCall {",
           "  std::string property;",
           "  std::string value;",
           "  bool operator==(const RecordedCall&) const = default;",
           "};",
           "",
           "// The tests' window: keeps every value (starting from the table's defaults) and records",
           "// every write and window operation in order.",
           "class RecordingRootView : public RootView {",
           " public:"]
    for r in props:
        n = r["name"]
        if r["kind"] == "prop":
            fh += accessor_decls(r, "  {} override;")[:1]
        else:
            fh.append(f"  void set_layout_{n}(double value) {{ {n}_ = value; }}")
        fh.append(f"  {std_types(r)[0]} {n}() const override {{ return {n}_; }}")
    fh.append("")
    for r in typed_models(props):
        fh += row_op_decls(r["name"], r["rows"], "  {} override;")
    fh.append("")
    fh += [f"  {decl} override;" for decl, *_ in WINDOW_OPS + LIST_OPS]
    fh += ["",
           "  const std::vector<RecordedCall>& calls() const { return calls_; }",
           "  void clear_calls() { calls_.clear(); }",
           "  // Writes of one property (or calls of one operation) so far.",
           "  std::size_t times_set(std::string_view property) const;",
           "  bool was_set(std::string_view property) const { return times_set(property) > 0; }",
           "  // The last value written to a property, as recorded; empty when never written.",
           "  std::string last_value(std::string_view property) const;",
           "",
           "  bool show_result = true;  // what show() answers",
           "  bool active = false;      // what is_active() answers",
           "  int first_visible_row = -1;  // what message_list_first_visible_row() answers",
           "  double row_top = 0;          // what message_list_row_top() answers",
           "",
           " private:",
           "  void record(std::string property, std::string value);",
           "  std::vector<RecordedCall> calls_;"]
    fh += [f"  {std_types(r)[0]} {r['name']}_ = {std_default(r)};" for r in props]
    fh += ["};", ""]
    return end(fh, NS)


def recording_root_view_cpp(props):
    fc = begin(NS, ['#include "window/recording_root_view.h"', "", "#include <algorithm>",
                    "#include <cstddef>", "#include <cstdio>"], header=False)
    fc += ["namespace {",
           "",
           "std::string shown(const std::string& v) { return '\"' + v + '\"'; }",
           "std::string shown(bool v) { return v ? \"true\" : \"false\"; }",
           "std::string shown(int v) { return std::to_string(v); }",
           "std::string shown(double v) {",
           "  char text[32];",
           "  std::snprintf(text, sizeof text, \"%g\", v);",
           "  return text;",
           "}",
           "std::string shown(float v) { return shown(static_cast<double>(v)); }",
           "template <typename T>",
           "std::string shown(const std::vector<T>& v) { return \"[\" + std::to_string(v.size()) + \"]\"; }",
           "",
           "}  // namespace",
           "",
           "void RecordingRootView::record(std::string property, std::string value) {",
           "  calls_.push_back(RecordedCall{std::move(property), std::move(value)});",
           "}",
           "",
           "std::size_t RecordingRootView::times_set(std::string_view property) const {",
           "  std::size_t n = 0;",
           "  for (const RecordedCall& c : calls_) n += c.property == property ? 1 : 0;",
           "  return n;",
           "}",
           "",
           "std::string RecordingRootView::last_value(std::string_view property) const {",
           "  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)",
           "    if (it->property == property) return it->value;",
           "  return {};",
           "}",
           ""]
    for r in of_kind(props, "prop"):
        n = r["name"]
        fc += [f"void RecordingRootView::set_{n}({std_types(r)[1]} value) {{",
               f"  {n}_ = value;",
               f"  record({cpp_string(n)}, shown(value));",
               "}"]
    for r in typed_models(props):
        n = r["name"]
        fc += row_op_bodies("RecordingRootView", n, r["rows"], lambda op, position, n=n: [
            f"  record({cpp_string(op + '_' + n + '_row')}, std::to_string({position}));"])
    fc.append("")
    # The window operations record themselves by name (with their arguments).
    for decl, _, answer, _users in WINDOW_OPS:
        if answer:
            fc.append(f"{qualified(decl)} {answer}")
            continue
        name, _, args = decl.partition("(")
        name = name.split()[-1]
        shown_args = " + \" \" + ".join(f"shown({a.split()[-1]})" for a in args.rstrip(")").split(",") if a.strip())
        record = f"  record({cpp_string(name)}, {shown_args or '{}'});"
        if decl.startswith("bool"):
            fc += [f"{qualified(decl)} {{", record, "  return show_result;", "}"]
        elif shown_args:
            fc += [f"{qualified(decl)} {{", record, "}"]
        else:
            fc.append(f"{qualified(decl)} {{ {record.strip()} }}")
    fc += ["int RecordingRootView::message_list_first_visible_row() const { return first_visible_row; }",
           "double RecordingRootView::message_list_row_top(int) const { return row_top; }",
           "void RecordingRootView::position_message_list_at(int row, double top) {",
           "  record(\"position_message_list_at\", shown(row) + \" \" + shown(top));",
           "}",
           ""]
    return end(fc, NS)


def qualified(decl, cls="RecordingRootView"):
    ret, _, rest = decl.partition(" ")
    return f"{ret} {cls}::{rest}"


def recording_callbacks_h(cbs):
    rc = begin(NS, ["#include <string>", "#include <vector>", "", '#include "window/root_callbacks.h"'])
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
    views = {view_header(o): owner_view_h(o, props) for o in OWNERS}
    return {
        "window/rows.h": rows_h(row_types),
        **views,
        "window/root_view.h": root_view_h(props),
        "window/root_callbacks.h": root_callbacks_h(cbs),
        "window/recording_callbacks.h": recording_callbacks_h(cbs),
        "window/recording_root_view.h": recording_root_view_h(props),
        "window/recording_root_view.cpp": recording_root_view_cpp(props),
    }
