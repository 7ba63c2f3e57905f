#pragma once

class QLabel;
class QString;
class QWidget;

// The heading of a work page: 32 pixels high, Arial 27 pixels, bold italic.
QLabel* HeadingLabel(const QString& text, QWidget* parent);
