"""Letter-trigram tables: natural-log probability of each trigram.

A word w is seen as " " + w + " " and cut into its overlapping windows of
three characters (as many windows as the word has characters).  Counts from
several sources are mixed with fixed shares of the total mass, and every
trigram's score is ln(its share of the mixture), rounded to 3 decimals and
floored at FLOOR, so a trigram that exists always scores well above the
detector's -20 for a missing one.
"""

import math
from collections import Counter

FLOOR = -16.0
MISSING = -20.0


def windows(word):
    s = " " + word + " "
    return [s[i:i + 3] for i in range(len(s) - 2)]


def count(weighted_words):
    """Trigram counts of {word: weight}."""
    c = Counter()
    for w, n in weighted_words.items():
        if n > 0:
            for t in windows(w):
                c[t] += n
    return c


def mix(parts):
    """[(Counter, share)] -> Counter whose totals follow the shares."""
    total = Counter()
    for counts, share in parts:
        mass = sum(counts.values())
        if mass and share > 0:
            k = share / mass
            for t, n in counts.items():
                total[t] += n * k
    return total


def table(mixed):
    s = sum(mixed.values())
    out = {}
    for t, n in mixed.items():
        if n > 0:
            out[t] = round(max(FLOOR, math.log(n / s)), 3)
    return out


def average(word, tab):
    ws = windows(word)
    return sum(tab.get(t, MISSING) for t in ws) / len(ws)
