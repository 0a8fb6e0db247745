#!/usr/bin/env bash
# Builds the Debian package and tries it the way a user gets it, in a clean Debian 12 root:
#
#   tools/test-package.sh [--deb FILE] [--here] [--keep] [--no-recommends] [-- CMAKE-OPTION...]
#
#  1. builds veltrino_<version>_<arch>.deb with tools/package-deb.sh (or takes --deb FILE);
#  2. makes a fresh Debian 12 root with debootstrap (kept as a tarball in build/_debootstrap, so
#     later runs only unpack it) and installs the package with "apt-get install ./veltrino_*.deb";
#     --here installs it on this machine instead (it must not have veltrino installed);
#  3. checks what a first start meets: no base model, the conversion's message naming the window
#     and "veltrino-cli fetch base", nothing downloaded unasked;
#  4. converts a generated WAV with veltrino-cli and the tensor-less test model
#     (../shared/testdata/for-tests-ggml-tiny.bin beside the checkout, placed as the user's base
#     model) into LRC and WebVTT, and completes veltrino-cli's arguments with bash-completion;
#  5. starts the speaker helper, whose sherpa-onnx and ONNX Runtime libraries must load from the
#     program folder, and starts the window on a virtual screen (Xvfb) and sees it and its
#     base-model offer;
#  6. purges the package and shows that nothing it installed is left, nor any file of its own in
#     its folders (the program writes nothing there, even as root).
#
# Needs root (chroot, mounts, apt) and Debian's mirror; about 5-10 minutes after the build.
# --keep leaves the root in build/deb-test/root; --no-recommends installs without ffmpeg & co.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB=""
HERE=0
KEEP=0
RECOMMENDS=1
PACKAGE_ARGS=()
while [ $# -gt 0 ]; do
    case $1 in
    --deb) DEB=$(realpath "$2"); shift 2 ;;
    --here) HERE=1; shift ;;
    --keep) KEEP=1; shift ;;
    --no-recommends) RECOMMENDS=0; shift ;;
    --) shift; PACKAGE_ARGS=(-- "$@"); break ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test-package.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "test-package.sh: run as root (chroot and apt)" >&2; exit 2; }

# ../shared/testdata beside the checkout (or beside a folder above it, for a worktree).
MODEL=""
d=$PWD
while [ "$d" != / ] && [ -z "$MODEL" ]; do
    d=$(dirname "$d")
    [ -f "$d/shared/testdata/for-tests-ggml-tiny.bin" ] && MODEL=$d/shared/testdata/for-tests-ggml-tiny.bin
done
[ -n "$MODEL" ] || { echo "test-package.sh: the test model ../shared/testdata/for-tests-ggml-tiny.bin is missing" >&2; exit 2; }

say() { printf '\n== %s\n' "$*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

WORK=$PWD/build/deb-test
mkdir -p "$WORK"
if [ -z "$DEB" ]; then
    say "Building the package"
    ./tools/package-deb.sh "${PACKAGE_ARGS[@]}" | tee "$WORK/package.log"
    DEB=$(tail -n 1 "$WORK/package.log")
fi
[ -f "$DEB" ] || fail "no package at $DEB"
echo "$DEB ($(du -h "$DEB" | cut -f1))"

rm -rf "$WORK/files"
mkdir -p "$WORK/files"
cp "$DEB" "$WORK/files/"
cp "$MODEL" "$WORK/files/model.bin"
# Two seconds of noise, 16 kHz mono, as the tests' GeneratedWav(2, 3000) makes it: the tensor-less
# model writes lines for it (for a pure tone it writes none, and an empty result is an error).
python3 - "$WORK/files/clip.wav" <<'EOF'
import struct, sys, wave
seed, samples = 12345, []
for _ in range(32000):
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    samples.append(((seed >> 16) % 6000) - 3000)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000)
    w.writeframes(struct.pack("<%dh" % len(samples), *samples))
EOF
# What bash offers after a command line, through the installed completion.
cat >"$WORK/files/complete.sh" <<'EOF'
source /usr/share/bash-completion/bash_completion
source /usr/share/bash-completion/completions/veltrino-cli
offers() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _veltrino_cli
    echo "$COMP_LINE -> ${COMPREPLY[*]}"
}
offers 'veltrino-cli '
offers 'veltrino-cli fetch la'
offers 'veltrino-cli convert --for'
offers 'veltrino-cli convert --format lrc,s'
offers 'veltrino-cli convert --model '
EOF
# Every path the package installs, for the check after the purge.
dpkg-deb -c "$DEB" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$WORK/files/paths"

# ---- The system to install on -----------------------------------------------------------------
ROOT=""
if [ "$HERE" = 1 ]; then
    if dpkg-query -W -f='${Status}' veltrino 2>/dev/null | grep -q "ok installed"; then
        fail "veltrino is installed on this machine already; purge it first"
    fi
    run() { bash -c "$1"; }
    FILES=$WORK/files
