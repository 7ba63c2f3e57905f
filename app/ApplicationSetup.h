#pragma once

// What the program sets on the application before its main window exists:
// Qt's own texts in Russian, and the main window alone ending the program.
//
// No application display name is set: on a desktop Qt would append it to
// every window's title (" — Kelvor: Адресная книга"), and each window's title
// must be exactly its own caption. The error boxes carry the application
// title as their caption themselves.
void SetUpApplication();
