"""The development corpus: correctly typed lines and their wrong-layout twins."""

import os

from .prose import prose_lines
from .sources import CORPUS_DIRS, CORPUS_PACKAGE, paragraphs, script_share

LAYOUT_OF = {"ru": "ru", "en": "us"}


def corpus_lines(cache, lang, exclude=()):
    """Lines of the handbook in one language.

    Russian lines must be mostly (>= 50 % of letters) Cyrillic: the Russian
    edition leaves some passages untranslated.  English lines must not
    contain Cyrillic.  Lines that also occur in the training text are left
    out, so the corpus stays unseen.
    """
    root = os.path.join(cache.unpacked(CORPUS_PACKAGE), CORPUS_DIRS[lang])
    out = []
    for line in paragraphs([root]):
        if line in exclude:
            continue
        share = script_share(line, lang)
        if (lang == "ru" and share >= 0.5) or (lang == "en" and share == 1.0):
            out.append(line)
    return out


def write_pair(layouts, out_dir, stem, lang, lines):
    """STEM.txt and its wrong-layout twin STEM.wrong.txt."""
    wrong = [layouts.wrong_layout_text(line, LAYOUT_OF[lang]) for line in lines]
    for a, b in zip(lines, wrong):
        assert len(a.split()) == len(b.split()), (a, b)
    for name, data in ((stem + ".txt", lines), (stem + ".wrong.txt", wrong)):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(data) + "\n")


def write_corpus(cache, layouts, out_dir, exclude):
    """Documentation (LANG.txt) and everyday prose (LANG.prose.txt) with their twins;
    returns {part: {lang: lines}}."""
    os.makedirs(out_dir, exist_ok=True)
    result = {"documentation": {}, "prose": prose_lines(cache, exclude)}
    for lang in ("ru", "en"):
        result["documentation"][lang] = corpus_lines(cache, lang, exclude)
        write_pair(layouts, out_dir, lang, lang, result["documentation"][lang])
        write_pair(layouts, out_dir, lang + ".prose", lang, result["prose"][lang])
    return result
