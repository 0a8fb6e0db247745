#!/usr/bin/env python3
"""Lists the interface texts that the language files translate, grouped by window and menu.

  extract.py [--src DIR] [--out FILE]      the key list ("## group" lines, then one key a line)
  extract.py --check LANGUAGES_FOLDER      checks every *.lang.txt there against the keys
  extract.py --template FILE               an empty language file with every key
"""

import argparse
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import i18n_keys  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--src", default=os.path.join(ROOT, "src"))
    parser.add_argument("--out", help="write the key list here instead of standard output")
    parser.add_argument("--check", metavar="LANGUAGES_FOLDER")
    parser.add_argument("--template", metavar="FILE")
    args = parser.parse_args()
    try:
        groups = i18n_keys.extract(args.src)
    except i18n_keys.ExtractionError as e:
        print(e, file=sys.stderr)
        return 2
    if args.check:
        problems = i18n_keys.check_language(groups, ["{%s}%s" % (k, k) for k in
                                                      i18n_keys.all_keys(groups)], "English")
        files = sorted(glob.glob(os.path.join(args.check, "*.lang.txt")))
        for path in files:
            lines = i18n_keys.read_language_file(path)
            problems += i18n_keys.check_language(groups, lines, os.path.basename(path))
        for p in problems:
            print(p)
        print(f"{len(files)} language files, {len(i18n_keys.all_keys(groups))} keys, "
              f"{len(problems)} problems")
        return 1 if problems else 0
    if args.template:
        with open(args.template, "w", encoding="utf-8", newline="\r\n") as f:
            for key in i18n_keys.all_keys(groups):
                f.write("{%s}\n" % key)
        return 0
    text = i18n_keys.format_keys(groups)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
