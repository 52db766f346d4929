// --clean: removes what the builds of a makefile made.
#ifndef KILN_CLEAN_H
#define KILN_CLEAN_H

// Removes the objects, the records of the sources and the target (with
// out.o and the link record); 0, or 1 when a file could not be removed.
// A dry run prints the names of the files it would remove.
int clean_build(bool dry_run);

#endif
