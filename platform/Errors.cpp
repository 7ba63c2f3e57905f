/*
 * Builds the program's exception types, each keeping a UTF-8 copy of its message so that what()
 * can return a stable char pointer. toInteger parses decimal text into int by hand, accumulating
 * in 64 bits, and throws EConvertError for anything malformed or out of range.
 */
#include "platform/Errors.h"

#include <limits>

using namespace Qt::StringLiterals;

// m_utf8 is initialised after m_message because members initialise in declaration order. what()
// points into m_utf8, so the pointer stays valid as long as the exception lives.
EKelvorError::EKelvorError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {
}

EATException::EATException(QString message, QString command)
    : EKelvorError(std::move(message))
    , m_command(std::move(command)) {
}

int toInteger(const QString& text) {
    // Leading blanks are skipped, as the classic conversion does; trailing ones are not.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 value = 0;
    // limit is 2147483648, the magnitude of INT_MIN. It is allowed only with a minus sign, and
    // stopping once value passes it keeps the 64-bit sum from overflowing.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            break;
    }
    // Rejects trailing characters (including trailing blanks), text with no digits such as "", "-"
    // or "  ", and values out of range; "2147483648" throws, while "-2147483648" returns INT_MIN.
    if (i != text.size() || i == firstDigit || value > limit || (!negative && value == limit))
        throw EConvertError(u"'%1' is not a valid integer value"_s.arg(text));
    return int(negative ? -value : value);
}
