"""Word lists: hunspell word forms, corrected by frequency evidence.

Both lists start from every word form of the hunspell dictionary (lower
case).  Frequent words that the dictionaries lack are added, and rare words
whose reading on the other layout is a frequent word of the other language
are removed, so that bare membership does not outweigh frequency.
"""

import re

from .sources import CYR, LAT

SUBTLEX_MILLIONS = 51.0      # SUBTLEXus has about 51 million tokens

# Thresholds (counts in the training text / SUBTLEXus).
RU_ADD_MIN = 3               # Russian text words missing from hunspell
EN_DOC_ADD_MIN = 5           # English text words missing from hunspell
EN_SUBTLEX_ADD_MIN = 100     # SUBTLEXus words missing from hunspell (~2 per million)
RU_RARE_MAX = 1              # "never or almost never seen" in Russian text
EN_FREQUENT_MIN = 1000       # SUBTLEXus count of a frequent word (~20 per million)
RU_FREQUENT_MIN = 10         # Russian text count of a frequent word (~20 per million)
EN_RARE_SUBTLEX_MAX = 50     # SUBTLEXus count below which a word is rare (~1 per million)
EN_RARE_DOC_MAX = 1
RATIO = 50                   # "much more frequent" as a ratio of rates per million

# Very common Russian word forms (pronouns, particles, conjunctions,
# prepositions, everyday words), each well above 300 per million in general
# Russian text.  The training text is technical and under-represents the
# conversational ones ("ты" is seen a handful of times), so for the
# frequency comparisons below these count as at least COMMON_RU_RATE.
COMMON_RU = frozenset("""
    я ты он она оно мы вы они меня тебя его её ее него неё нее нас вас их них
    мне тебе ему ей нам вам им ним ней мной тобой нами вами ими себя себе собой
    мой моя моё мое мои твой твоя твоё твое твои наш наша наше наши ваш ваша
    ваше ваши свой своя своё свое свои этот эта это эти этого этой тот та то те
    того той весь вся всё все что кто как так где там тут здесь когда тогда
    теперь сейчас уже ещё еще очень только тоже также даже вот ну да нет не ни
    же ли бы и а но или если чтобы потому чем в на с со к ко по за из от до у о
    об про для без при под над через после перед между был была было были
    будет будут есть быть буду будем может можно нужно надо хорошо спасибо
    привет пока сегодня завтра вчера всегда никогда просто конечно потом один
    одна два три много мало
""".split())
COMMON_RU_RATE = 500.0

# Pieces of split contractions in SUBTLEXus ("didn't" -> "didn" + "t").
CONTRACTION_PIECES = frozenset(
    "ll ve didn doesn isn wasn weren aren couldn wouldn shouldn hasn haven "
    "hadn mustn needn ain".split())


def plausible_ru_form(w):
    """False for forms that ru_RU.aff builds by accident: a stem ending in
    "ё" (бельё) takes endings meant for consonant stems (бельёу, бельёом)."""
    return not re.search("ё(?:а|е|у|ом)$", w)


def is_word(w, lang):
    letters = CYR if lang == "ru" else LAT + "'"
    return bool(w) and all(c in letters for c in w) and not w.startswith("'") \
        and not w.endswith("'")


