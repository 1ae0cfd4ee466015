"""US and Russian keyboard layouts read from xkb symbol files.

`Layouts` maps every character of the `us` and the default `ru` layout to the
physical key and Shift level that produce it, and converts text as if it had
been typed with the other layout active.
"""

import os
import re
import unicodedata

# Keys of the main block that both layouts define.
MAIN_KEYS = (
    ["TLDE"] + ["AE%02d" % i for i in range(1, 13)]
    + ["AD%02d" % i for i in range(1, 13)]
    + ["AC%02d" % i for i in range(1, 12)]
    + ["AB%02d" % i for i in range(1, 11)]
    + ["BKSL"]
)

_ASCII_KEYSYMS = {
    "space": " ", "exclam": "!", "quotedbl": '"', "numbersign": "#",
    "dollar": "$", "percent": "%", "ampersand": "&", "apostrophe": "'",
    "parenleft": "(", "parenright": ")", "asterisk": "*", "plus": "+",
    "comma": ",", "minus": "-", "period": ".", "slash": "/", "colon": ":",
    "semicolon": ";", "less": "<", "equal": "=", "greater": ">",
    "question": "?", "at": "@", "bracketleft": "[", "backslash": "\\",
    "bracketright": "]", "asciicircum": "^", "underscore": "_", "grave": "`",
    "braceleft": "{", "bar": "|", "braceright": "}", "asciitilde": "~",
    "numerosign": "\u2116",
}

# xkb names of Cyrillic letters whose Unicode names are spelled differently.
_CYRILLIC_NAME_FIXES = {
    "SHORTI": "SHORT I", "SOFTSIGN": "SOFT SIGN", "HARDSIGN": "HARD SIGN",
}


def keysym_to_char(name):
    """Character for an xkb keysym name, or None when it is not a character."""
    if name in _ASCII_KEYSYMS:
        return _ASCII_KEYSYMS[name]
    if len(name) == 1:
        return name
    m = re.fullmatch(r"U([0-9A-Fa-f]{4,6})", name)
    if m:
        return chr(int(m.group(1), 16))
    m = re.fullmatch(r"0x0*1([0-9A-Fa-f]{6})", name)
    if m:
        return chr(int(m.group(1), 16))
    if name.startswith("Cyrillic_"):
        letter = name[len("Cyrillic_"):]
        upper = letter.upper()
        case = "CAPITAL" if letter == upper else "SMALL"
        try:
            return unicodedata.lookup(
                "CYRILLIC %s LETTER %s" % (case, _CYRILLIC_NAME_FIXES.get(upper, upper)))
        except KeyError:
            return None
    return None


def _strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def _sections(text):
    """{variant name: (is_default, body)} of one xkb symbols file."""
    out = {}
    for m in re.finditer(r'((?:[a-z_]+\s+)*)xkb_symbols\s+"([^"]+)"\s*\{', text):
        flags = m.group(1).split()
        depth, i = 1, m.end()
        while depth and i < len(text):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        out[m.group(2)] = ("default" in flags, text[m.end():i - 1])
    return out


def read_layout(symbols_dir, name, variant=None, _seen=None):
    """{key name: [level1 char, level2 char]} of an xkb layout (with includes)."""
    _seen = _seen or set()
    path = os.path.join(symbols_dir, name)
    with open(path, encoding="utf-8") as f:
        sections = _sections(_strip_comments(f.read()))
    if variant is None:
        defaults = [v for v, (d, _) in sections.items() if d]
        variant = defaults[0] if defaults else next(iter(sections))
    if (name, variant) in _seen:
        return {}
    _seen.add((name, variant))
    body = sections[variant][1]
    keys = {}
    # Statements in order: includes and key definitions; later ones override.
    for m in re.finditer(r'include\s+"([^"]+)"|key\s+<(\w+)>\s*\{([^}]*)\}', body):
        if m.group(1):
            for part in re.split(r"[+|]", m.group(1)):
                im = re.fullmatch(r"\s*([\w-]+)(?:\(([\w-]+)\))?(?::\d+)?\s*", part)
                if not im or not os.path.exists(os.path.join(symbols_dir, im.group(1))):
                    continue
                keys.update(read_layout(symbols_dir, im.group(1), im.group(2), _seen))
        else:
            km = re.search(r"\[([^\]]*)\]", m.group(3))
            if not km:
                continue
            syms = [s.strip() for s in km.group(1).split(",")]
            chars = [keysym_to_char(s) for s in syms[:2]]
            while len(chars) < 2:
                chars.append(None)
            keys[m.group(2)] = chars
    return keys


class Layouts:
    """The `us` and `ru` layouts and conversions between them."""

    def __init__(self, symbols_dir):
        self.us = read_layout(symbols_dir, "us")
        self.ru = read_layout(symbols_dir, "ru")
        self.position = {"us": {}, "ru": {}}      # char -> (key, level)
        for lname, table in (("us", self.us), ("ru", self.ru)):
            for key in MAIN_KEYS:
                for level, ch in enumerate(table.get(key, [None, None])):
                    if ch is not None and ch not in self.position[lname]:
                        self.position[lname][ch] = (key, level)
        self.table = {"us": self.us, "ru": self.ru}
        # Lower-case letter readings used for scoring words.
        self.ru_to_us_lower = {}
        self.us_to_ru_lower = {}
        for key in MAIN_KEYS:
            u = self.us.get(key, [None, None])[0]
            r = self.ru.get(key, [None, None])[0]
            if u is not None and r is not None:
                if is_cyrillic(r):
                    self.ru_to_us_lower[r] = u
                if u.isascii() and u.isalpha():
                    self.us_to_ru_lower[u] = r

    def other(self, layout):
        return "ru" if layout == "us" else "us"

    def retype(self, ch, layout):
        """ch typed with `layout` in mind, read in the other layout."""
        pos = self.position[layout].get(ch)
        if pos is None:
            return ch
        key, level = pos
        out = self.table[self.other(layout)].get(key, [None, None])[level]
        return ch if out is None else out

    def home_layout(self, ch):
        """'us' or 'ru' when only one layout has ch, 'both', or None."""
        u = ch in self.position["us"]
        r = ch in self.position["ru"]
        if u and r:
            return "both"
        return "us" if u else "ru" if r else None

    def letter_layout(self, ch):
        if is_cyrillic(ch):
            return "ru"
        if ch.isascii() and ch.isalpha():
            return "us"
        return None

    def wrong_layout_text(self, line, default_layout):
        """The line as typed with the other layout active (whitespace kept)."""
        out = []
        state = default_layout
        for token in re.split(r"(\s+)", line):
            if not token or token.isspace():
                out.append(token)
                continue
            layouts = [self.letter_layout(c) for c in token]
            n = len(token)
            # nearest letter before / after each position
            before = [None] * n
            last = None
            for i in range(n):
                before[i] = last
                if layouts[i]:
                    last = layouts[i]
            after = [None] * n
            nxt = None
            for i in range(n - 1, -1, -1):
                after[i] = nxt
                if layouts[i]:
                    nxt = layouts[i]
            chars = []
            for i, ch in enumerate(token):
                home = self.home_layout(ch)
                if home is None:
                    chars.append(ch)
                    continue
                if home == "both":
                    lay = layouts[i] or before[i] or after[i] or state
                else:
                    lay = home
                chars.append(self.retype(ch, lay))
            if last:
                state = last
            out.append("".join(chars))
        return "".join(out)


def is_cyrillic(ch):
    return "\u0400" <= ch <= "\u04ff"
