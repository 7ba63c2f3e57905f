#pragma once

#include <QWidget>

class QComboBox;
class QToolBar;
class QToolButton;
class TCOMPort;

// An address-book panel: one phone book, its source and its view. The main
// window places two of them, "LeftFrame" and "RightFrame", and lends both the
// same channel.
class TAddrBookFrame : public QWidget {
    Q_OBJECT

public:
    explicit TAddrBookFrame(QWidget* parent = nullptr);
    ~TAddrBookFrame() override;

    // The main window's channel; not owned.
    TCOMPort* Port = nullptr;
    // The highest record number given out.
    int MaxNo = 0;

    QToolBar* ToolBar1 = nullptr;
    // The source: the handset's memory, the SIM card or a file.
    QComboBox* pbSelect = nullptr;
    // Down while the panel shows cards instead of the table.
    QToolButton* BTN_VIEWMODE = nullptr;
};
