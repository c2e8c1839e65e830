#pragma once
// The core's one line of text to the user: sent to the host's output window (the simulator
// provides the body, over the session's output helper).
void PrintCoreMessage(const char* text);
