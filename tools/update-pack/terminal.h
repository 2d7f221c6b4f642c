// Whether update-pack's standard error is a terminal, where a progress line
// can be written over.
#pragma once

bool StderrIsTerminal();
