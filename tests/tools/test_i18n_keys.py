#!/usr/bin/env python3
"""The interface texts and the shipped language files.

The sources' keys are extracted as the language files need them; the key list in the repository
matches them; every shipped language has every key, no empty entry, the placeholders of the
English text in the same number, kind and order, and no accelerator twice within one group. The
checks are shown to catch each of these faults in a planted language file.
"""

import glob
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "i18n"))
import i18n_keys  # noqa: E402

LANGUAGES = os.path.join(ROOT, "resources", "Languages")


def entries(mapping):
    return ["{%s}%s" % (k, v) for k, v in mapping.items()]


class SourceKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.groups = i18n_keys.extract(os.path.join(ROOT, "src"))

    def test_the_key_list_in_the_repository_is_current(self):
        with open(os.path.join(LANGUAGES, "keys.txt"), encoding="utf-8") as f:
            committed = f.read()
        self.assertEqual(committed, i18n_keys.format_keys(self.groups),
                         "resources/Languages/keys.txt is stale: run tools/i18n/extract.py "
                         "--out resources/Languages/keys.txt")

    def test_the_windows_texts_are_found(self):
        keys = i18n_keys.all_keys(self.groups)
        # One text of each kind of place: a menu, a table row, a message, a status line.
        for key in ("&File", "Recognition Options...", "&Skip silence", "Restart Application?",
                    "Processing %1 / %2 (%3)...", "Finished (Elapsed Time: %s sec)"):
            self.assertIn(key, keys)
        self.assertGreater(len(keys), 200)

    def test_the_command_line_program_has_no_keys(self):
        cli = i18n_keys.extract(os.path.join(ROOT, "src", "cli"))
        self.assertEqual(cli, {}, "veltrino-cli must stay English")

    def test_english_keeps_its_accelerators_apart(self):
        english = ["{%s}%s" % (k, k) for k in i18n_keys.all_keys(self.groups)]
        self.assertEqual(i18n_keys.check_language(self.groups, english, "English"), [])

    def test_every_shipped_language_is_complete_and_consistent(self):
        files = sorted(glob.glob(os.path.join(LANGUAGES, "*.lang.txt")))
        for path in files:
            with self.subTest(language=os.path.basename(path)):
                problems = i18n_keys.check_language(
                    self.groups, i18n_keys.read_language_file(path), os.path.basename(path))
                self.assertEqual(problems, [], "\n".join(problems[:40]))

    def test_every_shipped_language_is_mapped_from_a_system_language(self):
        with open(os.path.join(LANGUAGES, "LanguageCodes.csv"), encoding="utf-8") as f:
            mapped = {line.split(",", 1)[1].strip() for line in f if "," in line}
        for path in glob.glob(os.path.join(LANGUAGES, "*.lang.txt")):
            self.assertIn(os.path.basename(path), mapped)


# A small window's texts and a faithful translation of them; each planted fault breaks one rule.
GROUPS = {
    "Window": ["&Open", "&Close", "Saved %1 of %2.", "Finished in %s sec", "Plain",
               "Copied %s to %d"],
    "Menu": ["&Open", "&Export"],
}
GOOD = {"&Open": "Ö&ffnen", "&Close": "&Schließen", "Saved %1 of %2.": "%1 von %2 gespeichert.",
        "Finished in %s sec": "Fertig in %s s", "Plain": "Schlicht", "&Export": "&Exportieren",
        "Copied %s to %d": "%s nach %d kopiert"}

PLANTED = [
    ("missing entry", {"Plain": None}, "no entry for {Plain}"),
    ("empty entry", {"Plain": ""}, "empty entry for {Plain}"),
    ("blank entry", {"Plain": "  "}, "empty entry for {Plain}"),
    ("lost placeholder", {"Saved %1 of %2.": "%1 gespeichert."}, "placeholders"),
    ("extra placeholder", {"Plain": "Schlicht %1"}, "placeholders"),
    ("a numbered placeholder twice", {"Saved %1 of %2.": "%1 von %1 gespeichert."},
     "placeholders"),
    ("placeholder of another kind", {"Finished in %s sec": "Fertig in %1 s"}, "placeholders"),
    ("placeholders filled in turn, in another order",
     {"Copied %s to %d": "Nach %d kopiert: %s"}, "placeholders"),
    ("accelerator twice in a group", {"&Close": "&Fenster schließen"}, "share the accelerator"),
    ("accelerator twice, other case", {"&Close": "S&chließen", "&Open": "&CÖffnen"},
     "share the accelerator"),
]


