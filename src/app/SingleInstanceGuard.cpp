#include "app/SingleInstanceGuard.h"
