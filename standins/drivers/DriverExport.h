#pragma once
// The driver stand-ins are built with hidden symbols; their entry points are exported one by one.
#define BOARD_EXPORT __attribute__((visibility("default")))
