// The recognition options window: opened over the main window without blocking it, saved on OK.

#include "gui/app/AppForm.h"

#include "core/app/settings/JobOptions.h"
#include "core/app/settings/IniStore.h"
#include "gui/app/RecognitionOptionsForm.h"

#include <QComboBox>

void TAppForm::RecognitionOptions1Click() {
    // One window at a time: a second request brings the open one forward.
    for (auto* open : findChildren<TRecognitionOptionsForm*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    TJobSettings options;
    ReadJobOptions(Settings(), options);
    auto* form = new TRecognitionOptionsForm(options, ComboBoxEx1->currentText(), this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel, Escape and the close button save nothing.
    connect(form, &QDialog::accepted, this, [this, form] {
        for (const auto& [key, value] : RecognitionWindowValues(form->Options()))
            WriteSetting(key, value);
    });
    // Window-modal and returning at once: no nested event loop for tests or the conversion's
    // signals to run inside.
    form->open();
}
