#pragma once

// Fixed word sets that encode what the statistics get wrong. All entries are
// lower case; callers lower-case before testing membership.

#include "detection/CharMap.h"

namespace qz::detection {

namespace ExtraWords {
// Russian internet slang; merged into the Russian dictionary.
const StringSet& ru();
// Russian software-development jargon, inflected forms one by one; merged.
const StringSet& ruDev();
// Russian abbreviations written without dots; merged.
const StringSet& ruAbbr();
// Russian interjections and short colloquial words; merged.
const StringSet& ruShort();
// Russian word forms missing from the dictionary; merged.
const StringSet& ruCommonForms();
// Russian transliterations and case forms of software product names; merged.
const StringSet& ruLoanNames();
// English internet slang; merged into the English dictionary.
const StringSet& en();
// Latin strings that read as frequent Russian words; the English dictionary does not protect them.
const StringSet& forceRuAmb();
// English chat abbreviations and contractions a Cyrillic word may stand for.
const StringSet& forceEnAmb();
// Latin technical tokens (file extensions, business acronyms) left as typed.
const StringSet& techLatinTokens();
// Technical tokens that, typed on the Cyrillic layout, are converted to Latin.
const StringSet& techFromCyrillic();
// Russian abbreviations never converted.
const StringSet& defaultKeep();
// Latin hyphenated terms.
const StringSet& hyphenTerms();
// Russian hyphenated terms.
const StringSet& ruHyphenTerms();
// Russian words after which a lone Latin letter is a label.
const StringSet& ruLabelClassifiers();
// English words after which a lone Latin letter is a label.
const StringSet& labelClassifiers();
// Short Latin words left as typed although their Russian reading is a word.
const StringSet& enKeepShort();
} // namespace ExtraWords

namespace LayoutDetector {
// Technical terms: a word reading as one of them converts; the term itself stays.
const StringSet& forceSwap();
// Common English two-letter words.
const StringSet& commonEnTwoLetter();
// The Russian one-letter words.
const StringSet& ruSingleLetter();
// Russian vowels (single characters).
const StringSet& ruVowels();
} // namespace LayoutDetector

} // namespace qz::detection
