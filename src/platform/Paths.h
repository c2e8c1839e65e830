#pragma once
// Paths as the callers hand them (Windows style, with backslashes) turned into this system's,
// and the current-directory and full-path functions.
#include <string>

#include "platform/Types.h"

// The path with every backslash made a slash; "" for null.
std::string NativePath(const char* path);
// True when the path names an existing file that is not a folder.
bool FileExists(const char* path);

// Nonzero on success.
BOOL SetCurrentDirectoryA(const char* path);
// Copies the current directory when it fits with its NUL and returns its length; otherwise copies
// nothing and returns the size needed (with the NUL).  0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
// The absolute form of the path (relative to the current directory, "." and ".." resolved in the
// text, slashes), copied when it fits with its NUL: returns its length, and sets *filePart (when
// given) to the last component in the buffer (null when the path ends with a slash).  When it does
// not fit: nothing is copied and the size needed (with the NUL) is returned.  0 for an empty path.
DWORD GetFullPathNameA(const char* fileName, DWORD size, char* buffer, char** filePart);
// The same as a string; empty for an empty path.
std::string FullPath(const char* fileName);
