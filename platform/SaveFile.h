#pragma once

class QSaveFile;

// Commits a file written through QSaveFile only when every byte reached it;
// otherwise the writing is cancelled and the old file stays. QSaveFile keeps
// the last bytes in its buffer and, when they cannot be written at the commit
// (a full disk, a size limit), still renames the cut file over the old one.
bool commitWhole(QSaveFile& file);
