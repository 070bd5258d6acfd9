#include "system/CompletionSoundID.h"
