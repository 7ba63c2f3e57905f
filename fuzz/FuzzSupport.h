#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the application object, how a property that
// does not hold stops the run, scratch files, and piece sizes for feeding an
// input bit by bit.
namespace Fuzz {

// The QCoreApplication of the run (the serial port's notifiers, timers and
// codecs want one). Made once, kept to the end.
void startApplication();

// A property that does not hold is a crash: the message goes to standard
// error and the run aborts, so libFuzzer keeps the input as an artifact.
[[noreturn]] void fail(const char* what, const QString& detail = QString());

inline void check(bool holds, const char* what, const QString& detail = QString()) {
    if (!holds)
        fail(what, detail);
}

inline QByteArrayView input(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file in the run's own scratch folder (under TMPDIR), removed at exit.
QString scratchFile(const QString& name);
void writeFile(const QString& path, QByteArrayView bytes);
QByteArray readFile(const QString& path);

// Piece sizes from 1 to `largest`, the same for the same seed.
class Pieces {
public:
    Pieces(quint32 seed, int largest)
        : m_state(seed * 2654435761u + 1u)
        , m_largest(largest) {}
    int next() {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 16) % quint32(m_largest)) + 1;
    }

private:
    quint32 m_state;
    int m_largest;
};

} // namespace Fuzz

#define FUZZ_CHECK(condition, detail) Fuzz::check((condition), #condition, (detail))
