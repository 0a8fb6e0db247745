#!/usr/bin/env bash
# The layers and their ranks. A file may include headers of a lower rank and of its own group,
# never of a higher rank:
#
#   rank 0  core/platform                  stand-ins for desktop services, text and path helpers
#   rank 1  core/process, core/services    the process runner; the services' logic
#   rank 2  core/models                    the model catalogue and downloader
#   rank 3  core/app/{recognizer,output,media,settings,align,review,speakers} the conversion's domains
#   rank 4  core/app/engine                the run, built on all of the above
#   rank 5  cli, gui                       the two faces; neither includes the other
#
# So no domain includes the engine, the core includes neither face, and veltrino-cli never a
# window. Also checked: no core file includes a header of Qt's Gui or Widgets modules, and no
# include reaches out of its folder with "../". Every offending line is named.
#
# usage: check-layers.sh [SOURCE_FOLDER]   (default: the src folder of this checkout)
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
[ -d "$src/core" ] || { echo "no core folder under $src"; exit 1; }

bad=0
complain() {
    echo "$1"
    bad=1
}

# Every quoted include of the tree as "file:line:text", judged in one pass: the group and rank of
# a path below src/ come from its leading folders.
while IFS= read -r verdict; do
    complain "$verdict"
done < <(cd "$src" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' . |
    sed 's|^\./||' | awk '
    function group(path) {
        if (path ~ /^core\/platform\//) return "platform 0"
        if (path ~ /^core\/process\//) return "process 1"
        if (path ~ /^core\/services\//) return "services 1"
        if (path ~ /^core\/models\//) return "models 2"
        if (path ~ /^core\/app\/(recognizer|output|media|settings|align|review|speakers)\//) return "domains 3"
        if (path ~ /^core\/app\/engine\//) return "engine 4"
        if (path ~ /^cli\//) return "cli 5"
        if (path ~ /^gui\//) return "gui 5"
        return ""
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2)
        target = text; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        if (target ~ /(^|\/)\.\.\//) {
            print "include reaches out of its folder: " file ":" line ": " text
            next
        }
        own = group(file); other = group(target)
        if (own == "" || other == "") next
        split(own, o, " "); split(other, t, " ")
        if (o[1] != t[1] && t[2] + 0 >= o[2] + 0)
            print o[1] " (rank " o[2] ") must not include " t[1] " (rank " t[2] "): " file ":" line ": " text
    }' | sort)

# Qt's Gui and Widgets headers, by module folder or by the class names of those modules.
while IFS= read -r hit; do
    complain "core file includes a window header: ${hit#"$src"/}"
done < <(grep -rnE '#include *<(QtGui|QtWidgets|QtSvg)/|#include *<Q(Widget|Application|GuiApplication|Dialog|MainWindow|Label|PushButton|MessageBox|Icon|Pixmap|Image|Painter|Color|Font|Screen|Window|Action|Menu|ToolBar|StatusBar|LineEdit|ComboBox|SpinBox|CheckBox|RadioButton|ProgressBar|FileDialog|TreeView|AbstractItemView|Clipboard|DesktopServices|Cursor|Palette)>' "$src/core" || true)

if [ "$bad" -eq 0 ]; then
    echo "layers: every include keeps to its rank"
fi
exit "$bad"
