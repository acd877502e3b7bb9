"""C++ text shared by both sides: literals, defaults, file frames and the pieces several
generated classes have in common (row operations, callback arguments)."""

from .table import ARG_STD, ROW_FIELD_STD, SCALAR, TableError

HEADER_NOTE = "// Generated from root_properties.tsv by gen_root_properties.py. Do not edit."

# What a trace shows instead of an argument the table marks "secret".
HIDDEN_ARGUMENT = "***"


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


def callbacks_header(owner):
    """The header of the callbacks one feature serves (both sides include it)."""
    return f"window/{owner}_callbacks.h"


def begin(namespace, includes, header=True):
    """The opening lines of a generated file: the note, the includes ("" between groups) and
    the namespace."""
    return ([HEADER_NOTE] + (["#pragma once", ""] if header else []) + includes +
            ["", f"namespace {namespace} {{", ""])


def end(lines, namespace):
    return "\n".join(lines + [f"}}  // namespace {namespace}", ""])


def qt_default(row):
    typ, default = row["type"], row["default"]
    if typ == "string":
        return f"QString::fromUtf8({cpp_string(default)})" if default else "QString()"
    if typ == "bool":
        if default not in ("", "false", "true"):
            raise TableError(f"line {row['line']}: bad bool default {default!r} of {row['name']!r}")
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


def row_field_std(ftype):
    if ftype.startswith("list:"):
        return f"std::vector<{ftype[5:]}>"
    return ROW_FIELD_STD[ftype]


def std_types(r, ns=""):
    """(value type, parameter type) of a property on the logic side."""
    if r["type"] == "model":
        return f"std::vector<{ns}{r['rows']}>", f"const std::vector<{ns}{r['rows']}>&"
    return SCALAR[r["type"]][2], SCALAR[r["type"]][3]


def accessor_decls(r, form, ns=""):
    """The setter (of a property the program writes) and getter declarations of a property on
    the logic side; form turns a declaration into its line ("  virtual {} = 0;")."""
    vt, pt = std_types(r, ns)
    out = [form.format(f"void set_{r['name']}({pt} value)")] if r["kind"] == "prop" else []
    return out + [form.format(f"{vt} {r['name']}() const")]


def params(r, types=ARG_STD):
    """A callback's parameter list in the given argument types."""
    return ", ".join(f"{types[t]} {a}" for t, a in r["args"])


def shown_argument(t, a, quote):
    """C++ text of an argument as a trace or a recording shows it (strings through quote)."""
    if t == "string":
        return quote(a)
    if t == "bool":
        return f'std::string({a} ? "true" : "false")'
    return f"std::to_string({a})"


def row_op_signatures(n, rt):
    """(operation, declaration, where it happened) of the single-row operations of a list."""
    return [("insert", f"void insert_{n}_row(int index, const {rt}& row)", "at"),
            ("insert_rows", f"void insert_{n}_rows(int index, const std::vector<{rt}>& rows)",
             "at) + \" \" + std::to_string(rows.size()"),
            ("replace", f"void replace_{n}_row(int index, const {rt}& row)", "index"),
            ("remove", f"void remove_{n}_row(int index)", "index"),
            ("move", f"void move_{n}_row(int from, int to)", "from) + \" \" + std::to_string(to")]


def row_op_name(op, n):
    """The method name of row operation `op` of list n ("insert_tabs_row", "insert_tabs_rows")."""
    return f"insert_{n}_rows" if op == "insert_rows" else f"{op}_{n}_row"


def row_op_decls(n, rt, form):
    return [form.format(decl) for _, decl, _ in row_op_signatures(n, rt)]


def row_op_bodies(cls, n, rt, after):
    """The row operations of list n on its rows kept in `n_` (inserts clamped to the list,
    replace and remove nothing when out of range); after(operation, position) gives the lines
    that follow the change."""
    bounded = f"  if (index < 0 || static_cast<std::size_t>(index) >= {n}_.size()) return;"
    change = {
        "insert": [f"  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>({n}_.size()));",
                   f"  {n}_.insert({n}_.begin() + at, row);"],
        "insert_rows": [f"  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>({n}_.size()));",
                        f"  {n}_.insert({n}_.begin() + at, rows.begin(), rows.end());"],
        "replace": [bounded, f"  {n}_[static_cast<std::size_t>(index)] = row;"],
        "remove": [bounded, f"  {n}_.erase({n}_.begin() + index);"],
        "move": [f"  const auto rows = static_cast<std::ptrdiff_t>({n}_.size());",
                 "  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;",
                 f"  if (from > to) std::rotate({n}_.begin() + to, {n}_.begin() + from, {n}_.begin() + from + 1);",
                 f"  else std::rotate({n}_.begin() + from, {n}_.begin() + from + 1, {n}_.begin() + to + 1);"],
    }
    out = []
    for op, decl, position in row_op_signatures(n, rt):
        out.append(decl.replace("void ", f"void {cls}::", 1) + " {")
        out += change[op] + after(op, position)
        out.append("}")
    return out
