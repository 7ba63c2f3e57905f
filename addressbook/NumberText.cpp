/*
 * Puts a "+" before an international number that lacks one; other numbers come back unchanged.
 */
#include "addressbook/NumberText.h"

#include "addressbook/AddressBook.h"

QString NumberText(const QString& number, int type) {
    if (type == AddressBook::InternationalType && !number.startsWith(u'+'))
        return u'+' + number;
    return number;
}
