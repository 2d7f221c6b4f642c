/*
 * Asks isatty about standard error's descriptor; any nonzero answer means a terminal.
 */
#include <unistd.h>

#include "terminal.h"

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}
