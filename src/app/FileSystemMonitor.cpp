#include "app/FileSystemMonitor.h"
