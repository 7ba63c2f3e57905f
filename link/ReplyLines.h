#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The lines of a reply for callers that want them: split at CR LF, a lone CR
// or a lone LF (a final line end adds no empty line), then every line that is
// blank once leading and trailing blanks and control characters are ignored is
// dropped. The lines that stay are not trimmed.
QStringList splitReplyLines(QStringView reply);
