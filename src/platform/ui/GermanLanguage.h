#pragma once
// The program speaks German whatever the machine's locale: German number, date
// and month names, and Qt's own German texts (standard buttons, calendar, file dialogs).

// Sets German as the default locale and installs Qt's German translations.
// Call once after the application object exists; a second call changes nothing.
void SetGermanLanguage();
