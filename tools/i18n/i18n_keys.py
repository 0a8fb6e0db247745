"""The interface texts of the program and the checks of a language file against them.

Every English text passed to translate() or marked TRANSLATABLE() in the sources is a key of the
language files. Keys belong to groups (a window, a menu, a dialog), named in the sources by a
comment line "// Translation group: NAME" that holds until the next one; a file's keys before any
such line belong to the group named after the file. Keyboard accelerators ("&" before a letter)
must be unique within a group, so a group is what is shown at one time; a group named
"... (one at a time)" holds the texts one control shows in turn, which may share theirs.
"""

import os
import re

GROUP_MARK = re.compile(r"//\s*Translation group:\s*(.+?)\s*$", re.M)
CALL = re.compile(r"\b(?:translate|TRANSLATABLE)\s*\(")
ONE_AT_A_TIME = "(one at a time)"
PLACEHOLDER = re.compile(r"%(?:L?[1-9][0-9]?|[sdun]|%)")
SOURCE_SUFFIXES = (".cpp", ".h")
# The command line program stays English; the loader itself holds no texts.
EXCLUDED_FOLDERS = ("cli", os.path.join("core", "services", "translation"))

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


class ExtractionError(Exception):
    pass


def _blank_comments(text):
    """The text with comments replaced by blanks (line breaks kept), strings left as they are."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _read_literal(code, i):
    """Reads one C++ string literal (with a u/u8/L prefix) at i: (text, end) or None."""
    m = re.compile(r'(?:u8|u|U|L)?"').match(code, i)
    if not m:
        return None
    i = m.end()
    chars = []
    while i < len(code) and code[i] != '"':
        c = code[i]
        if c == "\\":
            e = code[i + 1]
            if e in "uU":
                width = 4 if e == "u" else 8
                chars.append(chr(int(code[i + 2 : i + 2 + width], 16)))
                i += 2 + width
                continue
            if e == "x":
                m = re.compile(r"[0-9a-fA-F]+").match(code, i + 2)
                chars.append(chr(int(m.group(0), 16)))
                i = m.end()
                continue
            chars.append(_ESCAPES.get(e, e))
            i += 2
            continue
        chars.append(c)
        i += 1
    return "".join(chars), i + 1


def _skip_space(code, i):
    while i < len(code) and code[i].isspace():
        i += 1
    return i


def _literal_argument(code, i):
    """The text of a call's argument at i when it is only string literals, else None."""
    i = _skip_space(code, i)
    wrapped = False
    for wrapper in ("QStringLiteral", "QLatin1String", "QString::fromUtf8"):
        if code.startswith(wrapper, i):
            j = _skip_space(code, i + len(wrapper))
            if j < len(code) and code[j] == "(":
                i = _skip_space(code, j + 1)
                wrapped = True
                break
    parts = []
    while True:
        read = _read_literal(code, i)
        if read is None:
            break
        text, i = read
        parts.append(text)
        i = _skip_space(code, i)
    if not parts:
        return None
    if wrapped:
        if code[i] != ")":
            return None
        i = _skip_space(code, i + 1)
    return "".join(parts) if code[i] == ")" else None


def extract_file(path, rel):
    """The (group, key, line) triples of one source file, in order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    default_group = os.path.splitext(os.path.basename(rel))[0]
    marks = [(m.start(), m.group(1)) for m in GROUP_MARK.finditer(text)]
    code = _blank_comments(text)
    found = []
    for m in CALL.finditer(code):
        key = _literal_argument(code, m.end())
        if key is None:
            continue
        line = code.count("\n", 0, m.start()) + 1
        if "\n" in key or "\r" in key:
            raise ExtractionError(
                f"{rel}:{line}: a translated text cannot hold a line break: {key!r}")
        if not key:
            raise ExtractionError(f"{rel}:{line}: an empty text is passed to translation")
        group = default_group
        for at, name in marks:
            if at < m.start():
                group = name
        found.append((group, key, line))
    return found


def extract(src_root):
    """An ordered mapping group -> keys (each once, in order of first use) for the sources."""
    groups = {}
    for folder, dirs, files in os.walk(src_root):
        dirs.sort()
        rel_folder = os.path.relpath(folder, src_root)
        if any(rel_folder == x or rel_folder.startswith(x + os.sep) for x in EXCLUDED_FOLDERS):
            dirs[:] = []
            continue
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name))
            for group, key, _ in extract_file(os.path.join(folder, name), rel):
                keys = groups.setdefault(group, [])
                if key not in keys:
                    keys.append(key)
    return groups


def format_keys(groups):
    lines = []
    for group, keys in groups.items():
        lines.append("## " + group)
        lines.extend(keys)
    return "\n".join(lines) + "\n"


def all_keys(groups):
    seen = []
    for keys in groups.values():
        for key in keys:
            if key not in seen:
                seen.append(key)
    return seen


def read_language_file(path):
    """The lines of a language file that can hold an entry (they start with "{"), in order."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return [l for l in re.split(r"\r\n|\r|\n", data.decode("utf-8")) if l.startswith("{")]


def lookup(lines, key):
    """The translation of key in the language file's lines, as the loader finds it, or None."""
    prefix = "{" + key + "}"
    for line in lines:
        if line.startswith(prefix):
            return line[len(prefix) :]
    return None


def placeholders(text):
    return [p for p in PLACEHOLDER.findall(text) if p != "%%"]


def same_placeholders(english, translated):
    """Whether a translation keeps the English text's placeholders: the same number of each kind;
    "%s", "%d" (filled in turn) in the same order. Numbered ones ("%1", "%2") may move, since
    QString::arg fills them by number and a language may need another word order."""
    numbered = [p for p in english if p.lstrip("%L").isdigit()]
    numbered_t = [p for p in translated if p.lstrip("%L").isdigit()]
    in_turn = [p for p in english if p not in numbered]
    in_turn_t = [p for p in translated if p not in numbered_t]
    return sorted(numbered) == sorted(numbered_t) and in_turn == in_turn_t


def accelerator(text):
    """The letter after a single "&" (lower case), or None; "&&" is a literal ampersand."""
    i = 0
    while i < len(text) - 1:
        if text[i] == "&":
            if text[i + 1] == "&":
                i += 2
                continue
            return text[i + 1].lower()
        i += 1
    return None


def check_language(groups, lines, name="language"):
    """The problems of one language file's lines against the keys: a list of sentences."""
    problems = []
    for key in all_keys(groups):
        text = lookup(lines, key)
        if text is None:
            problems.append(f"{name}: no entry for {{{key}}}")
            continue
        if not text.strip():
            problems.append(f"{name}: empty entry for {{{key}}}")
            continue
        if not same_placeholders(placeholders(key), placeholders(text)):
            problems.append(
                f"{name}: {{{key}}} has the placeholders {placeholders(text)} "
                f"instead of {placeholders(key)}")
    for group, keys in groups.items():
        if group.endswith(ONE_AT_A_TIME):
            continue
        used = {}
        for key in keys:
            text = lookup(lines, key)
            letter = accelerator(text) if text else None
            if letter is None or accelerator(key) is None:
                continue
            if letter in used:
                problems.append(
                    f"{name}: in \"{group}\", {{{key}}} and {{{used[letter]}}} share the "
                    f"accelerator '{letter}'")
            else:
                used[letter] = key
    return problems
