#pragma once

#include <QString>

// The text of a stored number as the user sees it, in the address books and
// the call list alike: an international number (type of address 145) is
// stored without its "+" and shown with one. Some handsets send such a number
// with its "+" already in place; it is then shown as it is, never as "++".
QString NumberText(const QString& number, int type);