else
    ROOT=$WORK/root
    cleanup() {
        if [ -n "$ROOT" ]; then
            for m in dev/pts proc; do
                if mountpoint -q "$ROOT/$m"; then umount -l "$ROOT/$m"; fi
            done
            if [ "$KEEP" = 0 ] && ! mountpoint -q "$ROOT/proc" && ! mountpoint -q "$ROOT/dev/pts"; then
                rm -rf --one-file-system "$ROOT"
            fi
        fi
    }
    trap cleanup EXIT
    for m in dev/pts proc; do
        if mountpoint -q "$ROOT/$m" 2>/dev/null; then umount -l "$ROOT/$m"; fi
    done
    rm -rf --one-file-system "$ROOT"
    TARBALL=$PWD/build/_debootstrap/bookworm-minbase.tar.gz
    if [ ! -f "$TARBALL" ]; then
        say "Making a Debian 12 root with debootstrap (once; kept as $TARBALL)"
        command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
        mkdir -p "$(dirname "$TARBALL")"
        debootstrap --variant=minbase bookworm "$ROOT.fresh" http://deb.debian.org/debian >"$WORK/debootstrap.log" 2>&1 ||
            fail "debootstrap could not make the root (see $WORK/debootstrap.log)"
        tar -C "$ROOT.fresh" -czf "$TARBALL.partial" .
        mv "$TARBALL.partial" "$TARBALL"
        rm -rf --one-file-system "$ROOT.fresh"
    fi
    say "Unpacking a clean Debian 12 root into $ROOT"
    mkdir -p "$ROOT"
    tar -C "$ROOT" -xzf "$TARBALL"
    cat >"$ROOT/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
    # No service starts inside the root while packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
    chmod 0755 "$ROOT/usr/sbin/policy-rc.d"
    mount -t proc proc "$ROOT/proc"
    # A terminal device of its own for apt and dpkg, apart from the machine's.
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$ROOT/dev/pts"
    mkdir -p "$ROOT/dev/shm"
    mkdir -p "$ROOT/tmp/pkg"
    cp "$WORK"/files/* "$ROOT/tmp/pkg/"
    run() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 bash -c "$1"; }
    FILES=/tmp/pkg
fi
export DEBIAN_FRONTEND=noninteractive

# ---- Install ------------------------------------------------------------------------------
say "apt-get install ./$(basename "$DEB")"
NORECOMMENDS=""
[ "$RECOMMENDS" = 1 ] || NORECOMMENDS="--no-install-recommends"
run "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
     cd $FILES && apt-get install -y -qq $NORECOMMENDS ./$(basename "$DEB") >/dev/null" ||
    fail "the package did not install"
run "dpkg-query -W -f='\${Status} \${Version}\n' veltrino"
run "command -v veltrino && command -v veltrino-cli" || fail "the programs are not on the path"
for f in /usr/lib/veltrino/whisper/whisper-cli /usr/lib/veltrino/whisper/ggml-silero-vad.bin \
    /usr/lib/veltrino/veltrino-diarize \
    /usr/lib/veltrino/whisper/ggml-silero-vad.LICENSE.txt /usr/share/doc/veltrino/copyright \
    /usr/share/man/man1/veltrino-cli.1.gz /usr/share/bash-completion/completions/veltrino-cli \
    /usr/share/icons/hicolor/256x256/apps/veltrino.png /usr/share/icons/hicolor/scalable/apps/veltrino.svg; do
    run "test -e $f" || fail "$f is not installed"
done
run "ls /usr/share/metainfo/*.metainfo.xml && grep -q '^Exec=veltrino %F' /usr/share/applications/veltrino.desktop" ||
    fail "the metainfo or the desktop file is wrong"

# A user of our own: the data folder is theirs, and nothing else of theirs is touched.
USER_HOME=/tmp/veltrino-home
DATA=$USER_HOME/.local/share/Kestrane/Veltrino
as_user() { run "export HOME=$USER_HOME XDG_DATA_HOME=$USER_HOME/.local/share XDG_RUNTIME_DIR=; mkdir -p \$HOME; $1"; }

# ---- First start: no base model -----------------------------------------------------------------
say "veltrino-cli without the base model"
as_user "veltrino-cli --version"
as_user "veltrino-cli models" | tee "$WORK/models.txt"
grep -q "^base .* no .*$DATA/ggml-base.bin\$" "$WORK/models.txt" ||
    fail "models does not place the missing base model in the data folder"
set +e
as_user "cd $FILES && veltrino-cli convert --json clip.wav" >"$WORK/nomodel.json" 2>"$WORK/nomodel.err"
rc=$?
set -e
cat "$WORK/nomodel.json"
[ "$rc" = 1 ] || fail "a conversion without the base model ended with $rc, not 1"
grep -q 'veltrino-cli fetch base' "$WORK/nomodel.json" && grep -q "$DATA/ggml-base.bin" "$WORK/nomodel.json" ||
    fail "the message does not name veltrino-cli fetch base and the data folder"
as_user "test ! -e $DATA/ggml-base.bin && test ! -e $DATA/ggml-base.bin.part" ||
    fail "something was downloaded without being asked for"

# ---- The speaker helper: its bundled libraries load in a clean system -------------------------
say "veltrino-diarize and its libraries"
run "test -e /usr/lib/veltrino/libsherpa-onnx-c-api.so && test -e /usr/lib/veltrino/libonnxruntime.so" ||
    fail "the speaker helper's libraries are not installed"
set +e
as_user "/usr/lib/veltrino/veltrino-diarize --segmentation none.onnx --embedding none.onnx \$HOME/none.wav" \
    >"$WORK/diarize.out" 2>&1
rc=$?
set -e
cat "$WORK/diarize.out"
# The library answered its version (1.13.4) and the helper then refused the missing input (3).
[ "$rc" = 3 ] && grep -q '^sherpa-onnx 1.13.4 ' "$WORK/diarize.out" ||
    fail "veltrino-diarize did not start with its libraries (exit status $rc)"
as_user "veltrino-cli models" | grep -q "^speakers .* no .*$DATA/speakers/segmentation-3.0.onnx\$" ||
    fail "models does not list the speaker models in the data folder"

# ---- The window, on a virtual screen ---------------------------------------------------------
say "The window under Xvfb"
if [ "$HERE" = 1 ]; then
    missing=()
    for p in xvfb x11-utils; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    run "apt-get install -y -qq --no-install-recommends xvfb x11-utils xauth bash-completion >/dev/null"
fi
as_user "Xvfb :77 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xvfb=\$!
    export DISPLAY=:77
    for i in \$(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
    veltrino >\$HOME/window.log 2>&1 & app=\$!
    seen=0
    for i in \$(seq 150); do
        if xwininfo -root -tree | grep -q '\"Kestrane - Veltrino\"' &&
           xwininfo -root -tree | grep -q '\"Download AI Model?\"'; then seen=1; break; fi
        sleep 0.2
    done
    xwininfo -root -tree | grep -E 'Veltrino|Download AI Model' | sed 's/^ */  /'
    xwininfo -name 'Kestrane - Veltrino' | grep -E 'Map State|Width|Height' | sed 's/^ */  /'
    kill \$app; wait \$app 2>/dev/null
    kill \$xvfb; wait \$xvfb 2>/dev/null
    test \$seen = 1" || { run "cat $USER_HOME/window.log" || true; fail "the window or its base-model offer did not show"; }
