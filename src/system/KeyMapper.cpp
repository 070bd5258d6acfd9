#include "system/KeyMapper.h"
