#include "door/record/od_control.h"

OdControl od_control;
