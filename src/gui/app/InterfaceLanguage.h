#pragma once
// The interface language of the windows, loaded before the main window makes its controls, so
// every text is created in the language.

// Loads the language the user's interface language maps to (LoadLanguageFile), with Qt's own
// translation for it (standard buttons, file dialogs), and sets the application's layout
// direction for it. A language file that cannot be read is reported; the interface then stays
// English. Runs on the interface thread.
void LoadInterfaceLanguage();

// Follows the language loaded now (none: English): Qt's own translation for it, and the layout
// direction, right to left for a language written that way. Runs on the interface thread.
void ApplyLoadedLanguage();
