#!/usr/bin/env bash
# The widget-free layer must stay free of windows: no file under src/core includes a header of
# the window layer or of Qt's Gui and Widgets modules. (The build enforces the same through the
# include paths and link libraries; this check names the offending line.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
core="$root/src/core"
gui="$root/src/gui"
[ -d "$core" ] || { echo "no src/core folder"; exit 1; }
bad=0
# Qt's Gui and Widgets headers, by module folder or by the class names of those modules.
while IFS= read -r hit; do
    echo "core file includes a window header: $hit"
    bad=1
done < <(grep -rnE '#include *<(QtGui|QtWidgets|QtSvg)/|#include *<Q(Widget|Application|GuiApplication|Dialog|MainWindow|Label|PushButton|MessageBox|Icon|Pixmap|Image|Painter|Color|Font|Screen|Window|Action|Menu|ToolBar|StatusBar|LineEdit|ComboBox|SpinBox|CheckBox|RadioButton|ProgressBar|FileDialog|TreeView|AbstractItemView|Clipboard|DesktopServices|Cursor|Palette)>' "$core" || true)
# Headers of the window layer: every header under src/gui, by its path below src/gui.
if [ -d "$gui" ]; then
    while IFS= read -r header; do
        rel="${header#"$gui"/}"
        while IFS= read -r hit; do
            echo "core file includes the window layer's $rel: $hit"
            bad=1
        done < <(grep -rnF "#include \"$rel\"" "$core" || true)
    done < <(find "$gui" -name '*.h')
fi
# No file includes "upward" out of its layer with "../".
while IFS= read -r hit; do
    echo "include reaches out of its folder: $hit"
    bad=1
done < <(grep -rnE '#include *"\.\./' "$root/src" || true)
if [ "$bad" -eq 0 ]; then
    echo "layers: src/core includes nothing of the window layer"
fi
exit "$bad"
