// The player interface has no code of its own; this unit carries its signal's meta-object.
#include "app/editor/video_player.h"
