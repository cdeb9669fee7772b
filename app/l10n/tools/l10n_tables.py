#!/usr/bin/env python3
"""Message tables of the application: check the text files and generate C++.

  l10n_tables.py generate --table App --dir tables/app --out <dir>
      writes app_localizations.h/.cpp and app_localizations_<lang>.h/.cpp
  l10n_tables.py check <table dir>...
      the key check: every key has a text in every language, the placeholders
      of every language match English, every plural covers the language's
      integer categories

The file format is described in ../tables/README.md. Only the standard library
is used, so the build needs nothing but python3.
"""

import argparse
import itertools
import json
import os
import re
import sys

LANGUAGES = ["cs", "de", "en", "es", "fr", "pl", "ru", "sk", "uk"]

# CLDR plural categories that integers take in each language; a plural message
# must give a form for each of them and for "other", the fallback.
INTEGER_CATEGORIES = {
    "cs": ["one", "few", "other"],
    "sk": ["one", "few", "other"],
    "de": ["one", "other"],
    "en": ["one", "other"],
    "es": ["one", "other"],
    "fr": ["one", "other"],
    "pl": ["one", "few", "many", "other"],
    "ru": ["one", "few", "many", "other"],
    "uk": ["one", "few", "many", "other"],
}
CLDR_CATEGORIES = ["zero", "one", "two", "few", "many", "other"]

PARAM_TYPES = {
    # type in the file: (C++ parameter, C++ expression of its text)
    "text": ("const QString& {0}", "{0}"),
    "int": ("qint64 {0}", "QString::number({0})"),
    "value": ("const QVariant& {0}", "{0}.toString()"),
}

CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class compl concept const consteval constexpr constinit
    const_cast continue co_await co_return co_yield decltype default delete do double
    dynamic_cast else enum explicit export extern false float for friend goto if inline
    int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
    protected public register reinterpret_cast requires return short signed sizeof static
    static_assert static_cast struct switch template this thread_local throw true try
    typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
    xor_eq emit signals slots""".split()
)
RESERVED_KEYS = {"localeName"}
IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9]*$")


class TableError(Exception):
    pass


# ---------------------------------------------------------------- parsing


def parse_message(text, where):
    """Parses a message into nodes:
    ("text", s), ("arg", name), ("number", name),
    ("plural", name, {category: nodes}), ("select", name, {case: nodes})."""
    nodes, pos = _parse_nodes(text, 0, where, top=True)
    if pos != len(text):
        raise TableError(f"{where}: unmatched '}}' at offset {pos}")
    return nodes


def _parse_nodes(text, pos, where, top):
    nodes = []
    literal = []
    while pos < len(text):
        c = text[pos]
        if c == "{":
            if literal:
                nodes.append(("text", "".join(literal)))
                literal = []
            node, pos = _parse_placeholder(text, pos, where)
            nodes.append(node)
        elif c == "}":
            if top:
                raise TableError(f"{where}: unmatched '}}' at offset {pos}")
            break
        else:
            literal.append(c)
            pos += 1
    if literal:
        nodes.append(("text", "".join(literal)))
    return nodes, pos


def _skip_blanks(text, pos):
    while pos < len(text) and text[pos] in " \t\n":
        pos += 1
    return pos


def _parse_placeholder(text, pos, where):
    end = pos + 1
    while end < len(text) and text[end] not in "{},":
        end += 1
    name = text[pos + 1 : end].strip()
    if not IDENTIFIER.match(name):
        raise TableError(f"{where}: bad placeholder name {name!r} at offset {pos}")
    if end >= len(text):
        raise TableError(f"{where}: placeholder {{{name}}} is not closed")
    if text[end] == "}":
        return ("arg", name), end + 1
    if text[end] != ",":
        raise TableError(f"{where}: unexpected '{{' inside placeholder {name!r}")
    kind_start = end + 1
    kind_end = kind_start
    while kind_end < len(text) and text[kind_end] not in "{},":
        kind_end += 1
    kind = text[kind_start:kind_end].strip()
    if kind_end >= len(text):
        raise TableError(f"{where}: placeholder {{{name}, ...}} is not closed")
    if kind == "number":
        if text[kind_end] != "}":
            raise TableError(f"{where}: {{{name}, number}} takes no options")
        return ("number", name), kind_end + 1
    if kind not in ("plural", "select") or text[kind_end] != ",":
        raise TableError(f"{where}: unknown placeholder kind {kind!r} of {name!r}")
    pos = kind_end + 1
    branches = {}
    while True:
        pos = _skip_blanks(text, pos)
        if pos >= len(text):
            raise TableError(f"{where}: {kind} of {name!r} is not closed")
        if text[pos] == "}":
            pos += 1
            break
        sel_end = pos
        while sel_end < len(text) and text[sel_end] not in "{} \t\n":
            sel_end += 1
        selector = text[pos:sel_end]
        pos = _skip_blanks(text, sel_end)
        if not selector or pos >= len(text) or text[pos] != "{":
            raise TableError(f"{where}: {kind} of {name!r}: expected 'case {{text}}'")
        if selector in branches:
            raise TableError(f"{where}: {kind} of {name!r} repeats case {selector!r}")
        body, pos = _parse_nodes(text, pos + 1, where, top=False)
        if pos >= len(text) or text[pos] != "}":
            raise TableError(f"{where}: case {selector!r} of {name!r} is not closed")
        pos += 1
        branches[selector] = body
    if "other" not in branches:
        raise TableError(f"{where}: {kind} of {name!r} has no 'other' case")
    if kind == "plural":
        for category in branches:
            if category not in CLDR_CATEGORIES:
                raise TableError(f"{where}: {category!r} is not a CLDR plural category")
    return (kind, name, branches), pos


def walk(nodes):
    for node in nodes:
        yield node
        if node[0] in ("plural", "select"):
            for body in node[2].values():
                yield from walk(body)


# ---------------------------------------------------------------- loading


def _no_duplicates(where):
    def hook(pairs):
        result = {}
        for k, v in pairs:
            if k in result:
                raise TableError(f"{where}: {k!r} appears twice")
            result[k] = v
        return result

    return hook


class Message:
    def __init__(self, key, params, settings, texts, where):
        self.key = key
        self.params = params  # list of (name, type)
        self.settings = settings  # names of build settings written into the text
        self.texts = texts  # language -> nodes
        self.where = where


def load_table(directory):
    """Reads every *.json file of a table folder, in name order."""
    messages = []
    seen = {}
    files = sorted(f for f in os.listdir(directory) if f.endswith(".json"))
    for name in files:
        path = os.path.join(directory, name)
        with open(path, encoding="utf-8") as f:
            try:
                data = json.load(f, object_pairs_hook=_no_duplicates(path))
            except json.JSONDecodeError as e:
                raise TableError(f"{path}: {e}") from None
        if not isinstance(data, dict):
            raise TableError(f"{path}: the file must hold one JSON object")
        for key, entry in data.items():
            where = f"{path}: {key}"
            if key in seen:
                raise TableError(f"{where}: already defined in {seen[key]}")
            seen[key] = path
            messages.append(_load_message(key, entry, where))
    return messages


def _load_message(key, entry, where):
    if not IDENTIFIER.match(key) or key in CPP_KEYWORDS or key in RESERVED_KEYS:
        raise TableError(f"{where}: a key is a lowerCamelCase name, not a C++ word")
    if not isinstance(entry, dict):
        raise TableError(f"{where}: expected an object of texts")
    unknown = set(entry) - set(LANGUAGES) - {"params", "settings", "all", "note"}
    if unknown:
        raise TableError(f"{where}: unknown fields {sorted(unknown)}")
    params = []
    for pname, ptype in (entry.get("params") or {}).items():
        if not IDENTIFIER.match(pname) or pname in CPP_KEYWORDS or pname.endswith("_"):
            raise TableError(f"{where}: bad parameter name {pname!r}")
        if ptype not in PARAM_TYPES:
            raise TableError(f"{where}: parameter {pname!r} has unknown type {ptype!r}")
        params.append((pname, ptype))
    settings = entry.get("settings") or []
    if not isinstance(settings, list) or not all(isinstance(n, str) and IDENTIFIER.match(n) for n in settings):
        raise TableError(f"{where}: 'settings' is a list of build setting names")
    if set(settings) & {n for n, _ in params}:
        raise TableError(f"{where}: a name is both a parameter and a setting")
    if "all" in entry and any(lang in entry for lang in LANGUAGES):
        raise TableError(f"{where}: 'all' and per-language texts exclude each other")
    texts = {}
    for lang in LANGUAGES:
        raw = entry.get("all", entry.get(lang))
        if raw is None:
            raise TableError(f"{where}: no text in {lang!r}")
        if not isinstance(raw, str) or raw == "":
            raise TableError(f"{where}: the {lang!r} text must be a non-empty string")
        nodes = parse_message(raw, f"{where} [{lang}]")
        types = dict(params)
        for node in walk(nodes):
            if node[0] == "text":
                continue
            pname = node[1]
            if node[0] == "arg" and pname in settings:
                continue
            if pname not in types:
                raise TableError(f"{where} [{lang}]: {{{pname}}} is not a declared parameter")
            if node[0] in ("plural", "number") and types[pname] != "int":
                raise TableError(f"{where} [{lang}]: {node[0]} needs an int parameter, {pname!r} is not")
            if node[0] == "select" and types[pname] != "text":
                raise TableError(f"{where} [{lang}]: select needs a text parameter, {pname!r} is not")
        texts[lang] = nodes
    return Message(key, params, settings, texts, where)


# ---------------------------------------------------------------- the key check


def _param_paths(nodes, limit=4096):
    """The set of parameters written on each way through the message's choices."""
    paths = [frozenset()]
    for node in nodes:
        if node[0] in ("arg", "number"):
            paths = [p | {node[1]} for p in paths]
        elif node[0] in ("plural", "select"):
            choices = set()
            for body in node[2].values():
                choices.update(_param_paths(body, limit))
            paths = [p | q for p, q in itertools.product(paths, choices)]
            if len(paths) > limit:
                raise TableError("too many choices to check")
    return set(paths)


