/*
 * A dialog built from the switch table: each switch placed in this window becomes a check box
 * tied, by a pointer to member, to one bool field of TJobSettings. The constructor creates the
 * controls, sets their texts and then copies the given options into them; Options() writes the
 * controls back over a copy of the given record, so fields without a control keep their values.
 * The speaker count maps between a combo index and a number, with 0 meaning automatic. The
 * translation note is shown at most once per window, when the user ticks translation and
 * ModelTranslatesPoorly accepts the model caption.
 */
#include "gui/app/RecognitionOptionsForm.h"

#include "core/app/settings/JobOptions.h"
#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"
#include "gui/parts/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRecognitionOptionsForm::TRecognitionOptionsForm(const TJobSettings& options,
                                                 QString modelCaption, QWidget* parent)
    : QDialog(parent), FOptions(options), FModelCaption(std::move(modelCaption)) {
    setObjectName(QStringLiteral("RecognitionOptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Controls must exist before their texts are set and before values are copied into them.
    CreateControls();
    SetTexts();
    // options.*Member reads the bool field that the table entry names.
    for (const TSwitchBox& item : FSwitches)
        item.Box->setChecked(options.*item.Option->Member);
    // Index 0 is Automatic and index i stands for kFewestSpeakers + i - 1: with kFewestSpeakers at
    // 2, a count of 5 gives index 4, and any count below kFewestSpeakers, such as 0, gives index
    // 0.
    ComboSpeakerCount->setCurrentIndex(
        options.SpeakerCount >= kFewestSpeakers ? options.SpeakerCount - kFewestSpeakers + 1 : 0);
    // setChecked emits toggled only on a change, so a box that stays unchecked would otherwise
    // leave the combo enabled.
    ComboSpeakerCount->setEnabled(CheckBoxSpeakerLabels->isChecked());
    EditPrompt->setText(OneLinePrompt(options.Prompt));
    // Shows the start of a long prompt rather than its end.
    EditPrompt->setCursorPosition(0);
}

void TRecognitionOptionsForm::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    // FSwitches keeps the address of each table entry, so the entries handed back by
    // SwitchOptions() must outlive the form.
    for (const TSwitchOption& option : SwitchOptions()) {
        if (option.Place != TOptionPlace::RecognitionWindow)
            continue;
        auto* box = new QCheckBox(this);
        box->setObjectName(option.ObjectName);
        layout->addWidget(box);
        FSwitches.append({box, &option});
        // The connects below use CheckBoxSpeakerLabels and CheckBoxTranslate, so the table must
        // place both switches in this window.
        if (option.Member == &TJobSettings::SkipSilence)
            CheckBoxSkipSilence = box;
        if (option.Member == &TJobSettings::TranslateToEnglish)
            CheckBoxTranslate = box;
        if (option.Member == &TJobSettings::SpeakerLabels)
            CheckBoxSpeakerLabels = box;
    }
    // The number of speakers belongs to the labels: offered only while they are on.
    ComboSpeakerCount = named(new QComboBox(this), "ComboSpeakerCount");
    // An empty first item; SetTexts gives it the Automatic caption.
    ComboSpeakerCount->addItem(QString());
    // One item for each count from kFewestSpeakers to kMostSpeakers, both included.
    for (int n = kFewestSpeakers; n <= kMostSpeakers; ++n)
        ComboSpeakerCount->addItem(QString::number(n));
    LabelSpeakerCount = named(new QLabel(this), "LabelSpeakerCount");
    LabelSpeakerCount->setTextFormat(Qt::PlainText);
    // Makes the label's & mnemonic move focus to the combo.
    LabelSpeakerCount->setBuddy(ComboSpeakerCount);
    auto* count = new QHBoxLayout;
    count->addSpacing(20);
    count->addWidget(LabelSpeakerCount);
    count->addWidget(ComboSpeakerCount);
    count->addStretch(1);
    layout->addLayout(count);
    connect(CheckBoxSpeakerLabels, &QCheckBox::toggled, ComboSpeakerCount, &QWidget::setEnabled);
    // Clicked, not toggled: the note is for the user's own change, not for the stored state.
    connect(CheckBoxTranslate, &QCheckBox::clicked, this,
            &TRecognitionOptionsForm::CheckBoxTranslateClick);

    EditPrompt = named(new QLineEdit(this), "EditPrompt");
    EditPrompt->setMinimumWidth(380);
    LabelPrompt = named(new QLabel(this), "LabelPrompt");
    // Its text may come from a language file: never markup.
    LabelPrompt->setTextFormat(Qt::PlainText);
    LabelPrompt->setBuddy(EditPrompt);
    layout->addSpacing(6);
    layout->addWidget(LabelPrompt);
    layout->addWidget(EditPrompt);

    ButtonOK = named(new QPushButton(this), "ButtonOK");
    ButtonCancel = named(new QPushButton(this), "ButtonCancel");
    // Enter anywhere in the window (the prompt included) is OK; Escape is QDialog's reject.
    ButtonOK->setDefault(true);
    // Otherwise Cancel, once it had focus, would become the button Enter presses.
    ButtonCancel->setAutoDefault(false);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // Top to bottom, then left to right, as the controls are seen.
    for (qsizetype i = 1; i < FSwitches.size(); ++i)
        setTabOrder(FSwitches[i - 1].Box, FSwitches[i].Box);
    // last() needs at least one switch in this window.
    setTabOrder(FSwitches.last().Box, ComboSpeakerCount);
    setTabOrder(ComboSpeakerCount, EditPrompt);
    setTabOrder(EditPrompt, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    // The window takes the layout's size and cannot be resized, so longer translated texts widen
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TRecognitionOptionsForm::SetTexts() {
    // Translation group: Recognition Options window
    setWindowTitle(translate(QStringLiteral("Recognition Options")));
    for (const TSwitchBox& item : FSwitches) {
        const QString caption = translate(item.Option->Caption);
        item.Box->setText(caption);
        // The accessible name drops the & mnemonic marker: "&Prompt" is read as "Prompt".
        item.Box->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        // A switch without a hint gets no tool tip or description.
        if (!item.Option->Hint.isEmpty()) {
            const QString hint = translate(item.Option->Hint);
            item.Box->setToolTip(hint);
            item.Box->setAccessibleDescription(hint);
        }
    }

    LabelSpeakerCount->setText(translate(QStringLiteral("&Number of speakers:")));
    ComboSpeakerCount->setItemText(0, translate(QStringLiteral("Automatic")));
    ComboSpeakerCount->setAccessibleName(translate(QStringLiteral("Number of speakers")));
    const QString countHint =
        translate(QStringLiteral("Automatic lets the speaker models find how many people speak."));
    ComboSpeakerCount->setToolTip(countHint);
    ComboSpeakerCount->setAccessibleDescription(countHint);

    LabelPrompt->setText(translate(QStringLiteral("&Prompt:")));
    EditPrompt->setAccessibleName(translate(QStringLiteral("Prompt")));
    const QString promptHint = translate(translate(
        QStringLiteral("Names and words the recognizer should know. One line; any characters.")));
    EditPrompt->setToolTip(promptHint);
    EditPrompt->setAccessibleDescription(promptHint);
    EditPrompt->setPlaceholderText(translate(QStringLiteral("Names and words to expect")));

    ButtonOK->setText(translate(QStringLiteral("OK")));
    ButtonOK->setAccessibleName(translate(QStringLiteral("OK")));
    ButtonCancel->setText(translate(QStringLiteral("Cancel")));
    ButtonCancel->setAccessibleName(translate(QStringLiteral("Cancel")));
}

TJobSettings TRecognitionOptionsForm::Options() const {
    // Starting from the given record keeps every field this window does not show.
    TJobSettings options = FOptions;
    for (const TSwitchBox& item : FSwitches)
        options.*item.Option->Member = item.Box->isChecked();
    // The inverse of the constructor's mapping: index 4 gives 4 - 1 + kFewestSpeakers, which is 5
    // when kFewestSpeakers is 2; index 0 gives 0, automatic.
    options.SpeakerCount = ComboSpeakerCount->currentIndex() > 0
                               ? ComboSpeakerCount->currentIndex() - 1 + kFewestSpeakers
                               : 0;
    options.Prompt = OneLinePrompt(EditPrompt->text());
    return options;
}

void TRecognitionOptionsForm::CheckBoxTranslateClick(bool checked) {
    // Only a tick, not an untick, and only while the note is still unshown and the chosen model is
    // one ModelTranslatesPoorly flags.
    if (!checked || FTranslateNoteShown || !ModelTranslatesPoorly(FModelCaption))
        return;
    // Set before showing, so later ticks in this window skip the note.
    FTranslateNoteShown = true;
    platform::dialogs().messageBox(
        platform::joinParts(
            // Translation group: Messages
            translate(QStringLiteral("Large Turbo was not trained to translate: it may write the "
                                     "spoken language instead of English.")),
            translate(QStringLiteral("Another model, such as Large or Medium, translates "
                                     "better."))),
        translate(QStringLiteral("Information")), platform::MB_ICONINFORMATION);
}
