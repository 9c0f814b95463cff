// The session record's one instance.
#include "door/record/od_control.h"

OdControl od_control;