def check_message(message):
    problems = []
    english = message.texts["en"]
    en_paths = _param_paths(english)
    en_all = frozenset().union(*en_paths)
    en_uniform = en_paths == {en_all}
    declared = {name for name, _ in message.params} | set(message.settings)
    if en_all | {n[1] for n in walk(english) if n[0] in ("plural", "select")} != declared:
        problems.append(f"English uses {sorted(en_all)}, declared are {sorted(declared)}")
    for lang in LANGUAGES:
        nodes = message.texts[lang]
        paths = _param_paths(nodes)
        union = frozenset().union(*paths)
        if union != en_all:
            problems.append(f"[{lang}] uses placeholders {sorted(union)}, English {sorted(en_all)}")
        elif en_uniform and paths != {en_all}:
            problems.append(f"[{lang}] leaves out a placeholder in some plural or select case")
        for node in walk(nodes):
            if node[0] == "plural":
                missing = [c for c in INTEGER_CATEGORIES[lang] if c not in node[2]]
                if missing:
                    problems.append(f"[{lang}] plural of {node[1]!r} lacks {missing}")
        if lang == "fr":
            for node in walk(nodes):
                if node[0] == "text" and re.search(r" [:;?!]", node[1]):
                    problems.append("[fr] a plain space before : ; ? or ! can wrap; use a no-break space")
                    break
        en_kinds = sorted((n[0], n[1]) for n in walk(english) if n[0] != "text")
        kinds = sorted({(n[0], n[1]) for n in walk(nodes) if n[0] in ("number", "plural", "select")})
        if kinds != sorted({k for k in en_kinds if k[0] in ("number", "plural", "select")}):
            problems.append(f"[{lang}] plural/select/number placeholders differ from English")
    return [f"{message.where}: {p}" for p in problems]


