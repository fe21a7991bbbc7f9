#include "app/rs232/Rs232PortSettings.h" // the record lives with the RS-232 library
