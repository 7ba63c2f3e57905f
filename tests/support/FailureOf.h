#pragma once

#include "platform/Errors.h"

#include <QString>

// The message of the program's error that `operation` ends with; empty when
// it ends without one.
template <typename Operation> QString failureOf(Operation operation) {
    try {
        operation();
    } catch (const EKelvorError& e) {
        return e.message();
    }
    return QString();
}
