// The steps once the window shows. A file manager's "Open With" starts the window with the files
// and folders on its command line.

#include "app/AppForm.h"

void TAppForm::Launched(const QStringList& paths) {
    if (!paths.isEmpty())
        AddDroppedItems(paths);
}