class WordLists:
    def __init__(self, layouts, ru_forms, en_forms, ru_counts, en_counts,
                 subtlex, subtlex_capitalised):
        self.r2u = layouts.ru_to_us_lower
        self.u2r = dict(layouts.us_to_ru_lower)
        for ch, key in layouts.position["us"].items():
            # punctuation keys of Cyrillic letters ("'" -> э, "[" -> х, ...)
            if key[1] == 0 and ch not in self.u2r:
                r = layouts.ru[key[0]][0]
                if r and "\u0400" <= r <= "\u04ff":
                    self.u2r[ch] = r
        self.ru_counts = ru_counts
        self.en_counts = en_counts
        self.ru_total = max(1, sum(ru_counts.values()))
        self.en_total = max(1, sum(en_counts.values()))
        self.subtlex = subtlex
        self.capitalised = subtlex_capitalised
        self.ru_forms = ru_forms
        self.en_forms = en_forms
        self.summary = []

    def latin(self, w):
        return "".join(self.r2u.get(c, c) for c in w)

    def cyrillic(self, w):
        return "".join(self.u2r.get(c, c) for c in w)

    def en_rate(self, w):
        """Rate per million of an English word (SUBTLEXus or the text)."""
        sub = self.subtlex.get(w, 0) / SUBTLEX_MILLIONS
        if len(w) == 1 and w not in ("a", "i"):
            sub = 0.0      # letters: counts come from split contractions
        return max(sub, self.en_counts.get(w, 0) * 1e6 / self.en_total)

    def ru_rate(self, w):
        rate = self.ru_counts.get(w, 0) * 1e6 / self.ru_total
        return max(rate, COMMON_RU_RATE) if w in COMMON_RU else rate

    def _note(self, text, examples, show=12):
        ex = ", ".join(examples[:show]) + (", ..." if len(examples) > show else "")
        self.summary.append("%s: %d%s" % (text, len(examples), (" (" + ex + ")") if ex else ""))

    # -- Russian -------------------------------------------------------------
    def build_ru(self):
        words = {w.lower() for w in self.ru_forms}
        words = {w for w in words if is_word(w, "ru")}
        self._note("ru: hunspell word forms", [])
        self.summary[-1] = "ru: hunspell ru_RU word forms (lower case): %d" % len(words)
        yo = sorted(w.replace("ё", "е") for w in words if "ё" in w)
        yo = [w for w in yo if w not in words]
        words.update(yo)
        self._note("ru: added е-spellings of ё-forms", yo)
        added = sorted((w for w, n in self.ru_counts.items()
                        if n >= RU_ADD_MIN and len(w) >= 2 and w not in words
                        and is_word(w, "ru")),
                       key=lambda w: (-self.ru_counts[w], w))
        words.update(added)
        self._note("ru: added words of the Russian text missing from hunspell "
                   "(seen >= %d times)" % RU_ADD_MIN, added)
        pruned = []
        for w in words:
            if self.ru_counts.get(w, 0) > RU_RARE_MAX or w in COMMON_RU:
                continue
            lat = self.latin(w)
            if not lat.isalpha():
                continue
            if len(lat) > 1 and lat in self.capitalised:
                continue          # names ("Tim", "Bob") do not count
            if self.subtlex.get(lat, 0) >= EN_FREQUENT_MIN and \
                    (lat in self.en_forms or self.en_counts.get(lat, 0) > 0):
                pruned.append(w)
        pruned.sort(key=lambda w: (-self.subtlex.get(self.latin(w), 0), w))
        words.difference_update(pruned)
        self._note("ru: removed rare forms (seen <= %d times) whose Latin-key "
                   "reading is a frequent English word (SUBTLEXus >= %d)"
                   % (RU_RARE_MAX, EN_FREQUENT_MIN),
                   ["%s(%s)" % (w, self.latin(w)) for w in pruned], show=100)
        self.ru_words = words
        return sorted(words)

    # -- English -------------------------------------------------------------
    def _ocr_slip(self, w):
        """SUBTLEXus has subtitle OCR slips ("weli" for "well", "lf" for "if")."""
        n = self.subtlex.get(w, 0)
        for fixed in (w.replace("li", "ll"), "i" + w[1:] if w.startswith("l") else None):
            if fixed and fixed != w and (fixed in self.en_forms) and \
                    self.subtlex.get(fixed, 0) >= 10 * n:
                return True
        return False

    def build_en(self, ru_words):
        words = {w.lower() for w in self.en_forms}
        words = {w for w in words if is_word(w, "en")}
        self.summary.append("en: hunspell en_US word forms (lower case, letters and "
                            "apostrophe): %d" % len(words))
        sub_add = sorted((w for w, n in self.subtlex.items()
                          if n >= EN_SUBTLEX_ADD_MIN and len(w) >= 2 and w.isalpha()
                          and w.isascii() and w not in words
                          and w not in CONTRACTION_PIECES and not self._ocr_slip(w)),
                         key=lambda w: (-self.subtlex[w], w))
        words.update(sub_add)
        self._note("en: added SUBTLEXus words missing from hunspell (count >= %d)"
                   % EN_SUBTLEX_ADD_MIN, sub_add)
        doc_add = sorted((w for w, n in self.en_counts.items()
                          if n >= EN_DOC_ADD_MIN and len(w) >= 2 and w not in words
                          and is_word(w, "en")),
                         key=lambda w: (-self.en_counts[w], w))
        words.update(doc_add)
        self._note("en: added words of the English text missing from hunspell "
                   "(seen >= %d times)" % EN_DOC_ADD_MIN, doc_add)
        pruned = []
        for w in words:
            cyr = self.cyrillic(w)
            if cyr not in ru_words:
                continue
            if len(w) == 1:
                if w not in ("a", "i"):
                    pruned.append(w)      # a letter, not an English word
                continue
            rare = (self.subtlex.get(w, 0) < EN_RARE_SUBTLEX_MAX
                    and self.en_counts.get(w, 0) <= EN_RARE_DOC_MAX)
            if rare and (self.ru_counts.get(cyr, 0) >= RU_FREQUENT_MIN or cyr in COMMON_RU):
                pruned.append(w)
            elif self.ru_rate(cyr) >= RATIO * max(1.0, self.en_rate(w)):
                pruned.append(w)
        pruned.sort(key=lambda w: (-self.ru_counts.get(self.cyrillic(w), 0), w))
        words.difference_update(pruned)
        self._note("en: removed rare words whose Cyrillic reading is a frequent "
                   "Russian word (single letters other than a/i; or SUBTLEXus < %d and "
                   "text <= %d with the Russian word seen >= %d times; or the Russian "
                   "word %dx more frequent)" % (EN_RARE_SUBTLEX_MAX, EN_RARE_DOC_MAX,
                                               RU_FREQUENT_MIN, RATIO),
                   ["%s(%s)" % (w, self.cyrillic(w)) for w in pruned], show=100)
        self.en_words = words
        return sorted(words)
