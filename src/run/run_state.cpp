/*
 * Storage for the run state that the dialogs share, declared in run_state.h.
 */
#include "run/run_state.h"

char install_dir[1024];
bool install_dir_unmappable;
unsigned char proceed;
