"""Helpers for tools/build-language-data (language data and development corpus)."""
