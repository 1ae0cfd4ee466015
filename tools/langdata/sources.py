"""Which packages are read, and the word tokens taken from their text."""

import os
import re

from .htmltext import html_files, keep_line, paragraphs_of_file, split_long

# Running text used to train the trigram tables (and word frequencies).
TRAINING_DOCS = {
    "ru": [
        "gimp-help-ru", "libreoffice-help-ru", "debian-faq-ru",
        "developers-reference-ru", "maint-guide-ru", "aptitude-doc-ru",
        "doublecmd-help-ru", "ubuntu-packaging-guide-html-ru",
    ],
    "en": [
        "gimp-help-en", "libreoffice-help-en-us", "debian-reference-en",
        "developers-reference", "debian-faq", "maint-guide",
    ],
}
DICTIONARIES = {"ru": ("hunspell-ru", "ru_RU"), "en": ("hunspell-en-us", "en_US")}
CORPUS_PACKAGE = "debian-handbook"
CORPUS_DIRS = {"ru": "usr/share/doc/debian-handbook/html/ru-RU",
               "en": "usr/share/doc/debian-handbook/html/en-US"}
KEYBOARD_PACKAGE = "xkb-data"

CYR = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
LAT = "abcdefghijklmnopqrstuvwxyz"
_CYR_SET = frozenset(CYR)
_LAT_SET = frozenset(LAT + "'")
_EDGE = re.compile(r"^[^\w']+|[^\w']+$")
_SPLIT = re.compile(r"[-\u2010\u2011\u2012\u2013\u2014/\\.:;,+_=|&]+")


def paragraphs(roots):
    """Distinct kept lines of all HTML files below the given roots.

    A line is a paragraph, or a run of whole sentences of a long paragraph.
    """
    seen = set()
    out = []
    for root in roots:
        for path in html_files(root):
            for para in paragraphs_of_file(path):
                for line in split_long(para):
                    if line not in seen and keep_line(line):
                        seen.add(line)
                        out.append(line)
    return out


def words_of_line(line, lang):
    """Lower-case word tokens of one script in a line of text.

    Russian: runs of Cyrillic letters (hyphenated words give their parts).
    English: ASCII letters with inner apostrophes ("don't", "user's").
    Tokens mixing scripts, digits or other symbols are skipped.
    """
    letters = _CYR_SET if lang == "ru" else _LAT_SET
    out = []
    for tok in line.lower().split():
        for part in _SPLIT.split(tok):
            part = _EDGE.sub("", part).strip("'")
            if part and all(c in letters for c in part) and "''" not in part:
                out.append(part)
    return out


def script_share(line, lang):
    """Share of the line's letters that belong to the language's script."""
    cyr = lat = 0
    for c in line.lower():
        if c in _CYR_SET:
            cyr += 1
        elif "a" <= c <= "z":
            lat += 1
    total = cyr + lat
    if not total:
        return 0.0
    return (cyr if lang == "ru" else lat) / total


def package_root(cache, pkg):
    return cache.unpacked(pkg)


