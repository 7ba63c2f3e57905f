/*
 * Gives the message tool bars their pictures from the style's standard icons, and builds their
 * uniform flat icon-only buttons, each added to its bar.
 */
#include "messages/MessageImages.h"

#include <QStyle>
#include <QToolBar>
#include <QToolButton>

QList<QIcon> MessageImages(const QStyle* style) {
    // The order of this array is the index order the header lists, so inserting a picture shifts
    // every later index.
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_ArrowForward,     QStyle::SP_BrowserReload,      QStyle::SP_ArrowBack,
        QStyle::SP_TrashIcon,        QStyle::SP_FileIcon,           QStyle::SP_DriveHDIcon,
        QStyle::SP_DialogSaveButton, QStyle::SP_DialogCancelButton,
    };
    QList<QIcon> icons;
    for (QStyle::StandardPixmap picture : pictures)
        icons << style->standardIcon(picture);
    return icons;
}

QToolButton* MessageToolButton(QToolBar* bar, QAction* action, const QString& name) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFixedSize(31, 30);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}
