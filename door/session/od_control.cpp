/*
 * Defines the single od_control record that the door kit's code shares.
 */
#include "door/session/od_control.h"

OdControl od_control;
