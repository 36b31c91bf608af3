// Moth: the whole toolkit in one include.
#pragma once
#include "moth_x.h"
#include "moth_xerror.h"
