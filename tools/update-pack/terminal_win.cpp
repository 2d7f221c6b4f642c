/*
 * The same test through the C runtime's _isatty on stderr's descriptor.
 */
#include <io.h>
#include <stdio.h>

#include "terminal.h"

bool StderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}
