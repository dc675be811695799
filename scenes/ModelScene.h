// The model test scene's free drawing function; its frame operations are CMainFrame members.
#pragma once

// The five coloured walls of the room and the small fixed green sphere.
void DrawRoom();
