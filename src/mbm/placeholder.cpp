#include "mbm/mbm.h"
