#pragma once

#include "a.h"
#include <vector>
