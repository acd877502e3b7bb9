"""The window's table (root_properties.tsv) read into rows, with every mistake refused by line."""

import re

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
PROPERTY_TYPES = tuple(SCALAR) + ("image", "model", "model:<Row>")
ARG_QT = {"string": "const QString&", "bool": "bool", "int": "int"}
ARG_STD = {"string": "const std::string&", "bool": "bool", "int": "int"}
ROW_FIELD_STD = {"string": "std::string", "bool": "bool", "int": "int", "float": "float"}
KINDS = ("row", "prop", "layout", "cb", "internal", "part")
# A layout value is a length the window's bindings measure, or a flag of the window's own (the
# message list following its end, kept by its place keeper).
LAYOUT_TYPES = ("length", "bool")
NAME_RE = re.compile(r"^[a-z][a-z0-9_]*$")
ROW_NAME_RE = re.compile(r"^[A-Z][A-Za-z0-9]*$")
OWNERS = ("account", "shell", "updater", "chats", "messages", "call")
OWNER_CLASS = {o: o.capitalize() + "Callbacks" for o in OWNERS}


class TableError(Exception):
    pass


def known(values):
    return ", ".join(values)


def parse_signature(sig, line_no):
    """(return type, [(type, name)], {names marked secret}) of e.g. void(string a,secret string b)."""
    m = re.fullmatch(r"(void|bool)\((.*)\)", sig)
    if not m:
        raise TableError(f"line {line_no}: bad callback signature {sig!r} (void(...) or bool(...))")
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
                raise TableError(f"line {line_no}: bad argument {part!r} (types: {known(ARG_QT)})")
            args.append((bits[0], bits[1]))
    return m.group(1), args, secret


def read_row_type(cols, line_no, row_types):
    if len(cols) < 3 or not ROW_NAME_RE.match(cols[1]):
        raise TableError(f"line {line_no}: bad row declaration")
    fields = []
    for declared in cols[2:]:
        name, _, typ = declared.partition(":")
        # list:Row is a list of records of a row declared above (a QML array of objects on the
        # Qt side).
        listed = typ.startswith("list:") and typ[5:] in row_types
        if not NAME_RE.match(name) or (typ not in ROW_FIELD_STD and not listed):
            raise TableError(f"line {line_no}: bad row field {declared!r} "
                             f"(types: {known(ROW_FIELD_STD)}, list:<a row declared above>)")
        fields.append((name, typ))
    if cols[1] in row_types:
        raise TableError(f"line {line_no}: row {cols[1]} declared twice")
    return fields


def owner_list(token, line_no, name):
    owners = [o for o in token.split(",") if o]
    for o in owners:
        if o not in OWNERS:
            raise TableError(f"line {line_no}: unknown reader {o!r} of {name!r} (owners: {known(OWNERS)})")
    return owners


def read_property(row, cols, line_no, row_types):
    """A prop line: name, type, the one feature that writes it, then in any order a default
    and read:<owner>,... (the other features whose view may read it). A layout line has no
    writer: its value is the window's own."""
    typ = cols[2]
    row["rows"] = None
    if typ.startswith("model:"):
        row["rows"] = typ.split(":", 1)[1]
        if row["rows"] not in row_types:
            raise TableError(f"line {line_no}: unknown row type {row['rows']!r} of {row['name']!r} "
                             f"(declared rows: {known(row_types) or 'none'})")
        row["type"] = "model"
    elif typ not in SCALAR and typ not in ("image", "model"):
        raise TableError(f"line {line_no}: unknown type {typ!r} of {row['name']!r} "
                         f"(types: {known(PROPERTY_TYPES)})")
    if row["kind"] == "layout" and typ not in LAYOUT_TYPES:
        raise TableError(f"line {line_no}: layout values are {' or '.join(LAYOUT_TYPES)}")
    rest = cols[3:]
    row["owner"] = None
    if row["kind"] == "prop":
        owner = rest[0] if rest else ""
        # A picture or a list without typed rows is the window's own business: no program
        # writer ("-").
        if owner == "-" and row["type"] in ("image", "model") and not row["rows"]:
            owner = None
        elif owner not in OWNERS:
            raise TableError(f"line {line_no}: unknown owner {owner!r} of {row['name']!r} "
                             f"(owners: {known(OWNERS)}; each property has one writer)")
        row["owner"] = owner
        rest = rest[1:]
    row["default"] = ""
    row["readers"] = []
    for token in rest:
        if token.startswith("read:"):
            row["readers"] = [o for o in owner_list(token[5:], line_no, row["name"]) if o != row["owner"]]
        elif token:
            if row["default"]:
                raise TableError(f"line {line_no}: {row['name']!r} has two defaults "
                                 f"({row['default']!r} and {token!r})")
            row["default"] = token


def read_callback(row, cols, line_no):
    row["ret"], row["args"], row["secret"] = parse_signature(cols[2], line_no)
    if row["kind"] != "cb":
        return
    owner = cols[3]
    if owner not in OWNERS:
        raise TableError(f"line {line_no}: unknown owner {owner!r} of {row['name']!r} "
                         f"(owners: {known(OWNERS)}; each callback has the feature that serves it)")
    if cols[4] not in ("", "deferred"):
        raise TableError(f"line {line_no}: unknown flag {cols[4]!r}")
    if cols[4] and row["ret"] != "void":
        raise TableError(f"line {line_no}: a callback with a result cannot be deferred")
    row["owner"] = owner
    row["deferred"] = cols[4] == "deferred"


def read_table(path):
    """([rows in table order], {row type: [(field, type)]}) of the table at path."""
    rows, row_types = [], {}
    seen = {}
    with open(path, encoding="utf-8") as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cols = [c.strip() for c in line.split("\t")]
            kind = cols[0]
            if kind not in KINDS:
                raise TableError(f"line {line_no}: unknown kind {kind!r} (kinds: {known(KINDS)})")
            if kind == "row":
                row_types[cols[1]] = read_row_type(cols, line_no, row_types)
                continue
            cols += [""] * (6 - len(cols))
            name = cols[1]
            if not NAME_RE.match(name):
                raise TableError(f"line {line_no}: bad name {name!r}")
            if name in seen:
                # Two rows of one name would be two writers of one value (or two slots of one
                # signal): the window has one of each.
                raise TableError(f"line {line_no}: {name!r} already has a row on line {seen[name]}; "
                                 "each property and callback has one row and one writer")
            seen[name] = line_no
            row = {"kind": kind, "name": name, "type": cols[2], "line": line_no}
            if kind == "part":
                if cols[2] != "item":
                    raise TableError(f"line {line_no}: a part is an item")
            elif kind in ("prop", "layout"):
                read_property(row, cols, line_no, row_types)
            else:
                read_callback(row, cols, line_no)
            rows.append(row)
    return rows, row_types


def of_kind(rows, *kinds):
    return [r for r in rows if r["kind"] in kinds]


def typed_models(props):
    return [r for r in props if r["kind"] == "prop" and r["type"] == "model"]


def view_props(rows):
    """Properties the logic reaches: scalars, string lists and typed models (not pictures,
    not models whose rows have no type yet)."""
    return [r for r in of_kind(rows, "prop", "layout")
            if r["type"] != "image" and not (r["type"] == "model" and not r["rows"])]
