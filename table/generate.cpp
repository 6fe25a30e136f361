#include "table/generate.h"
