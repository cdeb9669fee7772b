#!/usr/bin/env python3
"""The key check and the loader reject the faults a table edit can make."""

import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import l10n_tables as t  # noqa: E402

LANGS = t.LANGUAGES


def nine(text):
    return {lang: text for lang in LANGS}


PLURAL_OK = {
    "params": {"count": "int"},
    **{lang: "{count, plural, one {{count} a} other {{count} b}}" for lang in ["de", "en", "es", "fr"]},
    **{lang: "{count, plural, one {{count} a} few {{count} b} other {{count} c}}" for lang in ["cs", "sk"]},
    **{lang: "{count, plural, one {{count} a} few {{count} b} many {{count} c} other {{count} d}}"
       for lang in ["pl", "ru", "uk"]},
}


class CheckTest(unittest.TestCase):
    def problems(self, entries):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "t.json"), "w", encoding="utf-8") as f:
                json.dump(entries, f, ensure_ascii=False)
            messages = t.load_table(d)
            return [p for m in messages for p in t.check_message(m)]

    def load_error(self, entries):
        with self.assertRaises(t.TableError) as caught:
            self.problems(entries)
        return str(caught.exception)

    def test_good_table_passes(self):
        self.assertEqual(self.problems({"aKey": nine("Text"), "bKey": PLURAL_OK, "cKey": {"all": "X"}}), [])

    def test_missing_language_is_refused(self):
        entry = nine("Text")
        del entry["uk"]
        self.assertIn("no text in 'uk'", self.load_error({"aKey": entry}))

    def test_placeholder_that_differs_from_english(self):
        entry = {"params": {"name": "text"}, **nine("Hello {name}")}
        entry["pl"] = "Cześć"
        self.assertTrue(any("[pl] uses placeholders" in p for p in self.problems({"aKey": entry})))

    def test_plural_form_that_drops_the_count(self):
        entry = dict(PLURAL_OK)
        entry["ru"] = "{count, plural, one {один} few {{count} b} many {{count} c} other {{count} d}}"
        self.assertTrue(any("[ru] leaves out a placeholder" in p for p in self.problems({"aKey": entry})))

    def test_plural_missing_a_category_of_the_language(self):
        entry = dict(PLURAL_OK)
        entry["uk"] = "{count, plural, one {{count} a} other {{count} d}}"
        self.assertTrue(any("[uk] plural of 'count' lacks ['few', 'many']" in p
                            for p in self.problems({"aKey": entry})))

    def test_french_punctuation_needs_a_no_break_space(self):
        entry = nine("Text")
        entry["fr"] = "Texte : ici"
        self.assertTrue(any("[fr] a plain space" in p for p in self.problems({"aKey": entry})))
        entry["fr"] = "Texte\u00a0: ici"
        self.assertEqual(self.problems({"aKey": entry}), [])

    def test_undeclared_parameter_and_bad_syntax(self):
        self.assertIn("not a declared parameter", self.load_error({"aKey": nine("Hi {who}")}))
        self.assertIn("has no 'other' case", self.load_error(
            {"aKey": {"params": {"n": "int"}, **nine("{n, plural, one {x}}")}}))
        self.assertIn("unmatched", self.load_error({"aKey": nine("a } b")}))
        self.assertIn("not a CLDR plural category", self.load_error(
            {"aKey": {"params": {"n": "int"}, **nine("{n, plural, som {x} other {y}}")}}))

    def test_duplicate_keys_are_refused(self):
        with tempfile.TemporaryDirectory() as d:
            for name in ("a.json", "b.json"):
                with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                    json.dump({"sameKey": nine("x")}, f)
            with self.assertRaises(t.TableError) as caught:
                t.load_table(d)
            self.assertIn("already defined", str(caught.exception))

    def test_settings_are_substituted(self):
        nodes = t.parse_message("Write to {supportEmail}.", "w")
        self.assertEqual(t.substitute_settings(nodes, {"supportEmail"}, {"supportEmail": "a@b.c"}, "w"),
                         [("text", "Write to a@b.c.")])


if __name__ == "__main__":
    unittest.main()
