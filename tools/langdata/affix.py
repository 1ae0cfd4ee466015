"""Expansion of a hunspell dictionary into all of its word forms.

Reads the .aff prefix/suffix tables and applies them to every .dic entry:
each suffix and prefix alone, prefix + suffix where both allow combining,
and continuation flags on affixes (twofold suffixes).  Compounding is not
expanded.  Entries carrying the NEEDAFFIX, ONLYINCOMPOUND or FORBIDDENWORD
flag do not count as words by themselves.
"""

import re


def _cond_regex(cond, suffix):
    if cond == ".":
        return None
    pat = "".join(
        c if c in "[]^." else re.escape(c) for c in cond)
    return re.compile(pat + "$" if suffix else "^" + pat)


class _Rule:
    __slots__ = ("strip", "add", "cond", "cont", "suffix", "cross")

    def __init__(self, strip, add, cond, suffix, cross, split_flags):
        self.strip = "" if strip == "0" else strip
        add, _, cont = add.partition("/")
        self.add = "" if add == "0" else add
        self.cont = frozenset(split_flags(cont)) if cont else frozenset()
        self.cond = _cond_regex(cond, suffix)
        self.suffix = suffix
        self.cross = cross

    def apply(self, word):
        if self.suffix:
            if self.strip and not word.endswith(self.strip):
                return None
            if self.cond is not None and not self.cond.search(word):
                return None
            base = word[:len(word) - len(self.strip)] if self.strip else word
            return base + self.add
        if self.strip and not word.startswith(self.strip):
            return None
        if self.cond is not None and not self.cond.search(word):
            return None
        return self.add + word[len(self.strip):]


class Affixes:
    def __init__(self, aff_path):
        self.flag_mode = "char"
        self.rules = {}            # flag -> list of _Rule
        self.no_root = set()       # flags making a bare stem not a word
        with open(aff_path, encoding="utf-8", errors="replace") as f:
            lines = [ln.split("#", 1)[0].split() for ln in f]
        pending = {}
        for parts in lines:
            if not parts:
                continue
            key = parts[0]
            if key == "FLAG" and len(parts) > 1:
                self.flag_mode = parts[1]
            elif key in ("NEEDAFFIX", "PSEUDOROOT", "ONLYINCOMPOUND", "FORBIDDENWORD") \
                    and len(parts) > 1:
                self.no_root.update(self.split_flags(parts[1]))
            elif key in ("PFX", "SFX") and len(parts) >= 4:
                flag = parts[1]
                if (key, flag) not in pending and len(parts) == 4:
                    pending[(key, flag)] = parts[2] == "Y"
                    self.rules.setdefault(flag, [])
                else:
                    cross = pending.get((key, flag), False)
                    cond = parts[4] if len(parts) > 4 else "."
                    self.rules.setdefault(flag, []).append(
                        _Rule(parts[2], parts[3], cond, key == "SFX", cross,
                              self.split_flags))

    def split_flags(self, text):
        if self.flag_mode == "long":
            return [text[i:i + 2] for i in range(0, len(text), 2)]
        if self.flag_mode == "num":
            return [t for t in text.split(",") if t]
        return list(text)

    def forms(self, stem, flags):
        """All word forms of one dictionary entry."""
        flags = set(flags)
        out = set()
        if not flags & self.no_root:
            out.add(stem)
        sfx = [r for f in flags for r in self.rules.get(f, ()) if r.suffix]
        pfx = [r for f in flags for r in self.rules.get(f, ()) if not r.suffix]
        suffixed = []
        for r in sfx:
            w = r.apply(stem)
            if w is None:
                continue
            if not r.cont & self.no_root:
                out.add(w)
            suffixed.append((w, r))
            # twofold suffixes: continuation flags on the suffix
            for f in r.cont:
                for r2 in self.rules.get(f, ()):
                    if r2.suffix:
                        w2 = r2.apply(w)
                        if w2 is not None:
                            out.add(w2)
        for p in pfx:
            w = p.apply(stem)
            if w is not None and not flags & self.no_root:
                out.add(w)
            if p.cross:
                for w_s, s in suffixed:
                    if s.cross:
                        w2 = p.apply(w_s)
                        if w2 is not None:
                            out.add(w2)
        return out


def expand(dic_path, aff_path):
    """Set of all word forms of a hunspell dictionary (case as in the .dic)."""
    aff = Affixes(aff_path)
    out = set()
    with open(dic_path, encoding="utf-8", errors="replace") as f:
        first = True
        for line in f:
            line = line.strip()
            if first:
                first = False
                if line.isdigit():
                    continue
            if not line:
                continue
            entry = line.split()[0] if "\t" in line else line.split(" ")[0]
            # a "/" escaped as "\/" belongs to the word
            m = re.match(r"((?:[^/\\]|\\.)*)(?:/(\S*))?$", entry)
            if not m:
                continue
            stem = m.group(1).replace("\\/", "/")
            flags = aff.split_flags(m.group(2) or "")
            out.update(aff.forms(stem, flags))
    return out
