// The sysop chat comes with the sysop keys.
#include "door/session/od_session.h"

void od_chat() {}
