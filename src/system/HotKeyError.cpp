#include "system/HotKeyError.h"
