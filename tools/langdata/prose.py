"""Everyday prose for the development corpus: the story and dialogue text of
Wesnoth campaigns, English as written and Russian as translated.

The campaign packages ship their text as gettext catalogues (.mo): each entry
pairs an English text with its Russian translation.  Narration, dialogue,
names and short exclamations are what measuring sentence starts needs.
"""

import os
import re
import struct

from .htmltext import keep_line, normalize, split_long
from .sources import script_share

# Campaign packages, in the order their text is written out.
PROSE_PACKAGES = [
    "wesnoth-1.16-httt", "wesnoth-1.16-tsg", "wesnoth-1.16-nr",
    "wesnoth-1.16-ei", "wesnoth-1.16-l", "wesnoth-1.16-sof",
]
CATALOGUE_DIR = "usr/share/games/wesnoth/1.16/locale/ru/LC_MESSAGES"

# Game markup and placeholders ($name, {MACRO}, <b>, @, &image=): such texts are skipped.
_MARKUP = re.compile(r"[$@#{}\[\]=&|*_<>\\~^`]")


def catalogue(path):
    """(English, Russian) pairs of a .mo file, in file order; plural forms and the header are
    left out, a context prefix is dropped."""
    with open(path, "rb") as f:
        data = f.read()
    order = "<" if struct.unpack("<I", data[:4])[0] == 0x950412DE else ">"
    _, count, originals, translations = struct.unpack(order + "4I", data[4:20])

    def string(table, i):
        length, offset = struct.unpack(order + "2I", data[table + 8 * i:table + 8 * i + 8])
        return data[offset:offset + length].decode("utf-8")

    out = []
    for i in range(count):
        english, russian = string(originals, i), string(translations, i)
        if not english or "\0" in english or not russian:
            continue
        out.append((english.split("\x04")[-1], russian))
    return out


def lines_of(text):
    """Kept lines of one entry: each text line a paragraph, cut as the handbook's are; lines
    of 2-40 words (short replies count), mostly letters, without markup."""
    for para in text.split("\n"):
        para = normalize(para)
        if not para or _MARKUP.search(para):
            continue
        for line in split_long(para):
            if keep_line(line, min_words=2):
                yield line


def prose_lines(cache, exclude=()):
    """{lang: distinct lines}: Russian lines mostly Cyrillic, English ones without Cyrillic,
    none that also occur in the training text."""
    out = {"ru": [], "en": []}
    seen = {"ru": set(), "en": set()}
    for pkg in PROSE_PACKAGES:
        root = os.path.join(cache.unpacked(pkg), CATALOGUE_DIR)
        for name in sorted(os.listdir(root)):
            for english, russian in catalogue(os.path.join(root, name)):
                for lang, text in (("en", english), ("ru", russian)):
                    for line in lines_of(text):
                        share = script_share(line, lang)
                        if (lang == "ru" and share < 0.5) or (lang == "en" and share < 1.0):
                            continue
                        if line in exclude or line in seen[lang]:
                            continue
                        seen[lang].add(line)
                        out[lang].append(line)
    return out
