/*
 * Makes a parent-owned QLabel for page headings, with a fixed 32-pixel height and a bold italic
 * 27-pixel Arial font.
 */
#include "platform/HeadingLabel.h"

#include <QLabel>

QLabel* HeadingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(27);
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    label->setFixedHeight(32);
    return label;
}
