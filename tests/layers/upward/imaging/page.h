#pragma once
// Goes up the order: the check must refuse it.
#include "app/window.h"
