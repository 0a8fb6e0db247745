#!/usr/bin/env bash
# The layer check on a copy of the sources: silent on the tree as it is, and naming each of a few
# planted includes that break a rule.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/tools/check-layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$root/src" "$tmp/src"

"$check" "$tmp/src" >/dev/null || { echo "FAIL: the tree as it is was refused"; exit 1; }

plant() { # file include
    printf '#include "%s"\n' "$2" >>"$tmp/src/$1"
}
plant core/app/output/OutputFiles.cpp core/app/engine/ConversionEngine.h
plant core/process/DosThread.cpp core/models/ModelCatalogue.h
plant core/platform/Paths.cpp core/services/translation/Translation.h
plant cli/main.cpp gui/app/AppForm.h
plant gui/app/AppForm.cpp cli/CliOptions.h
plant core/app/media/FolderScan.cpp ../gui/app/AppForm.h
plant core/app/align/WordAlignment.cpp core/app/engine/JobFiles.h

if out=$("$check" "$tmp/src"); then
    echo "FAIL: planted includes were not refused"
    exit 1
fi
status=0
for expected in \
    "domains (rank 3) must not include engine (rank 4): core/app/output/OutputFiles.cpp" \
    "process (rank 1) must not include models (rank 2): core/process/DosThread.cpp" \
    "platform (rank 0) must not include services (rank 1): core/platform/Paths.cpp" \
    "cli (rank 5) must not include gui (rank 5): cli/main.cpp" \
    "gui (rank 5) must not include cli (rank 5): gui/app/AppForm.cpp" \
    "include reaches out of its folder: core/app/media/FolderScan.cpp" \
    "domains (rank 3) must not include engine (rank 4): core/app/align/WordAlignment.cpp"; do
    if ! grep -qF "$expected" <<<"$out"; then
        echo "FAIL: not named: $expected"
        status=1
    fi
done
[ "$(wc -l <<<"$out")" -eq 7 ] || { echo "FAIL: expected seven findings, got:"; echo "$out"; status=1; }
[ "$status" -eq 0 ] && echo "PASS: the planted includes are each named"
exit "$status"
