// Looking at a game file on Windows, as the identification judges it.
#pragma once

#include "versions/identify.h"

// What stands at path; *size is set for a file.
GameFileFound LookAtGameFile(const wchar_t* path, unsigned long long* size);
