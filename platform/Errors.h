#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The general error of the program: an operation that fails throws it with a
// Russian message, and the handler guard shows that message to the user.
class EKelvorError : public std::exception {
public:
    explicit EKelvorError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The handset refused an AT command.
class EATException : public EKelvorError {
public:
    EATException(QString message, QString command);

    const QString& Command() const { return m_command; }

private:
    QString m_command;
};

// A text that should hold a whole number does not.
class EConvertError : public EKelvorError {
public:
    using EKelvorError::EKelvorError;
};

// A file could not be read, created or written.
class EFileError : public EKelvorError {
public:
    using EKelvorError::EKelvorError;
};

// The one conversion of text to a 32-bit integer: optional blanks, an optional
// sign and decimal digits. Anything else throws EConvertError with the message
// "'<text>' is not a valid integer value".
int toInteger(const QString& text);
