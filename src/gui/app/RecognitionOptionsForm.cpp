#include "gui/app/RecognitionOptionsForm.h"

#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"
#include "gui/parts/WindowParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRecognitionOptionsForm::TRecognitionOptionsForm(const TRecognitionOptions& options,
                                                 QString modelCaption, QWidget* parent)
    : QDialog(parent), FModelCaption(std::move(modelCaption)) {
    setObjectName(QStringLiteral("RecognitionOptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();
    SetTexts();
    CheckBoxSkipSilence->setChecked(options.SkipSilence);
    CheckBoxTranslate->setChecked(options.TranslateToEnglish);
    EditPrompt->setText(OneLinePrompt(options.Prompt));
    // Shows the start of a long prompt rather than its end.
    EditPrompt->setCursorPosition(0);
}

void TRecognitionOptionsForm::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    CheckBoxSkipSilence = named(new QCheckBox(this), "CheckBoxSkipSilence");
    CheckBoxTranslate = named(new QCheckBox(this), "CheckBoxTranslate");
    // Clicked, not toggled: the note is for the user's own change, not for the stored state.
    connect(CheckBoxTranslate, &QCheckBox::clicked, this,
            &TRecognitionOptionsForm::CheckBoxTranslateClick);
    layout->addWidget(CheckBoxSkipSilence);
    layout->addWidget(CheckBoxTranslate);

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
    setTabOrder(CheckBoxSkipSilence, CheckBoxTranslate);
    setTabOrder(CheckBoxTranslate, EditPrompt);
    setTabOrder(EditPrompt, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TRecognitionOptionsForm::SetTexts() {
    setWindowTitle(translate(QStringLiteral("Recognition Options")));
    CheckBoxSkipSilence->setText(translate(QStringLiteral("&Skip silence")));
    CheckBoxSkipSilence->setAccessibleName(translate(QStringLiteral("Skip silence")));
    const QString skipHint = translate(QStringLiteral(
        "Recognises only the stretches with a voice: fewer invented lines in silence and music."));
    CheckBoxSkipSilence->setToolTip(skipHint);
    CheckBoxSkipSilence->setAccessibleDescription(skipHint);

    CheckBoxTranslate->setText(translate(QStringLiteral("&Translate to English")));
    CheckBoxTranslate->setAccessibleName(translate(QStringLiteral("Translate to English")));

    LabelPrompt->setText(translate(QStringLiteral("&Prompt:")));
    EditPrompt->setAccessibleName(translate(QStringLiteral("Prompt")));
    const QString promptHint = translate(
        QStringLiteral("Names and words the recognizer should know. One line; any characters."));
    EditPrompt->setToolTip(promptHint);
    EditPrompt->setAccessibleDescription(promptHint);
    EditPrompt->setPlaceholderText(translate(QStringLiteral("Names and words to expect")));

    ButtonOK->setText(translate(QStringLiteral("OK")));
    ButtonOK->setAccessibleName(translate(QStringLiteral("OK")));
    ButtonCancel->setText(translate(QStringLiteral("Cancel")));
    ButtonCancel->setAccessibleName(translate(QStringLiteral("Cancel")));
}

TRecognitionOptions TRecognitionOptionsForm::Options() const {
    TRecognitionOptions options;
    options.SkipSilence = CheckBoxSkipSilence->isChecked();
    options.TranslateToEnglish = CheckBoxTranslate->isChecked();
    options.Prompt = OneLinePrompt(EditPrompt->text());
    return options;
}

void TRecognitionOptionsForm::CheckBoxTranslateClick(bool checked) {
    if (!checked || FTranslateNoteShown || !ModelTranslatesPoorly(FModelCaption))
        return;
    FTranslateNoteShown = true;
    platform::dialogs().messageBox(
        platform::joinParts(
            translate(QStringLiteral("Large Turbo was not trained to translate: it may write the "
                                     "spoken language instead of English.")),
            translate(QStringLiteral("Another model, such as Large or Medium, translates "
                                     "better."))),
        translate(QStringLiteral("Information")), platform::MB_ICONINFORMATION);
}
