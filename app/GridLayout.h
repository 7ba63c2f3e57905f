#pragma once

class QTableView;
class SettingsStore;

// The layout of a grid's table view in the settings store: for each column
// its width, its place and whether it is hidden. Storing re-creates the key.
// Restoring takes each column's values under their own guard, so a damaged
// or missing value leaves only that setting as it was; a stored layout for
// other columns than the view has is ignored.
void StoreGridLayout(SettingsStore& key, const QTableView& view);
void RestoreGridLayout(const SettingsStore& key, QTableView& view);