def run_check(directories):
    problems = []
    count = 0
    for directory in directories:
        try:
            messages = load_table(directory)
        except TableError as e:
            problems.append(str(e))
            continue
        count += len(messages)
        for message in messages:
            problems.extend(check_message(message))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"{count} keys checked in {len(LANGUAGES)} languages")
    return 0


# ---------------------------------------------------------------- C++ output


def cpp_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'u"' + "".join(out) + '"'


def signature(message, definition=False):
    types = dict(message.params)
    # In a definition an unused parameter is the key check's to report (a
    # language that leaves out a placeholder), not a compile error.
    prefix = "[[maybe_unused]] " if definition else ""
    args = ", ".join(prefix + PARAM_TYPES[types[n]][0].format(n) for n, _ in message.params)
    return f"QString {message.key}({args}) const"


def emit_nodes(nodes, types, indent, lines):
    pad = " " * indent
    for node in nodes:
        kind = node[0]
        if kind == "text":
            lines.append(f"{pad}message_ += QStringView({cpp_literal(node[1])});")
        elif kind == "arg":
            lines.append(f"{pad}message_ += {PARAM_TYPES[types[node[1]]][1].format(node[1])};")
        elif kind == "number":
            lines.append(f"{pad}message_ += detail::formatDecimal(localeName(), {node[1]});")
        elif kind == "plural":
            lines.append(f"{pad}switch (detail::pluralCategory(localeName(), {node[1]})) {{")
            for category, body in node[2].items():
                if category == "other":
                    continue
                lines.append(f"{pad}  case detail::PluralCategory::{category}:")
                emit_nodes(body, types, indent + 4, lines)
                lines.append(f"{pad}    break;")
            lines.append(f"{pad}  default:")
            emit_nodes(node[2]["other"], types, indent + 4, lines)
            lines.append(f"{pad}    break;")
            lines.append(f"{pad}}}")
        elif kind == "select":
            first = True
            for case, body in node[2].items():
                if case == "other":
                    continue
                word = "if" if first else "} else if"
                lines.append(f"{pad}{word} ({node[1]} == QStringView({cpp_literal(case)})) {{")
                emit_nodes(body, types, indent + 2, lines)
                first = False
            if first:
                emit_nodes(node[2]["other"], types, indent, lines)
            else:
                lines.append(f"{pad}}} else {{")
                emit_nodes(node[2]["other"], types, indent + 2, lines)
                lines.append(f"{pad}}}")


def substitute_settings(nodes, names, values, where):
    result = []
    for node in nodes:
        if node[0] == "arg" and node[1] in names:
            if node[1] not in values:
                raise TableError(f"{where}: no value for the build setting {node[1]!r} (--setting)")
            node = ("text", values[node[1]])
        elif node[0] in ("plural", "select"):
            node = (node[0], node[1], {k: substitute_settings(v, names, values, where) for k, v in node[2].items()})
        if node[0] == "text" and result and result[-1][0] == "text":
            result[-1] = ("text", result[-1][1] + node[1])
        else:
            result.append(node)
    return result


def method_body(message, lang, settings):
    nodes = substitute_settings(message.texts[lang], set(message.settings), settings, message.where)
    if all(n[0] == "text" for n in nodes):
        text = "".join(n[1] for n in nodes)
        return [f"  return QStringLiteral({cpp_literal(text)});"]
    lines = ["  QString message_;"]
    emit_nodes(nodes, dict(message.params), 2, lines)
    lines.append("  return message_;")
    return lines


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


GENERATED = "// Generated by app/l10n/tools/l10n_tables.py from app/l10n/tables/{dir}; do not edit.\n"


