#pragma once

#include <QString>

// Where a long operation reports its progress: the busy window in the program,
// a recorder in tests, nothing in a command-line run.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetMax(int count) = 0;
    virtual void SetMessage(const QString& text) = 0;
    virtual void StepIt() = 0;
};

class NullProgress final : public ProgressSink {
public:
    void SetMax(int) override {}
    void SetMessage(const QString&) override {}
    void StepIt() override {}
};
