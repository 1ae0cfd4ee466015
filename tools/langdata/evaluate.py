"""How well the tables separate the two readings of development-corpus words.

For each word token of the correct text, d = (average score of the word in
its own language) - (average score of its other-layout reading in the other
language), using the detector's scoring (missing trigram -20, average over
the word's windows).  When the word arrives typed on the wrong layout, the
trigram rule fixes it when d > 2.0 (or d > 1.0 when the typed reading
averages <= -19.0); when it arrives typed correctly, the rule would wrongly
convert it when -d > 2.0 (same relaxation; and a three-letter Cyrillic word
only converts when its English reading averages above -10.0).
"""

import statistics

from .sources import words_of_line
from .trigrams import average


def evaluate(lines, lang, tables, to_other, own_words, other_words):
    own = tables[lang]
    other = tables["en" if lang == "ru" else "ru"]
    n = fixed = wrongly = 0
    in_own = other_in_list = 0
    scores, other_scores, margins = [], [], []
    misses = {}
    for line in lines:
        for w in words_of_line(line, lang):
            o = "".join(to_other.get(c, c) for c in w)
            a = average(w, own)
            b = average(o, other)
            d = a - b
            n += 1
            scores.append(a)
            other_scores.append(b)
            margins.append(d)
            if d > 2.0 or (b <= -19.0 and d > 1.0):
                fixed += 1
            else:
                misses[w] = misses.get(w, 0) + 1
            conv = -d > 2.0 or (a <= -19.0 and -d > 1.0)
            if conv and lang == "ru" and len(w) == 3 and b <= -10.0:
                conv = False
            if conv:
                wrongly += 1
            in_own += w in own_words
            other_in_list += o in other_words
    top = sorted(misses.items(), key=lambda kv: (-kv[1], kv[0]))[:15]
    return {
        "tokens": n,
        "fixed_share": fixed / n,
        "false_conversion_share": wrongly / n,
        "mean": statistics.mean(scores),
        "median": statistics.median(scores),
        "other_reading_mean": statistics.mean(other_scores),
        "margin_median": statistics.median(margins),
        "in_own_list": in_own / n,
        "other_reading_in_other_list": other_in_list / n,
        "top_unfixed": top,
    }


def report(result, lang):
    r = result
    return "\n".join([
        "%s: %d word tokens of the development corpus" % (lang, r["tokens"]),
        "  own-language average score: mean %.2f, median %.2f; other-layout reading: mean %.2f"
        % (r["mean"], r["median"], r["other_reading_mean"]),
        "  median margin (own - other reading): %.2f" % r["margin_median"],
        "  wrong-layout token fixed by the trigram rule: %.2f %%" % (100 * r["fixed_share"]),
        "  correctly typed token wrongly converted by the trigram rule: %.2f %%"
        % (100 * r["false_conversion_share"]),
        "  token in own word list: %.2f %%; its other-layout reading in the other list: %.2f %%"
        % (100 * r["in_own_list"], 100 * r["other_reading_in_other_list"]),
        "  most frequent tokens not fixed: " + ", ".join("%s(%d)" % kv for kv in r["top_unfixed"]),
    ])