def generate(table, directory, out_dir, settings):
    messages = load_table(directory)
    cls = f"{table}Localizations"
    base = f"{snake(table)}_localizations"
    dir_name = os.path.basename(os.path.normpath(directory))
    head = GENERATED.format(dir=dir_name)
    files = {}

    h = [head, "#pragma once", "", "#include <QString>", "#include <QStringView>", "#include <QVariant>", "", "#include <utility>", "",
         "namespace mivo::l10n {", "",
         f"// The {table.lower()} message table in one language: one accessor per key.",
         f"// Implementations are stateless; get one through lookup{cls}.",
         f"class {cls} {{", " public:",
         f"  virtual ~{cls}() = default;",
         f"  {cls}(const {cls}&) = delete;",
         f"  {cls}& operator=(const {cls}&) = delete;", "",
         "  // The canonical locale name of the table's language (\"cs\", \"de\", ...).",
         "  const QString& localeName() const { return localeName_; }", ""]
    for m in messages:
        h.append(f"  virtual {signature(m)} = 0;")
    h += ["", " protected:", f"  explicit {cls}(QString localeName) : localeName_(std::move(localeName)) {{}}", "",
          " private:", "  QString localeName_;", "};", "", "namespace detail {", "",
          "// The table of one of the nine language codes, compared exactly; nullptr for any",
          "// other code. The objects live as long as the process.",
          f"const {cls}* {table[0].lower() + table[1:]}LocalizationsFor(QStringView languageCode);", "",
          "}  // namespace detail", "", "}  // namespace mivo::l10n", ""]
    files[f"{base}.h"] = "\n".join(h)

    c = [head, f'#include "app/l10n/{base}.h"', ""]
    for lang in LANGUAGES:
        c.append(f'#include "app/l10n/{base}_{lang}.h"')
    c += ["", "namespace mivo::l10n::detail {", "",
          f"const {cls}* {table[0].lower() + table[1:]}LocalizationsFor(QStringView languageCode) {{"]
    for lang in LANGUAGES:
        c += [f'  if (languageCode == u"{lang}") {{',
              f"    static const {cls}{lang.capitalize()} table;", "    return &table;", "  }"]
    c += ["  return nullptr;", "}", "", "}  // namespace mivo::l10n::detail", ""]
    files[f"{base}.cpp"] = "\n".join(c)

    for lang in LANGUAGES:
        sub = f"{cls}{lang.capitalize()}"
        lh = [head, "#pragma once", "", f'#include "app/l10n/{base}.h"', "", "namespace mivo::l10n {", "",
              f"class {sub} final : public {cls} {{", " public:", f"  {sub}();", ""]
        for m in messages:
            lh.append(f"  {signature(m)} override;")
        lh += ["};", "", "}  // namespace mivo::l10n", ""]
        files[f"{base}_{lang}.h"] = "\n".join(lh)

        lc = [head, f'#include "app/l10n/{base}_{lang}.h"', "", '#include "app/l10n/message_format.h"', "",
              "namespace mivo::l10n {", "",
              f'{sub}::{sub}() : {cls}(QStringLiteral(u"{lang}")) {{}}', ""]
        for m in messages:
            lc.append(f"{signature(m, definition=True).replace(m.key + '(', sub + '::' + m.key + '(', 1)} {{")
            lc += method_body(m, lang, settings)
            lc += ["}", ""]
        lc += ["}  // namespace mivo::l10n", ""]
        files[f"{base}_{lang}.cpp"] = "\n".join(lc)

    target = os.path.join(out_dir, "app", "l10n")
    os.makedirs(target, exist_ok=True)
    for name, text in files.items():
        path = os.path.join(target, name)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    gen = sub.add_parser("generate")
    gen.add_argument("--table", required=True, help="table name: App, Editor")
    gen.add_argument("--dir", required=True, help="folder of the table's JSON files")
    gen.add_argument("--out", required=True, help="build root; files go to <out>/app/l10n")
    gen.add_argument("--setting", action="append", default=[], metavar="NAME=VALUE",
                     help="a build setting that texts name in their 'settings'")
    chk = sub.add_parser("check")
    chk.add_argument("dirs", nargs="+")
    args = parser.parse_args(argv)
    try:
        if args.command == "generate":
            settings = {}
            for item in args.setting:
                name, sep, value = item.partition("=")
                if not sep:
                    raise TableError(f"--setting {item!r}: expected NAME=VALUE")
                settings[name] = value
            generate(args.table, args.dir, args.out, settings)
            return 0
        return run_check(args.dirs)
    except TableError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
