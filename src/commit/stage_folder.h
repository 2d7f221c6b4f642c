// The staging folder on the disk: made for a run, and removed with what is
// in it once the run no longer needs it.
#pragma once

// Makes game_dir\~update-stage\new afresh, removing what an earlier run
// left. False when it cannot be made.
bool MakeStageFolder(const char* game_dir);

// Removes the staging folder: its new and old areas, its journal, then the
// folder itself. Links inside it are removed as links, never followed; a
// name it does not know of keeps the folder.
void RemoveStageFolder(const char* game_dir);

// Whether game_dir holds a staging folder.
bool StageFolderExists(const char* game_dir);