as_user "test ! -e $DATA/ggml-base.bin.part && test ! -e $DATA/ggml-base.bin" ||
    fail "the window downloaded without being asked"

# ---- A conversion with the test model -----------------------------------------------------------
say "veltrino-cli converts a generated WAV"
as_user "mkdir -p $DATA && cp $FILES/model.bin $DATA/ggml-base.bin && mkdir -p \$HOME/clips &&
         cp $FILES/clip.wav \$HOME/clips/ && veltrino-cli convert --json --format lrc,vtt \$HOME/clips/clip.wav" |
    tee "$WORK/convert.json"
grep -q '"result":"OK"' "$WORK/convert.json" || fail "the conversion did not end OK"
as_user "head -c 3 \$HOME/clips/clip.lrc | od -An -tx1 | grep -q 'ef bb bf' && grep -q WEBVTT \$HOME/clips/clip.vtt" ||
    fail "the outputs are missing"

say "bash completion"
run "bash $FILES/complete.sh" | tee "$WORK/completion.txt"
cat >"$WORK/completion.expected" <<'EOF'
veltrino-cli  -> convert models fetch --help --version
veltrino-cli fetch la -> large large-turbo
veltrino-cli convert --for -> --format
veltrino-cli convert --format lrc,s -> lrc,srt
veltrino-cli convert --model  -> base small medium large large-turbo
EOF
diff "$WORK/completion.expected" "$WORK/completion.txt" || fail "the completion does not offer the commands' words"

# ---- Purge --------------------------------------------------------------------------------
say "apt-get purge veltrino"
run "apt-get purge -y -qq veltrino >/dev/null" || fail "the package did not purge"
run "dpkg-query -W -f='\${Status}\n' veltrino 2>/dev/null || echo 'not known to dpkg'"
left=$(run "while read -r p; do
        case \$p in /usr|/usr/bin|/usr/lib|/usr/share|/usr/share/applications|/usr/share/bash-completion|\
/usr/share/bash-completion/completions|/usr/share/doc|/usr/share/icons|/usr/share/icons/hicolor|\
/usr/share/icons/hicolor/*/apps|/usr/share/icons/hicolor/256x256|/usr/share/icons/hicolor/scalable|\
/usr/share/man|/usr/share/man/man1|/usr/share/metainfo) continue ;; esac
        if [ -e \"\$p\" ] || [ -L \"\$p\" ]; then echo \"\$p\"; fi
    done < $FILES/paths
    for d in /usr/lib/veltrino /usr/share/doc/veltrino; do [ -e \$d ] && find \$d; done; true")
if [ -n "$left" ]; then
    echo "$left"
    fail "the purge left these behind"
fi
echo "Nothing the package installed is left ($(wc -l <"$WORK/files/paths") paths checked;" \
    "the user's own data folder $DATA stays, as every user's files do)."
say "The package test passed ($SECONDS s)"
