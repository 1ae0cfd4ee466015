"""Paragraph text from HTML documentation pages.

Text is cut into paragraphs at every block-level tag (paragraphs, list items,
table cells, headings, divisions, ...).  Preformatted blocks, scripts, styles
and the document head are dropped.  Inline markup (links, emphasis, inline
code) is kept as running text.
"""

import html.parser
import os
import re
import unicodedata

BLOCK_TAGS = frozenset("""
    address article aside blockquote body caption center dd details dialog dir
    div dl dt fieldset figcaption figure footer form h1 h2 h3 h4 h5 h6 header
    hr html li main menu nav ol p section summary table tbody td tfoot th
    thead tr ul br
""".split())

# Everything inside these is dropped (code blocks, page furniture).
SKIP_TAGS = frozenset(
    "pre script style head noscript textarea svg math object nav footer".split())
# ... and inside any element carrying one of these classes (navigation bars,
# debug boxes, program listings rendered without <pre>).
SKIP_CLASSES = frozenset(
    "debug docnav navheader navfooter programlisting screen synopsis".split())

VOID_TAGS = frozenset("area base br col embed hr img input link meta param source track wbr".split())

_WS = re.compile(r"\s+")


class _Extractor(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs = []
        self._buf = []
        self._skip_tag = None    # tag name of the element being skipped
        self._skip_depth = 0     # nesting depth of that tag name

    def _flush(self):
        if self._buf:
            text = "".join(self._buf)
            self._buf = []
            text = _WS.sub(" ", text).strip()
            if text:
                self.paragraphs.append(text)

    def _skipping_starts(self, tag, attrs):
        if tag in SKIP_TAGS:
            return True
        attrs = dict(attrs)
        # Alternative texts switched by script (LibreOffice help shows one of
        # several hidden variants per system/module): keep the default one.
        if "hidden" in attrs and not (attrs.get("id") or "").startswith("default"):
            return True
        for name, value in attrs.items():
            if name == "class" and value:
                if SKIP_CLASSES.intersection(value.split()):
                    return True
        return False

    def handle_starttag(self, tag, attrs):
        if tag in VOID_TAGS:
            if self._skip_tag is None and tag in BLOCK_TAGS:
                self._flush()
            return
        if self._skip_tag is not None:
            if tag == self._skip_tag:
                self._skip_depth += 1
            return
        if self._skipping_starts(tag, attrs):
            self._flush()
            self._skip_tag = tag
            self._skip_depth = 1
            return
        if tag in BLOCK_TAGS:
            self._flush()

    def handle_startendtag(self, tag, attrs):
        if self._skip_tag is None and tag in BLOCK_TAGS:
            self._flush()

    def handle_endtag(self, tag):
        if self._skip_tag is not None:
            if tag == self._skip_tag:
                self._skip_depth -= 1
                if self._skip_depth == 0:
                    self._skip_tag = None
            return
        if tag in BLOCK_TAGS:
            self._flush()

    def handle_data(self, data):
        if self._skip_tag is None:
            self._buf.append(data)

    def close(self):
        super().close()
        self._flush()


def normalize(text):
    """NFC, typographic apostrophes inside words -> ', spaces collapsed."""
    text = unicodedata.normalize("NFC", text)
    text = re.sub(r"(?<=\w)[\u2019\u02bc](?=\w)", "'", text)
    text = text.replace("\u00ad", "")          # soft hyphen
    return _WS.sub(" ", text).strip()


def paragraphs_of_file(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        m = re.search(rb'charset=["\']?([A-Za-z0-9_-]+)', raw[:4096])
        enc = m.group(1).decode("ascii") if m else "latin-1"
        try:
            text = raw.decode(enc, errors="replace")
        except LookupError:
            text = raw.decode("latin-1")
    p = _Extractor()
    p.feed(text)
    p.close()
    return [normalize(t) for t in p.paragraphs]


def html_files(root):
    """All regular (non-symlink) *.html / *.htm files below root, sorted."""
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        if "/usr/share/man" in dirpath.replace(os.sep, "/"):
            dirnames[:] = []       # manual pages are never read
            continue
        dirnames.sort()
        for name in filenames:
            if name.endswith((".html", ".htm", ".xhtml")):
                full = os.path.join(dirpath, name)
                if not os.path.islink(full) and os.path.isfile(full):
                    out.append(full)
    out.sort()
    return out


def is_letter(ch):
    return unicodedata.category(ch).startswith("L")


_SENTENCE_END = re.compile(r'(?<=[.!?…])["»”)]*\s+(?=["«“(]?[A-ZА-ЯЁ0-9])')


def split_long(text, max_words=40):
    """A paragraph as lines: whole when short, else packed whole sentences.

    Paragraphs of more than max_words words are cut at sentence ends and the
    sentences are packed greedily into lines of at most max_words words; a
    single sentence longer than that stays one (over-long) line.
    """
    if len(text.split(" ")) <= max_words:
        return [text]
    lines, cur, cur_len = [], [], 0
    for sent in _SENTENCE_END.split(text):
        n = len(sent.split(" "))
        if cur and cur_len + n > max_words:
            lines.append(" ".join(cur))
            cur, cur_len = [], 0
        cur.append(sent)
        cur_len += n
    if cur:
        lines.append(" ".join(cur))
    return lines


def keep_line(text, min_words=3, max_words=40, min_letter_share=0.7):
    """A paragraph is kept when it has 3-40 words and is mostly letters."""
    words = text.split(" ")
    if not (min_words <= len(words) <= max_words):
        return False
    chars = [c for c in text if c != " "]
    if not chars:
        return False
    letters = sum(1 for c in chars if is_letter(c))
    return letters >= min_letter_share * len(chars)