class PlantedFaults(unittest.TestCase):
    def test_a_faithful_translation_passes(self):
        self.assertEqual(i18n_keys.check_language(GROUPS, entries(GOOD)), [])

    def test_each_fault_is_named(self):
        for name, change, expected in PLANTED:
            with self.subTest(fault=name):
                language = dict(GOOD)
                for key, text in change.items():
                    if text is None:
                        del language[key]
                    else:
                        language[key] = text
                problems = i18n_keys.check_language(GROUPS, entries(language))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_numbered_placeholders_may_change_places(self):
        # QString::arg fills "%1" and "%2" by number: a language may need the other word order.
        language = dict(GOOD, **{"Saved %1 of %2.": "Von %2 wurde %1 gespeichert."})
        self.assertEqual(i18n_keys.check_language(GROUPS, entries(language)), [])

    def test_the_same_accelerator_in_two_groups_is_allowed(self):
        # "&Open" is in both groups with the same letter; "&Export" may take any other letter.
        language = dict(GOOD, **{"&Export": "&Ausgeben"})
        self.assertEqual(i18n_keys.check_language(GROUPS, entries(language)), [])

    def test_texts_one_control_shows_in_turn_may_share_theirs(self):
        groups = {"Title (one at a time)": ["C&hecks", "C&hecks: %1"]}
        language = {"C&hecks": "&Prüfungen", "C&hecks: %1": "&Prüfungen: %1"}
        self.assertEqual(i18n_keys.check_language(groups, entries(language)), [])

    def test_a_doubled_ampersand_is_no_accelerator(self):
        groups = {"Menu": ["Save && Close", "&Save"]}
        language = {"Save && Close": "Speichern && schließen", "&Save": "&Speichern"}
        self.assertEqual(i18n_keys.check_language(groups, entries(language)), [])

    def test_the_loader_rule_first_line_wins(self):
        lines = entries(GOOD) + ["{Plain}"]
        self.assertEqual(i18n_keys.check_language(GROUPS, lines), [])
        self.assertIn("empty entry", i18n_keys.check_language(GROUPS, ["{Plain}"] + lines)[0])


SOURCE = r'''
// Translation group: Main
void f() {
    a(translate(QStringLiteral("Add Files")));
    b(translate(QStringLiteral("Two parts, "
                               "one text")));
    // translate(QStringLiteral("In a comment"))
    /* translate(QStringLiteral("In a block comment")) */
    c(translate(name));
    d(translate(QStringLiteral("Say \"hi\"") + suffix));
    // Translation group: Main: File menu
    e(TRANSLATABLE(QStringLiteral("&Open")), translate(QStringLiteral("Add Files")));
    g(translate(QStringLiteral("Times \u00D7")));
}
'''


class Extraction(unittest.TestCase):
    def extract(self, text, name="Form.cpp"):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "gui"))
            with open(os.path.join(root, "gui", name), "w", encoding="utf-8") as f:
                f.write(text)
            return i18n_keys.extract(root)

    def test_literals_grouped_as_marked(self):
        self.assertEqual(self.extract(SOURCE), {
            "Main": ["Add Files", "Two parts, one text"],
            "Main: File menu": ["&Open", "Add Files", "Times \u00d7"],
        })

    def test_a_file_without_a_mark_is_its_own_group(self):
        groups = self.extract('x(translate(QStringLiteral("OK")));', "AboutBox.cpp")
        self.assertEqual(groups, {"AboutBox": ["OK"]})

    def test_a_text_with_a_line_break_is_refused(self):
        for text in (r'translate(QStringLiteral("One\nTwo"))',
                     r'translate(QStringLiteral("One\r"))', 'translate(QStringLiteral(""))'):
            with self.subTest(text=text):
                with self.assertRaises(i18n_keys.ExtractionError):
                    self.extract(text)

    def test_the_command_line_folder_is_left_out(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "cli"))
            with open(os.path.join(root, "cli", "Help.cpp"), "w") as f:
                f.write('x(translate(QStringLiteral("Usage")));')
            self.assertEqual(i18n_keys.extract(root), {})


if __name__ == "__main__":
    unittest.main(verbosity=1)
