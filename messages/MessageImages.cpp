#include "messages/MessageImages.h"

#include <QStyle>

QList<QIcon> MessageImages(const QStyle* style) {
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
