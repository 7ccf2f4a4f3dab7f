// The start-up step that runs the launcher's translation script into the user-text table.
#pragma once

// Unpacks the "usertext" resource (a UTF-8 script) and runs it for the user's language; without
// the resource an empty script runs and the texts stay as they are.
void LoadUserTexts();
